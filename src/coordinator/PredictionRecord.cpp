#include "coordinator/PredictionRecord.h"

#include "base/MainLoop.h"
#include "base/Text.h"
#include "base/Uuid.h"

#include <chrono>
#include <cstdio>

namespace veln {

PredictionRecord PredictionRecord::make(std::string_view activity, std::string_view app, std::string_view leftText,
                                        std::string_view brief, std::string_view suggestion,
                                        std::string_view outcome, std::string_view source)
{
    PredictionRecord record;
    record.id = Uuid::make();
    record.time = MainLoop::main().clock().wallNow();
    record.activity = activity;
    record.app = app;
    record.left = text::graphemeSuffix(leftText, leftChars);
    record.context = text::graphemePrefix(brief, contextChars);
    record.suggestion = suggestion;
    record.outcome = outcome;
    record.source = source;
    return record;
}

bool PredictionRecord::isFinalOutcome(std::string_view outcome)
{
    return outcome == ignored || outcome == dismissed || outcome == acceptedPhrase || outcome == acceptedWord;
}

std::string iso8601(WallTime moment)
{
    using namespace std::chrono;
    const auto seconds = floor<std::chrono::seconds>(moment);
    const auto days = floor<std::chrono::days>(seconds);
    const year_month_day date{sys_days(days)};
    const hh_mm_ss<std::chrono::seconds> clock{seconds - days};
    char out[32];
    std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return out;
}

nlohmann::ordered_json toJson(const PredictionRecord& record)
{
    nlohmann::ordered_json object;
    object["id"] = record.id;
    object["time"] = iso8601(record.time);
    object["activity"] = record.activity;
    object["app"] = record.app;
    object["left"] = record.left;
    object["context"] = record.context;
    object["suggestion"] = record.suggestion;
    object["confidence"] = record.confidence;
    object["outcome"] = record.outcome;
    object["source"] = record.source;
    return object;
}

} // namespace veln
