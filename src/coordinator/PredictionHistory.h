// The in-memory history of shown predictions and their fate (the newest 500, oldest first), read
// by the debug window and telemetry and exported on request as JSON Lines. Never saved otherwise.
// Process-wide instance PredictionHistory::shared(); main thread only.
#pragma once

#include "base/Published.h"
#include "coordinator/PredictionRecord.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veln {

class PredictionHistory {
public:
    static constexpr std::size_t cap = 500;

    static PredictionHistory& shared();
    // Tests: drops the instance so the next shared() builds a fresh one.
    static void resetShared();

    PredictionHistory() = default;
    PredictionHistory(const PredictionHistory&) = delete;
    PredictionHistory& operator=(const PredictionHistory&) = delete;

    // Oldest first. The debug window may replace the whole list; an empty list clears it.
    Published<std::vector<PredictionRecord>> records;

    // A "shown" record first turns every earlier "shown" record into "ignored"; then the record is
    // appended and the oldest are dropped until at most `cap` remain.
    void add(PredictionRecord record);
    // Marks the newest record still "shown" whose suggestion equals `suggestion` exactly with the
    // given final outcome. False, changing nothing, for an empty suggestion, no such record, or an
    // outcome that is not one of the four final ones.
    bool markOutcome(std::string_view outcome, std::string_view suggestion);
    // Records whose outcome begins with "accepted".
    std::size_t acceptedCount() const;

    // The records as JSON Lines: one compact object per record, oldest first, joined by line
    // feeds with none after the last.
    std::string exportText() const;
    // Writes exportText() to a new file "tarno-predictions-<Unix seconds>.jsonl" ("-2", "-3"… when
    // taken) in this user's private folder of the temporary folder (0600 in 0700), shows it in the
    // file manager and answers its path; nothing when the write failed.
    std::optional<std::filesystem::path> exportJSONL() const;
};

} // namespace veln
