#include "context/ActivityStream.h"

#include "base/SharedInstance.h"
#include "base/DebugLog.h"
#include "base/AtomicFile.h"
#include "base/KeepNewest.h"
#include "base/Paths.h"
#include "base/Text.h"
#include "base/Uuid.h"
#include "context/ContextSources.h"

#include <memory>
#include <system_error>

namespace veln {

namespace {

SharedInstance<ActivityStream> g_sharedActivityStream;
constexpr std::string_view kLookingAt = "Looking at ";
constexpr std::string_view kTitleSeparator = " \u2014 ";
constexpr std::size_t kTypedChars = 28;

// The page title when the page line had one, else the short address.
std::string browserKey(std::string_view text)
{
    std::string rest;
    rest.reserve(text.size());
    std::size_t at = 0;
    while (true) {
        std::size_t found = text.find(kLookingAt, at);
        if (found == std::string_view::npos) {
            rest.append(text.substr(at));
            break;
        }
        rest.append(text.substr(at, found - at));
        at = found + kLookingAt.size();
    }
    std::size_t separator = rest.find(kTitleSeparator);
    return separator == std::string::npos ? rest : rest.substr(0, separator);
}

// One entry is one line of the log file: the line breaks of copied or typed text (and the
// backslash that introduces the escapes) are written as escapes.
std::string escapedForLog(std::string_view line)
{
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size();) {
        const std::size_t at = i;
        const char32_t c = text::nextCodePoint(line, i);
        switch (c) {
        case U'\\': out += "\\\\"; break;
        case U'\n': out += "\\n"; break;
        case U'\r': out += "\\r"; break;
        case U'\v': out += "\\v"; break;
        case U'\f': out += "\\f"; break;
        case 0x85: out += "\\u0085"; break;
        case 0x2028: out += "\\u2028"; break;
        case 0x2029: out += "\\u2029"; break;
        default: out.append(line.substr(at, i - at));
        }
    }
    return out;
}

} // namespace

ActivityStream& ActivityStream::shared()
{
    return g_sharedActivityStream.get([] {
        return std::make_unique<ActivityStream>(Paths::logs(), tarnoDebugEnabled());
    });
}

void ActivityStream::resetShared()
{
    g_sharedActivityStream.reset();
}

ActivityStream::ActivityStream(std::filesystem::path logFolder, bool mirrorToFile)
    : m_fileURL(logFolder / "tarno_activity.log")
    , m_mirrorToFile(mirrorToFile)
{
    // The folder exists from the first use; a failure only means the file will not be written.
    AtomicFile::ensureFolder(logFolder);
}

void ActivityStream::noteEvent(BehaviorEvent::Kind kind, std::string_view text)
{
    const ContextSources::Source& source = ContextSources::of(kind);
    switch (source.feed) {
    case ContextSources::Feed::hidden: return;
    case ContextSources::Feed::newPage: {
        std::string key = browserKey(text);
        if (key == m_lastBrowser)
            return;
        const bool firstPage = m_lastBrowser.empty();
        m_lastBrowser = key;
        note(source.icon, (firstPage ? "Looking at " : "Switched to ") + key);
        return;
    }
    case ContextSources::Feed::line:
        if (source.leavesPage)
            m_lastBrowser.clear();
        note(source.icon, source.feedLine ? source.feedLine(text) : std::string(text));
        return;
    }
}

void ActivityStream::notePrediction(std::string_view typed, std::string_view prediction)
{
    std::string line = "\u201C\u2026" + text::graphemeSuffix(text::trimmed(typed), kTypedChars) + "\u201D \u2192 ";
    line += prediction.empty() ? std::string("(suppressed)") : "\u201C" + std::string(prediction) + "\u201D";
    note("\u270E", line);
}

void ActivityStream::noteCorrection(std::string_view wrong, std::string_view right)
{
    note("\u270F\uFE0F", "Corrected \u201C" + std::string(wrong) + "\u201D \u2192 \u201C" + std::string(right) + "\u201D");
}

void ActivityStream::wipe()
{
    VELN_ASSERT_MAIN();
    entries.set({});
    std::error_code ignored;
    std::filesystem::remove(m_fileURL, ignored);
    std::filesystem::remove(m_fileURL.string() + ".1", ignored);
}

void ActivityStream::note(std::string_view icon, std::string_view line)
{
    VELN_ASSERT_MAIN();
    std::string trimmedLine = text::trimmed(line);
    if (trimmedLine.empty())
        return;
    appendKeepingNewest(entries, Entry{Uuid::make(), MainLoop::main().clock().wallNow(), std::string(icon), trimmedLine}, cap);
    if (m_mirrorToFile)
        appendToFile(std::string(icon) + " " + escapedForLog(trimmedLine) + "\n");
}

void ActivityStream::appendToFile(const std::string& bytes)
{
    std::error_code error;
    auto size = std::filesystem::file_size(m_fileURL, error);
    if (!error && size >= maxFileBytes) {
        std::filesystem::rename(m_fileURL, m_fileURL.string() + ".1", error);
        if (error)
            std::filesystem::remove(m_fileURL, error);
    }
    // Failures are not the feed's concern: the in-memory lines go on.
    AtomicFile::appendSecure(m_fileURL, bytes);
}

} // namespace veln
