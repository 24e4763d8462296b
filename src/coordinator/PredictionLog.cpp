#include "coordinator/PredictionLog.h"

#include "base/SharedInstance.h"
#include "base/KeepNewest.h"
#include "base/MainLoop.h"
#include "base/Text.h"
#include "base/Uuid.h"

#include <memory>

namespace veln {

namespace {
SharedInstance<PredictionLog> g_sharedPredictionLog;
} // namespace

PredictionLog::Record PredictionLog::Record::make(std::string_view app, std::string_view leftText,
                                                  std::string_view brief, std::string_view prediction,
                                                  std::string_view model, std::int64_t ms)
{
    Record record;
    record.id = Uuid::make();
    record.at = MainLoop::main().clock().wallNow();
    record.app = app;
    record.typed = text::graphemeSuffix(leftText, typedChars);
    record.brief = brief;
    record.prediction = prediction;
    record.model = model;
    record.ms = ms;
    return record;
}

PredictionLog& PredictionLog::shared()
{
    return g_sharedPredictionLog.get([] {
        return std::make_unique<PredictionLog>();
    });
}

void PredictionLog::resetShared()
{
    g_sharedPredictionLog.reset();
}

void PredictionLog::add(Record record)
{
    VELN_ASSERT_MAIN();
    appendKeepingNewest(records, std::move(record), cap);
}

} // namespace veln
