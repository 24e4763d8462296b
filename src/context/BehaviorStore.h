// The short memory of what the user does besides typing: producers offer one event at a time, the
// store drops too-short, sensitive and repeated ones, keeps six hours (at most 800) in memory and
// appends the persisted kinds to "events.jsonl". Every offer is recorded in the capture log and
// every kept event told to the activity feed. Process-wide instance, main thread.
#pragma once

#include "base/Published.h"
#include "context/BehaviorEvent.h"

#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace veln {

class BehaviorStore {
public:
    static constexpr std::size_t cap = 800;
    static constexpr double maxAge = 21600;
    // Two events of the same kind and text less than this many seconds apart are one.
    static constexpr double dedupeWindow = 90;
    // The file is rewritten from memory once it holds this many lines, so it cannot grow for ever.
    static constexpr std::size_t compactAfterLines = 2 * cap;
    // 1,600 lines of at most 400 characters each stay far below this; a larger "events.jsonl" was
    // not written by this store and is set aside unread.
    static constexpr std::size_t maxFileBytes = 16 << 20;

    // The store on "events.jsonl" in the support folder, loaded on first use.
    static BehaviorStore& shared();
    static void resetShared();

    // Creates the folder, removes temporary files of interrupted rewrites, loads the file and
    // compacts it (Algorithms in the .cpp).
    explicit BehaviorStore(std::filesystem::path fileURL);
    BehaviorStore(const BehaviorStore&) = delete;
    BehaviorStore& operator=(const BehaviorStore&) = delete;

    // Kept events, oldest first.
    Published<std::vector<BehaviorEvent>> events;
    // While false, log() ignores every call. Not stored: every launch starts enabled.
    Published<bool> enabled{true};

    // Offers one event; the store decides whether it stays. Never fails.
    void log(BehaviorEvent::Kind kind, std::string_view source, std::string_view text);
    // The kept events at most `within` seconds old, newest first, at most `limit` of them (a
    // negative limit is treated as 0). Spans longer than the clock can hold reach back to the
    // beginning; a span that is not a number selects nothing.
    std::vector<BehaviorEvent> recent(double within, int limit) const;
    // Forgets every event and deletes the file.
    void wipe();
    // Forgets every event of these kinds at once, in memory and in the file: a context source the
    // user switched off or cleared must not reach the next brief, nor the next launch (the kinds
    // each switch removes: ContextSources::removedBy).
    void forget(std::span<const BehaviorEvent::Kind> kinds);

    // Kinds kept in memory only, never written to the file (their registrations say so): copies,
    // documents, copy-and-paste intents and screen summaries.
    static bool isMemoryOnly(BehaviorEvent::Kind kind);

    const std::filesystem::path& fileURL() const { return m_fileURL; }

private:
    void load();
    void prune(WallTime now, std::vector<BehaviorEvent>& list) const;
    void appendToDisk(const BehaviorEvent& event);
    // Rewrites the file with the persisted kinds of `list`; false when the write failed.
    bool rewriteFile(const std::vector<BehaviorEvent>& list);
    void reportFileFailure(std::string_view what, std::string_view detail);

    std::filesystem::path m_fileURL;
    // Lines the file holds as far as this store knows (for compaction).
    std::size_t m_fileLines = 0;
    // False when the file could not be read at load (a transient error): its lines are then known
    // only to the file, so it is appended to but never rewritten from memory.
    bool m_readWhole = true;
    bool m_reportedFailure = false;
};

} // namespace veln
