// The in-memory log of finished model requests (the newest 100, oldest first): what was typed, the
// brief the model saw, what was painted, the tier and the latency. Shown by the debug window;
// never saved. Process-wide instance PredictionLog::shared(); main thread only.
#pragma once

#include "base/Clock.h"
#include "base/Published.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veln {

class PredictionLog {
public:
    struct Record {
        static constexpr std::size_t typedChars = 60;

        std::string id; // a UUID, the row identity
        WallTime at;
        // Bundle identifier.
        std::string app;
        // The last 60 characters of the text before the caret.
        std::string typed;
        // The whole context brief the model saw, possibly empty.
        std::string brief;
        // The painted text; empty when nothing was painted.
        std::string prediction;
        // The display label of the tier the `model` setting names.
        std::string model;
        // From the start of the request to the moment of recording, truncated.
        std::int64_t ms = 0;

        // A record with a new id, stamped now by the main loop's clock, the typed text cut to its
        // stored length.
        static Record make(std::string_view app, std::string_view leftText, std::string_view brief,
                           std::string_view prediction, std::string_view model, std::int64_t ms);

        bool operator==(const Record&) const = default;
    };

    static constexpr std::size_t cap = 100;

    static PredictionLog& shared();
    // Tests: drops the instance so the next shared() builds a fresh one.
    static void resetShared();

    PredictionLog() = default;
    PredictionLog(const PredictionLog&) = delete;
    PredictionLog& operator=(const PredictionLog&) = delete;

    // Oldest first. The debug window may replace the whole list; an empty list clears it.
    Published<std::vector<Record>> records;

    // Appends and drops the oldest until at most `cap` remain.
    void add(Record record);
};

} // namespace veln
