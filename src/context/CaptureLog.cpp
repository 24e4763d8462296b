#include "context/CaptureLog.h"

#include "base/KeepNewest.h"

#include <memory>

namespace veln {

namespace {
std::unique_ptr<CaptureLog> g_captureLog;
} // namespace

std::string_view toString(CaptureLog::Status status)
{
    switch (status) {
    case CaptureLog::Status::captured: return "captured";
    case CaptureLog::Status::dropped: return "dropped";
    }
    return "captured";
}

std::optional<CaptureLog::Status> captureStatusFromString(std::string_view raw)
{
    if (raw == "captured")
        return CaptureLog::Status::captured;
    if (raw == "dropped")
        return CaptureLog::Status::dropped;
    return std::nullopt;
}

CaptureLog& CaptureLog::shared()
{
    VELN_ASSERT_MAIN();
    if (!g_captureLog)
        g_captureLog = std::make_unique<CaptureLog>();
    return *g_captureLog;
}

void CaptureLog::resetShared()
{
    g_captureLog.reset();
}

void CaptureLog::append(Record record)
{
    VELN_ASSERT_MAIN();
    std::vector<Record> next = records.get();
    next.push_back(std::move(record));
    keepNewest(next, cap);
    records = std::move(next);
}

} // namespace veln
