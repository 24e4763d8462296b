// Opt-in upload of prediction outcomes to the maker's web service: every 180 s, one batch at a
// time, the settled records of the prediction history (accepted and dismissed ones, and about one
// in ten ignored ones), after the sensitive-content filter; and the request to delete what the
// service holds for this install. One shared instance; main thread.
#pragma once

#include "base/AliveToken.h"
#include "base/Clock.h"
#include "base/MainLoop.h"
#include "platform/HttpClient.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace veln {

// The fields of one prediction-history record that telemetry reads.
struct TelemetryRecord {
    std::string id;
    WallTime time;
    std::string app;
    std::string left;
    std::string suggestion;
    std::string outcome;
    std::string source;
};

class Telemetry {
public:
    using RecordSource = std::function<std::vector<TelemetryRecord>()>;

    static constexpr Millis uploadInterval{180000};
    static constexpr Millis requestTimeout{20000};
    // An upload whose completion has not arrived this long after the request's own time-out is
    // given up, so a lost completion can never hold back later uploads.
    static constexpr Millis watchdogGrace{5000};
    static constexpr std::size_t uploadedPruneAbove = 2000;

    static Telemetry& shared();
    static void resetShared();

    // Where the history records come from (the prediction history plugs in here). Without a
    // source there is nothing to upload.
    static void setRecordSource(RecordSource source);

    // (Re)starts the repeating upload timer.
    void start();
    // Uploads one batch when consent is given and no batch is in flight; returns at once.
    void flush();
    // Asks the service to delete this install's data; `completion` gets whether it answered 2xx,
    // always on the main thread and exactly once.
    void deleteSharedData(std::function<void(bool)> completion);

    // "email", "messaging", "browser", "notes", "docs", "social" or "other".
    static std::string category(std::string_view bundleID);
    // Whether an ignored record with this identifier is in the one-in-ten sample.
    static bool inSample(std::string_view id);

    const std::set<std::string>& uploaded() const { return m_uploaded; }
    bool isSending() const { return m_sending; }

private:
    Telemetry();
    void finishBatch(std::uint64_t batch, bool success, const std::vector<std::string>& ids);
    std::vector<TelemetryRecord> records() const;

    std::optional<std::string> m_endpoint;
    std::set<std::string> m_uploaded;
    Timer m_timer;
    bool m_sending = false;
    std::uint64_t m_batch = 0;
    Timer m_watchdog;
    HttpTask m_task;
    // Last: timers and HTTP answers do nothing once the uploader is gone.
    AliveToken m_alive;
};

} // namespace veln
