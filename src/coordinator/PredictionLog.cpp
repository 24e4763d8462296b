#include "coordinator/PredictionLog.h"

#include "base/KeepNewest.h"
#include "base/MainLoop.h"
#include "base/Text.h"
#include "base/Uuid.h"

#include <memory>

namespace veln {

namespace {
std::unique_ptr<PredictionLog> g_log;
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
    VELN_ASSERT_MAIN();
    if (!g_log)
        g_log = std::make_unique<PredictionLog>();
    return *g_log;
}

void PredictionLog::resetShared()
{
    VELN_ASSERT_MAIN();
    g_log.reset();
}

void PredictionLog::add(Record record)
{
    VELN_ASSERT_MAIN();
    std::vector<Record> next = records.get();
    next.push_back(std::move(record));
    keepNewest(next, cap);
    records = std::move(next);
}

} // namespace veln
