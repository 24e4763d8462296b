#include "eval/InstantBacktest.h"

#include "base/Paths.h"
#include "base/Text.h"
#include "base/Uuid.h"
#include "eval/BacktestCorpus.h"
#include "prediction/Arbiter.h"
#include "prediction/FoundationPredictor.h"
#include "prediction/NgramModel.h"
#include "prediction/NumericField.h"
#include "prediction/SuggestionSplitter.h"
#include "prediction/SystemPredictor.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace veln::InstantBacktest {

namespace {

bool isWordCodePoint(char32_t cp)
{
    return cp == U'\'' || text::isAlphanumeric(cp);
}

// Tab takes the ghost's next word only when it is what the text goes on with, whole: a completion
// of "tomor" into "tomorrow" is not taken where the text says "tomorrows".
bool textGoesOnWith(std::string_view rest, std::string_view inserted)
{
    if (inserted.empty() || !rest.starts_with(inserted))
        return false;
    const auto lastInserted = text::lastCodePoint(inserted);
    const auto next = text::firstCodePoint(rest.substr(inserted.size()));
    return !(lastInserted && next && isWordCodePoint(*lastInserted) && isWordCodePoint(*next));
}

std::optional<std::string> readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    std::string read = bytes.str();
    if (!text::isValidUtf8(read))
        return std::nullopt;
    // A field holds line feeds: a carriage return before one is not a key of its own.
    std::string out;
    out.reserve(read.size());
    for (std::size_t i = 0; i < read.size(); ++i)
        if (!(read[i] == '\r' && i + 1 < read.size() && read[i + 1] == '\n'))
            out += read[i];
    return out;
}

std::string percent(std::size_t part, std::size_t whole)
{
    if (whole == 0)
        return "\xE2\x80\x94";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f%%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return buffer;
}

void report(std::ostream& out, const Figures& f)
{
    out << "  keystrokes : " << f.keystrokes << " for " << f.characters << " characters, " << f.saved()
        << " saved (" << percent(f.saved(), f.characters) << ")\n";
    out << "  suggestions: " << f.shown << " shown, " << f.accepted << " accepted (" << percent(f.accepted, f.shown)
        << ")\n";
    out << "  accepted   : " << f.acceptedNextWords << " next words, " << f.acceptedPersonalCompletions
        << " personal completions, " << f.acceptedSystemCompletions << " system completions\n";
}

// Removes the scratch model's file however the replay ends.
class ScratchFile {
public:
    explicit ScratchFile(std::filesystem::path path) : m_path(std::move(path)) {}
    ~ScratchFile()
    {
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace

Figures replay(std::string_view source, const std::filesystem::path& scratchFile)
{
    const ScratchFile scratch(scratchFile);
    NgramModel model(scratch.path());
    // A new user: no self-description, so no name is ever offered.
    const FoundationPredictor instant(model, [] { return std::string(); });
    SystemPredictor::resetCache();

    Figures figures;
    figures.characters = text::graphemeCount(source);
    std::string left;
    std::size_t pos = 0;
    while (pos < source.size()) {
        // A reading of the field: the learners see it unless the field holds figures.
        if (!NumericField::isNumericField(left)) {
            model.observe(left);
            // Where the application's save, scheduled by that reading, would run.
            if (model.dirty() >= NgramModel::kObserveSaveThreshold)
                model.save();
        }
        const auto candidate = instant.best(left, "");
        const auto decision = Arbiter::decide(candidate, std::nullopt, NgramModel::trailingWord(left));
        if (candidate && decision == Arbiter::Decision::useFoundation) {
            ++figures.shown;
            const std::string inserted = SuggestionSplitter::firstWord(candidate->text);
            if (textGoesOnWith(source.substr(pos), inserted)) {
                ++figures.accepted;
                ++figures.keystrokes;
                if (!candidate->isCompletion)
                    ++figures.acceptedNextWords;
                else if (candidate->source == FoundationCandidate::Source::personal)
                    ++figures.acceptedPersonalCompletions;
                else
                    ++figures.acceptedSystemCompletions;
                // As acceptance does: learned, then the next reading starts afresh.
                model.learnAccepted(inserted, left);
                model.resetPrevLeft();
                left += inserted;
                pos += inserted.size();
                continue;
            }
        }
        const std::size_t length = std::max<std::size_t>(1, text::graphemePrefixBytes(source.substr(pos), 1));
        left.append(source.substr(pos, length));
        pos += length;
        ++figures.keystrokes;
    }
    return figures;
}

std::int32_t run(std::string_view files, std::ostream& out)
{
    out << "== VELN INSTANT BACKTEST ==\n";
    std::vector<std::string> paths;
    for (std::size_t start = 0; start <= files.size();) {
        const std::size_t end = std::min(files.find(':', start), files.size());
        if (end > start)
            paths.emplace_back(files.substr(start, end - start));
        start = end + 1;
    }
    const auto scratchFile = [] { return Paths::temp() / ("veln-instant-backtest-" + Uuid::make() + ".json"); };
    if (paths.empty()) {
        out << "\nTEXT: built-in personal-writing corpus\n";
        report(out, replay(BacktestCorpus::builtIn(), scratchFile()));
        return 0;
    }
    std::int32_t status = 0;
    for (const auto& path : paths) {
        out << "\nTEXT: " << path << "\n";
        const auto source = readText(path);
        if (!source) {
            out << "  unreadable (not a UTF-8 text file)\n";
            status = 2;
            continue;
        }
        report(out, replay(*source, scratchFile()));
    }
    return status;
}

std::int32_t run(std::string_view files)
{
    const std::int32_t status = run(files, std::cout);
    std::cout.flush();
    return status;
}

} // namespace veln::InstantBacktest
