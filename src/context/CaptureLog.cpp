#include "context/CaptureLog.h"

#include "base/SharedInstance.h"
#include "base/KeepNewest.h"

#include <memory>

namespace veln {

namespace {
SharedInstance<CaptureLog> g_sharedCaptureLog;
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
    return g_sharedCaptureLog.get([] {
        return std::make_unique<CaptureLog>();
    });
}

void CaptureLog::resetShared()
{
    g_sharedCaptureLog.reset();
}

void CaptureLog::append(Record record)
{
    VELN_ASSERT_MAIN();
    appendKeepingNewest(records, std::move(record), cap);
}

} // namespace veln
