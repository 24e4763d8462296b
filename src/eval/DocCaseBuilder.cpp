#include "eval/DocCaseBuilder.h"

#include "base/Environment.h"
#include "base/Text.h"
#include "capture/SensitiveContent.h"
#include "eval/EnvValue.h"
#include "eval/EvalText.h"
#include "eval/ReportFile.h"
#include "platform/PdfText.h"
#include "platform/Platform.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <functional>
#include <map>
#include <system_error>

namespace veln::DocCaseBuilder {

namespace {

constexpr std::size_t kMinTextCharacters = 200;
constexpr std::size_t kMinTermCharacters = 5;
constexpr int kMinTermCount = 3;
constexpr std::size_t kMinNameTermCharacters = 4;
constexpr double kEventAgeSeconds = 6;
constexpr std::size_t kMaxSkipFileBytes = 64u << 10;

struct Found {
    std::filesystem::path path;
    std::string relative;
};

// Depth first in name order, so runs are repeatable; symbolic links (to folders or files) are
// never followed, and folders that cannot be listed are passed over.
void enumerate(const std::filesystem::path& folder, const std::string& relativeFolder,
               const std::function<bool(const Found&)>& visit, bool& stopped)
{
    std::error_code error;
    std::vector<std::filesystem::directory_entry> entries;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const auto& entry : entries) {
        if (stopped)
            return;
        std::error_code statusError;
        if (entry.is_symlink(statusError))
            continue;
        const std::string relative = relativeFolder + entry.path().filename().string();
        if (entry.is_directory(statusError)) {
            enumerate(entry.path(), relative + "/", visit, stopped);
        } else if (entry.is_regular_file(statusError)) {
            if (!visit(Found{entry.path(), relative}))
                stopped = true;
        }
    }
}

std::string normalised(std::string_view raw)
{
    // Every kind of white space and line break separates words.
    std::string joined;
    for (const auto& piece : text::words(raw)) {
        if (!joined.empty())
            joined += ' ';
        joined += piece;
    }
    return joined;
}

bool allNumeric(std::string_view piece)
{
    for (const auto& ch : text::graphemes(piece)) {
        if (!text::firstCharacterIs(ch, text::isNumber))
            return false;
    }
    return true;
}

std::vector<std::string> personalSkipsFromFile(const std::filesystem::path& path)
{
    std::vector<std::string> fragments;
    auto bytes = RegularFile::read(path, kMaxSkipFileBytes);
    if (!bytes.ok() || !text::isValidUtf8(bytes.value()))
        return fragments;
    for (const auto& line : EvalText::splitAt(bytes.value(), "\r\n")) {
        auto fragment = text::lowercased(text::trimmed(line));
        if (!fragment.empty() && !fragment.starts_with("#"))
            fragments.push_back(std::move(fragment));
    }
    return fragments;
}

} // namespace

Options Options::fromEnvironment(const std::filesystem::path& workingDirectory)
{
    Options options;
    if (const auto folder = Environment::value("TARNO_PREDTEST_DOCS_DIR"); folder && !folder->empty())
        options.folder = ReportFile::resolve(workingDirectory, *folder);
    if (const auto skips = Environment::value("TARNO_PREDTEST_DOCS_SKIP")) {
        for (const auto& fragment : EnvValue::commaList(*skips))
            options.personalSkips.push_back(text::lowercased(fragment));
    }
    for (auto& fragment : personalSkipsFromFile(ReportFile::resolve(workingDirectory, kPersonalSkipFile)))
        options.personalSkips.push_back(std::move(fragment));
    return options;
}

const std::vector<std::string_view>& skipName()
{
    static const std::vector<std::string_view> fragments = {
        "contract",   "employment",    "dsar",          "offer letter", "invoice",
        "receipt",    "completion statement", "conveyanc", "membership", "privacy",
        "bank",       "statement",     "payslip",       " cv",          "-cv",
        "dbs",        "encryption",    "cot3",          "tax",          "passport",
        "medical",    "official copy", "official-copy", "title plan",   "title-plan",
        "epc",        "energy_performance", "property_information", "transfer", "drainage",
        "mortgage",   "deed",          "valuation",     "survey"};
    return fragments;
}

const std::unordered_set<std::string>& stop()
{
    static const std::unordered_set<std::string> words = {
        "the",  "and",   "for",   "with",  "that",  "this",  "from",  "your",   "you",   "are",
        "was",  "have",  "has",   "will",  "can",   "our",   "their", "they",   "but",   "not",
        "all",  "any",   "out",   "new",   "one",   "two",   "get",   "into",   "about", "which",
        "when", "what",  "then",  "than",  "them",  "some",  "more",  "also",   "been",  "were",
        "over", "under", "please", "would", "could", "should", "there", "here",  "each"};
    return words;
}

const std::unordered_set<std::string>& nameJunk()
{
    static const std::unordered_set<std::string> words = {"sale",   "ebay",  "for",   "the",   "and",    "with",
                                                          "report", "document", "file", "copy", "final", "review",
                                                          "sign",   "notes", "powered", "jun", "new"};
    return words;
}

std::optional<std::string> extractText(const std::filesystem::path& path, bool isPDF)
{
    auto bytes = RegularFile::read(path, isPDF ? kMaxPdfBytes : kMaxTextBytes);
    if (!bytes.ok())
        return std::nullopt;
    if (isPDF) {
        const auto platform = Platform::installed();
        if (!platform || !platform->pdfText)
            return std::nullopt;
        auto text = platform->pdfText->documentString(bytes.value());
        if (!text || text::trimmed(*text).empty())
            return std::nullopt;
        return text::repairUtf8(*text);
    }
    if (!text::isValidUtf8(bytes.value()))
        return std::nullopt;
    return std::move(bytes).value();
}

std::optional<std::string> salientTerm(std::string_view value)
{
    struct Tally {
        int count = 0;
        std::size_t firstSeen = 0;
    };
    std::map<std::string, Tally> tallies;
    std::size_t position = 0;
    for (auto& piece : EvalText::runsOf(text::lowercased(value), EvalText::isLetterOrNumber)) {
        ++position;
        if (text::graphemeCount(piece) < kMinTermCharacters || stop().contains(piece) || allNumeric(piece))
            continue;
        auto [it, inserted] = tallies.try_emplace(std::move(piece), Tally{0, position});
        ++it->second.count;
    }
    const std::pair<const std::string, Tally>* best = nullptr;
    for (const auto& entry : tallies) {
        if (entry.second.count < kMinTermCount)
            continue;
        if (!best || entry.second.count > best->second.count
            || (entry.second.count == best->second.count && entry.second.firstSeen < best->second.firstSeen))
            best = &entry;
    }
    if (!best)
        return std::nullopt;
    return best->first;
}

std::string window(std::string_view value, std::string_view term, std::size_t radius)
{
    const auto characters = text::graphemes(value);
    std::vector<std::string> lowered;
    lowered.reserve(characters.size());
    for (const auto& ch : characters)
        lowered.push_back(text::lowercased(ch));
    const auto wanted = text::graphemes(text::lowercased(term));
    const auto join = [&](std::size_t from, std::size_t to) {
        std::string out;
        for (std::size_t i = from; i < to; ++i)
            out += characters[i];
        return out;
    };
    if (!wanted.empty() && wanted.size() <= lowered.size()) {
        const auto found = std::search(lowered.begin(), lowered.end(), wanted.begin(), wanted.end());
        if (found != lowered.end()) {
            const auto start = static_cast<std::size_t>(found - lowered.begin());
            const std::size_t end = start + wanted.size();
            return join(start > radius ? start - radius : 0, std::min(characters.size(), end + radius));
        }
    }
    return join(0, std::min(characters.size(), 2 * radius));
}

std::vector<std::string> filenameTerms(std::string_view nameWithoutExtension)
{
    std::vector<std::string> terms;
    for (auto& piece : EvalText::runsOf(text::lowercased(nameWithoutExtension), EvalText::isLetterOrNumber)) {
        if (text::graphemeCount(piece) >= kMinNameTermCharacters && !stop().contains(piece) && !nameJunk().contains(piece))
            terms.push_back(std::move(piece));
    }
    return terms;
}

std::vector<PredTest::Case> build(std::int64_t limit, const Options& options)
{
    std::vector<PredTest::Case> cases;
    if (limit <= 0 || options.folder.empty())
        return cases;
    bool stopped = false;
    enumerate(options.folder, "", [&](const Found& found) {
        if (static_cast<std::int64_t>(cases.size()) >= limit)
            return false;
        const std::string lowerPath = text::lowercased(found.relative);
        const bool isPDF = lowerPath.ends_with(".pdf");
        if (!isPDF && !lowerPath.ends_with(".txt") && !lowerPath.ends_with(".md"))
            return true;
        const auto skipped = [&](std::string_view fragment) { return lowerPath.find(fragment) != std::string::npos; };
        if (std::any_of(skipName().begin(), skipName().end(), skipped)
            || std::any_of(options.personalSkips.begin(), options.personalSkips.end(), skipped))
            return true;
        const auto raw = extractText(found.path, isPDF);
        if (!raw)
            return true;
        const std::string normal = normalised(*raw);
        if (text::graphemeCount(normal) <= kMinTextCharacters || SensitiveContent::isSensitiveText(normal))
            return true;
        const auto term = salientTerm(normal);
        if (!term)
            return true;
        const std::string passage = window(normal, *term, kPassageRadius);
        const std::filesystem::path name = std::filesystem::path(found.relative).filename();

        std::string id = name.string();
        std::replace(id.begin(), id.end(), ' ', '-');
        PredTest::Case c;
        c.id = "doc-" + text::lowercased(id);
        c.category = "grounding";
        c.modality = "document";
        c.events.push_back(PredTest::Ev{"screen", "Reading a document on screen: " + passage, kEventAgeSeconds});
        c.typed = kTyped;
        c.expectAny.push_back(*term);
        for (auto& t : filenameTerms(name.stem().string())) {
            if (std::find(c.expectAny.begin(), c.expectAny.end(), t) == c.expectAny.end())
                c.expectAny.push_back(std::move(t));
        }
        c.reps = 5;
        cases.push_back(std::move(c));
        return static_cast<std::int64_t>(cases.size()) < limit;
    }, stopped);
    return cases;
}

} // namespace veln::DocCaseBuilder
