// The instant layer's backtest: replays texts key by key through the instant layer as the pipeline
// uses it without a model (a fresh personal n-gram model on a scratch file, the system word
// completions, the arbiter), takes the ghost's next word with Tab whenever it is the text's next
// word, learns as reading and acceptance do, and prints per text the keystrokes saved and the
// suggestions shown and accepted. A developer launch mode (TARNO_INSTANT_BACKTEST: text files
// separated by ':', the built-in corpus when empty); runs on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string_view>

namespace veln::InstantBacktest {

struct Figures {
    std::size_t characters = 0;   // what typing the text without help takes, one key each
    std::size_t keystrokes = 0;   // typed characters plus one Tab per acceptance
    std::size_t shown = 0;        // states of the field in which a ghost was shown
    std::size_t accepted = 0;
    // The accepted ghosts by where they came from.
    std::size_t acceptedNextWords = 0;
    std::size_t acceptedPersonalCompletions = 0;
    std::size_t acceptedSystemCompletions = 0;

    std::size_t saved() const { return characters > keystrokes ? characters - keystrokes : 0; }
};

// Types `text` into an empty field through a fresh model on `scratchFile` (removed again), with
// the installed platform's spell checker and no self-description.
Figures replay(std::string_view text, const std::filesystem::path& scratchFile);

// Prints the report of the files named in `files` (separated by ':'; the built-in corpus when
// empty) to `out`. 0 when every text was read, 2 when one could not be.
std::int32_t run(std::string_view files, std::ostream& out);
// The launch mode: the report on standard output.
std::int32_t run(std::string_view files);

} // namespace veln::InstantBacktest
