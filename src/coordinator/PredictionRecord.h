// One shown prediction and what the user then did with it, as the prediction history keeps it,
// the debug window shows it, telemetry uploads it and the export writes it. A plain value; the
// texts of `outcome` and `source` are the stored ones. Made and changed on the main thread.
#pragma once

#include "base/Clock.h"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace veln {

struct PredictionRecord {
    // The outcomes. A record starts "shown" (painted by the pipeline) and may then move once to one
    // of the other four; a record made at acceptance starts in its final outcome.
    static constexpr std::string_view shown = "shown";
    static constexpr std::string_view ignored = "ignored";
    static constexpr std::string_view dismissed = "dismissed";
    static constexpr std::string_view acceptedPhrase = "accepted-phrase";
    static constexpr std::string_view acceptedWord = "accepted-word";
    // The sources: model text or instant-layer text.
    static constexpr std::string_view llm = "llm";
    static constexpr std::string_view foundation = "foundation";

    // Characters kept of the text before the caret and of the context brief.
    static constexpr std::size_t leftChars = 100;
    static constexpr std::size_t contextChars = 300;

    std::string id; // a UUID
    WallTime time;
    // The activity's description when the pipeline records; empty for records made at acceptance.
    std::string activity;
    // Bundle identifier; empty when there is none.
    std::string app;
    // The last 100 characters of the text before the caret.
    std::string left;
    // The first 300 characters of the context brief; empty for records made at acceptance.
    std::string context;
    // The whole suggestion as shown.
    std::string suggestion;
    // Always 0 as written by this system; the field is part of the stored format.
    double confidence = 0;
    std::string outcome{shown};
    std::string source{llm};

    // A record with a new id, stamped now by the main loop's clock, with the text before the caret
    // and the brief cut to their stored lengths.
    static PredictionRecord make(std::string_view activity, std::string_view app, std::string_view leftText,
                                 std::string_view brief, std::string_view suggestion, std::string_view outcome,
                                 std::string_view source);

    // One of the four outcomes a shown record may move to.
    static bool isFinalOutcome(std::string_view outcome);

    bool operator==(const PredictionRecord&) const = default;
};

// The export and storage form: the ten fields under their own names, in field order; `time` as
// ISO 8601 in UTC with whole seconds ("2026-01-05T09:00:00Z").
nlohmann::ordered_json toJson(const PredictionRecord& record);
// "YYYY-MM-DDTHH:MM:SSZ" of the moment, in UTC (fractions of a second are dropped).
std::string iso8601(WallTime moment);

} // namespace veln
