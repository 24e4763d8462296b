#include "context/BehaviorStore.h"

#include "base/SharedInstance.h"
#include "base/DebugLog.h"
#include "base/AtomicFile.h"
#include "base/KeepNewest.h"
#include "base/MainLoop.h"
#include "base/Paths.h"
#include "base/Text.h"
#include "base/Uuid.h"
#include "capture/SensitiveContent.h"
#include "context/ActivityStream.h"
#include "context/CaptureLog.h"
#include "context/ContextSources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <system_error>

namespace veln {

namespace {

SharedInstance<BehaviorStore> g_sharedBehaviorStore;
constexpr std::size_t kMinChars = 2;
constexpr std::size_t kSampleChars = 80;
constexpr std::size_t kStoredChars = 400;

WallTime currentTime()
{
    // The store keeps times the file can give back exactly, so a reload changes nothing.
    return BehaviorTime::quantized(MainLoop::main().clock().wallNow());
}

double secondsBetween(WallTime later, WallTime earlier)
{
    return std::chrono::duration<double>(later - earlier).count();
}

WallTime minus(WallTime t, double seconds)
{
    // The clock holds about 292 years either side of 1970 in nanoseconds; a longer span (or an
    // infinite one) is as good as a century and must not overflow the conversion.
    constexpr double kLongestSpan = 100.0 * 365.25 * 86400.0;
    seconds = std::clamp(seconds, -kLongestSpan, kLongestSpan);
    return t - std::chrono::duration_cast<WallTime::duration>(std::chrono::duration<double>(seconds));
}

std::string repaired(std::string_view text)
{
    return text::isValidUtf8(text) ? std::string(text) : text::repairUtf8(text);
}

// True when the file is empty, missing or ends with a line feed; false when its last line was cut
// off (a torn write), so that the next line must start on a line of its own.
bool endsCleanly(const std::filesystem::path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return true;
    bool clean = true;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, st.st_size - 1) == 1)
            clean = last == '\n';
    }
    ::close(fd);
    return clean;
}

// Errors of a path that is not a readable regular file (a folder, a pipe, a socket, a file this
// user may not read), as against a failing device, which may read the next time.
bool isPermanentlyUnreadable(int osError)
{
    return osError == EISDIR || osError == EINVAL || osError == ENXIO || osError == EACCES || osError == EPERM
           || osError == ELOOP;
}

struct Serialized {
    std::string bytes;
    std::size_t lines = 0;
};

Serialized serialize(const std::vector<BehaviorEvent>& list)
{
    Serialized out;
    for (const BehaviorEvent& event : list) {
        if (BehaviorStore::isMemoryOnly(event.kind))
            continue;
        out.bytes += event.toJsonLine();
        out.bytes += '\n';
        ++out.lines;
    }
    return out;
}

} // namespace

BehaviorStore& BehaviorStore::shared()
{
    return g_sharedBehaviorStore.get([] {
        // The support folder holds what the user typed and did: nobody else may enter it, even
        // when it was found open. A failure shows up later as failed writes, which are reported.
        (void)AtomicFile::ensurePrivateFolder(Paths::appSupport());
        return std::make_unique<BehaviorStore>(Paths::appSupport() / "events.jsonl");
    });
}

void BehaviorStore::resetShared()
{
    g_sharedBehaviorStore.reset();
}

bool BehaviorStore::isMemoryOnly(BehaviorEvent::Kind kind)
{
    return ContextSources::of(kind).memoryOnly;
}

BehaviorStore::BehaviorStore(std::filesystem::path fileURL)
    : m_fileURL(std::move(fileURL))
{
    AtomicFile::ensureFolder(m_fileURL.parent_path());
    load();
}

void BehaviorStore::load()
{
    AtomicFile::sweepTemporaries(m_fileURL);
    AtomicFile::ReadResult file = AtomicFile::read(m_fileURL, maxFileBytes);
    switch (file.status) {
    case AtomicFile::ReadStatus::ok:
        break;
    case AtomicFile::ReadStatus::missing:
        return;
    case AtomicFile::ReadStatus::tooLarge:
        // Not this store's file: kept aside, and the store starts a new one.
        if (!AtomicFile::moveAside(m_fileURL)) {
            m_readWhole = false;
            reportFileFailure("set aside the oversized", std::generic_category().message(errno));
        }
        return;
    case AtomicFile::ReadStatus::unreadable:
        if (isPermanentlyUnreadable(file.osError)) {
            // Something no read will ever take (a folder, a pipe, a file the user may not read):
            // left in place it would swallow every event of the session. Kept aside instead, and
            // the store starts a new file.
            if (auto kept = AtomicFile::moveAside(m_fileURL)) {
                logLine("BehaviorStore: set aside the unreadable " + m_fileURL.filename().string() + " as "
                        + kept->filename().string());
                return;
            }
            m_readWhole = false;
            reportFileFailure("set aside the unreadable", std::generic_category().message(errno));
            return;
        }
        // A transient error: the file stays and is appended to, never rewritten from memory.
        m_readWhole = false;
        reportFileFailure("read", std::generic_category().message(file.osError));
        return;
    }

    // Each line stands alone: a torn, mistyped or ill-encoded line is skipped, the rest load.
    const WallTime cutoff = minus(currentTime(), maxAge);
    std::vector<BehaviorEvent> loaded;
    std::string_view bytes = file.bytes;
    std::size_t lines = 0;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        ++lines;
        auto event = BehaviorEvent::fromJsonLine(line);
        if (event && event->t >= cutoff)
            loaded.push_back(std::move(*event));
    }
    keepNewest(loaded, cap);

    // Compaction: old, broken and memory-only lines leave the file; it holds what memory holds.
    m_fileLines = lines;
    if (serialize(loaded).bytes != file.bytes)
        rewriteFile(loaded);
    events = std::move(loaded);
}

bool BehaviorStore::rewriteFile(const std::vector<BehaviorEvent>& list)
{
    // Lines this store never read would be lost.
    if (!m_readWhole)
        return false;
    Serialized file = serialize(list);
    if (auto failure = AtomicFile::atomicWrite(m_fileURL, file.bytes)) {
        reportFileFailure("rewrite", failure->text());
        return false;
    }
    m_fileLines = file.lines;
    return true;
}

void BehaviorStore::log(BehaviorEvent::Kind kind, std::string_view source, std::string_view text)
{
    VELN_ASSERT_MAIN();
    if (!enabled.get())
        return;

    const std::string sourceText = repaired(source);
    CaptureLog::Record record;
    record.at = MainLoop::main().clock().wallNow();
    record.source = std::string(toString(kind)) + " \u00B7 " + sourceText;

    const std::string trimmed = text::trimmed(repaired(text));
    const std::size_t count = text::graphemeCount(trimmed);
    record.sample = text::graphemePrefix(trimmed, kSampleChars);
    record.chars = count;
    auto drop = [&](const char* reason) {
        record.id = Uuid::make();
        record.status = CaptureLog::Status::dropped;
        record.reason = reason;
        CaptureLog::shared().append(std::move(record));
    };

    if (count < kMinChars) {
        drop("too-short");
        return;
    }
    if (SensitiveContent::isSensitiveText(trimmed)) {
        // The sensitive text is kept nowhere, not even as a sample.
        record.sample.clear();
        drop("sensitive");
        return;
    }

    std::string stored = text::graphemePrefix(trimmed, kStoredChars);
    const WallTime now = currentTime();
    for (const BehaviorEvent& earlier : events.get()) {
        if (earlier.kind == kind && earlier.text == stored && secondsBetween(now, earlier.t) < dedupeWindow) {
            drop("deduped");
            return;
        }
    }

    BehaviorEvent event;
    event.t = now;
    event.kind = kind;
    event.source = sourceText;
    event.text = stored;

    events.update([&](std::vector<BehaviorEvent>& list) {
        list.push_back(event);
        prune(now, list);
    });

    if (!isMemoryOnly(kind))
        appendToDisk(event);

    record.id = Uuid::make();
    record.status = CaptureLog::Status::captured;
    record.chars = text::graphemeCount(stored);
    CaptureLog::shared().append(std::move(record));

    ActivityStream::shared().noteEvent(kind, stored);
}

void BehaviorStore::prune(WallTime now, std::vector<BehaviorEvent>& list) const
{
    const WallTime cutoff = minus(now, maxAge);
    std::erase_if(list, [&](const BehaviorEvent& e) { return e.t < cutoff; });
    keepNewest(list, cap);
}

void BehaviorStore::appendToDisk(const BehaviorEvent& event)
{
    if (m_fileLines + 1 > compactAfterLines) {
        // The in-memory list already holds this event; rewriting it stores everything at once.
        if (rewriteFile(events.get()))
            return;
    }
    std::string line = event.toJsonLine();
    // Never glue a new line onto a torn one: both would be lost at the next load.
    if (!endsCleanly(m_fileURL))
        line.insert(line.begin(), '\n');
    if (auto failure = AtomicFile::appendSecure(m_fileURL, line)) {
        reportFileFailure("append to", failure->text());
        return;
    }
    ++m_fileLines;
    m_reportedFailure = false;
}

std::vector<BehaviorEvent> BehaviorStore::recent(double within, int limit) const
{
    VELN_ASSERT_MAIN();
    std::vector<BehaviorEvent> out;
    if (limit <= 0 || std::isnan(within))
        return out;
    const WallTime cutoff = minus(currentTime(), within);
    const auto& list = events.get();
    for (auto it = list.rbegin(); it != list.rend() && out.size() < static_cast<std::size_t>(limit); ++it) {
        if (it->t >= cutoff)
            out.push_back(*it);
    }
    return out;
}

void BehaviorStore::wipe()
{
    VELN_ASSERT_MAIN();
    events.set({});
    std::error_code ignored;
    // Whatever the file held is meant to go; the next file is this store's own.
    if (std::filesystem::remove(m_fileURL, ignored) || !std::filesystem::exists(m_fileURL, ignored))
        m_readWhole = true;
    m_fileLines = 0;
}

void BehaviorStore::forget(std::span<const BehaviorEvent::Kind> kinds)
{
    VELN_ASSERT_MAIN();
    const auto forgotten = [&](const BehaviorEvent& e) {
        return std::find(kinds.begin(), kinds.end(), e.kind) != kinds.end();
    };
    if (std::any_of(events.get().begin(), events.get().end(), forgotten))
        events.update([&](std::vector<BehaviorEvent>& list) { std::erase_if(list, forgotten); });
    std::error_code error;
    if (!std::filesystem::exists(m_fileURL, error))
        return;
    if (m_readWhole) {
        // The file holds what memory holds (it was read whole and compacted at load).
        if (rewriteFile(events.get()))
            return;
    }
    // Lines this store never read, or a file it cannot rewrite, may hold what must go: the whole
    // file goes, as a wipe would take it.
    if (std::filesystem::remove(m_fileURL, error) || !std::filesystem::exists(m_fileURL, error)) {
        m_readWhole = true;
        m_fileLines = 0;
        // What memory still holds of the other kinds is written back.
        rewriteFile(events.get());
    } else {
        reportFileFailure("remove", error.message());
    }
}

void BehaviorStore::reportFileFailure(std::string_view what, std::string_view detail)
{
    // One line per run of failures: a full disk must not flood the debug log.
    if (m_reportedFailure)
        return;
    m_reportedFailure = true;
    logLine("BehaviorStore: could not " + std::string(what) + " " + m_fileURL.filename().string() + ": "
            + std::string(detail));
}

} // namespace veln
