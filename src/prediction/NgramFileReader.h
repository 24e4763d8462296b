// Reads the personal n-gram model's "ngram.json" as a stream, keeping no more of it than the model
// keeps: each table is cut to the model's limit as it is read, and past the limit on contexts only
// those the model's pruning would keep stay, so a file of any size costs the memory of the pruned
// model, never that of the file. What it keeps is what NgramModel::prune() leaves of the whole file;
// a file the model wrote itself (already pruned) loads exactly as written. Stateless; any thread.
#pragma once

#include "prediction/NgramModel.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace veln::NgramFileReader {

// How much of the file the model keeps.
struct Limits {
    std::size_t entriesPerTable = NgramModel::kMaxEntriesPerTable;
    std::size_t contexts = NgramModel::kMaxContexts;
    std::size_t contextsAfterPrune = NgramModel::kContextsAfterPrune;
};

enum class Outcome {
    loaded,   // grams and casing hold the model
    missing,  // there is no file
    refused,  // unreadable, too large, malformed or of the wrong shape: not a model
    stopped,  // `stop` said so before the end; nothing is kept and the file says nothing yet
};

// A source of the document's bytes: each call answers the next piece, empty at the end. Opened
// anew for a second pass when the written forms come before the tables.
using Pieces = std::function<std::string_view()>;

// Parses the document `open` gives (both members "grams" and "casing" are required, with the right
// types; other members are skipped, nested at most Json::maxDepth deep). `stop` is asked before
// each piece; nothing is kept when it answers true. On anything but `loaded`, grams and casing
// are left as they were.
Outcome parse(const std::function<Pieces()>& open, NgramModel::Grams& grams, NgramModel::Casing& casing,
              const Limits& limits = {}, const std::function<bool()>& stop = {});

// The file at `path` (at most `maxBytes`, read in pieces); `missing` when there is none, `refused`
// when it cannot be read or is too large.
Outcome read(const std::filesystem::path& path, std::size_t maxBytes, NgramModel::Grams& grams,
             NgramModel::Casing& casing, const Limits& limits = {}, const std::function<bool()>& stop = {});

} // namespace veln::NgramFileReader
