// The audit list of every attempt to remember a behaviour event: what was offered, from where,
// kept or dropped and why. Shown by the debug window; only the behaviour event store writes it.
// In memory only (the newest 200). Process-wide instance, main thread.
#pragma once

#include "base/Clock.h"
#include "base/Published.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veln {

class CaptureLog {
public:
    enum class Status { captured, dropped };

    struct Record {
        std::string id; // a new UUID per record
        WallTime at;
        // The event kind's name, " · " and the source as offered.
        std::string source;
        Status status = Status::captured;
        // "too-short", "sensitive" or "deduped"; none for a kept event.
        std::optional<std::string> reason;
        // Characters of the trimmed offered text (a drop) or of the stored text (a keep).
        std::size_t chars = 0;
        // The first 80 characters of the trimmed offered text; empty for a sensitive drop.
        std::string sample;
    };

    static constexpr std::size_t cap = 200;

    static CaptureLog& shared();
    static void resetShared();

    CaptureLog() = default;
    CaptureLog(const CaptureLog&) = delete;
    CaptureLog& operator=(const CaptureLog&) = delete;

    // Oldest first. The debug window's clear assigns an empty list.
    Published<std::vector<Record>> records;

    // Adds the record at the end and keeps the newest `cap`.
    void append(Record record);
};

std::string_view toString(CaptureLog::Status status);
std::optional<CaptureLog::Status> captureStatusFromString(std::string_view raw);

} // namespace veln
