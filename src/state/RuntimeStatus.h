// The observable status of the running system that the windows show: the model's state, the active
// tier, download progress, the two permission flags, the last suggestion, the frontmost app, the
// benchmark's state and result, and the two action slots through which windows reach the
// coordinator. Process-wide instance RuntimeStatus::shared(); main thread only.
#pragma once

#include "base/Published.h"
#include "platform/Workspace.h"
#include "state/BenchmarkResult.h"
#include "state/ModelChoice.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace veln {

class Accessibility;
class EventSystem;

class RuntimeStatus {
public:
    // idle, downloading, loading, ready, or error with a message. Values of the same case are
    // equal; two errors only when their messages are equal too.
    class ModelState {
    public:
        enum class Kind { idle, downloading, loading, ready, error };

        ModelState() = default;
        static ModelState idle() { return ModelState(Kind::idle, {}); }
        static ModelState downloading() { return ModelState(Kind::downloading, {}); }
        static ModelState loading() { return ModelState(Kind::loading, {}); }
        static ModelState ready() { return ModelState(Kind::ready, {}); }
        static ModelState error(std::string message) { return ModelState(Kind::error, std::move(message)); }

        Kind kind() const { return m_kind; }
        // The error's message; empty for the other cases.
        const std::string& message() const { return m_message; }

        bool operator==(const ModelState& other) const
        {
            return m_kind == other.m_kind && (m_kind != Kind::error || m_message == other.m_message);
        }

    private:
        ModelState(Kind kind, std::string message) : m_kind(kind), m_message(std::move(message)) {}
        Kind m_kind = Kind::idle;
        std::string m_message;
    };

    // Created on first use from the installed platform's accessibility and event system; reads the
    // permission flags at once.
    static RuntimeStatus& shared();
    // Tests: drops the instance so the next shared() builds a fresh one.
    static void resetShared();

    RuntimeStatus(std::shared_ptr<Accessibility> accessibility, std::shared_ptr<EventSystem> events);
    RuntimeStatus(const RuntimeStatus&) = delete;
    RuntimeStatus& operator=(const RuntimeStatus&) = delete;

    Published<ModelState> modelState;
    Published<std::optional<ModelChoice>> activeModel;
    // 0 to 1.
    Published<double> downloadProgress{0.0};
    Published<bool> accessibilityGranted{false};
    Published<bool> inputMonitoringGranted{false};
    Published<std::string> lastSuggestion;
    Published<std::optional<RunningApplication>> lastFrontApp;
    Published<bool> benchmarkRunning{false};
    Published<std::optional<BenchmarkResult>> lastBenchmark;

    // Installed by the coordinator when it starts; empty until then, and a button pressed while
    // they are empty does nothing. Run on the main thread.
    std::function<void()> runBenchmark;
    std::function<void()> captureScreenNow;

    // Asks for Accessibility trust with the system prompt (its answer is not used), then re-reads
    // both permission flags.
    void requestAccessibility();
    // Re-reads Accessibility trust and Input Monitoring access; never asks the user.
    void refreshPermissions();

    // The state as one short line for the debug window: "not loaded", "downloading 13%",
    // "loading…", "ready" or "error: " followed by the message.
    std::string modelStateText() const;

private:
    std::shared_ptr<Accessibility> m_accessibility;
    std::shared_ptr<EventSystem> m_events;
};

std::string_view toString(RuntimeStatus::ModelState::Kind kind);

} // namespace veln
