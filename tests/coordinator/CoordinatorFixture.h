// A coordinator on the simulated desktop for one test: a virtual clock, a private home for every
// store, a notes application in front with one focused text field, the llama.cpp engine on the
// scripted runtime (the zuvo tier's file is in the models folder) and an instant layer the test
// decides. Driving helpers type through the event tap, move the clock in small steps and let the
// engines finish between the steps, so every run sees the same order of events.
#pragma once

#include "base/DebugLog.h"
#include "base/Environment.h"
#include "base/SerialExecutor.h"
#include "base/Uuid.h"
#include "coordinator/AppCoordinator.h"
#include "coordinator/GhostOverlayController.h"
#include "platform/Platform.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/ScriptedVisionLanguageRuntime.h"
#include "platform/sim/SimEventSystem.h"
#include "platform/sim/SimOverlayPanel.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimWindowSystem.h"
#include "capture/InputController.h"
#include "prediction/ModelTiers.h"
#include "prediction/ScriptedLlama.h"
#include "state/SettingsStore.h"
#include "support/SharedInstances.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace veln::test {

class CoordinatorFixture : public ::testing::Test {
protected:
    explicit CoordinatorFixture(std::map<std::string, std::string> extraEnvironment = {})
        : m_root(std::filesystem::temp_directory_path() / ("veln-coordinator-" + Uuid::make()))
    {
        std::map<std::string, std::string> variables{{"HOME", m_root.string()},
                                                     {"XDG_DATA_HOME", (m_root / "data").string()},
                                                     {"XDG_STATE_HOME", (m_root / "state").string()},
                                                     {"XDG_CONFIG_HOME", (m_root / "config").string()}};
        for (auto& [key, value] : extraEnvironment)
            variables[key] = value;
        m_environment.emplace(std::move(variables));
        resetTarnoDebugEnabled();
        resetSharedInstances();

        desktop = platform->desktop;
        notes = desktop->launchApp("com.apple.Notes", "Notes");
        window = desktop->addWindow(notes, "Note", Rect(100, 100, 600, 400));
        field = desktop->addTextField(window, Rect(120, 140, 500, 24), "");
        desktop->activateApp(notes);
        desktop->focus(field);
        writeModelFile(ModelChoice::zuvo);
    }

    ~CoordinatorFixture() override
    {
        releaseModel();
        coordinator.reset();
        settle();
        resetSharedInstances();
        m_environment.reset();
        resetTarnoDebugEnabled();
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    // A GGUF file of the tier in the models folder, so a load needs no download.
    void writeModelFile(ModelChoice tier)
    {
        const auto models = m_root / "data" / "Tarno" / "Models";
        std::filesystem::create_directories(models);
        std::ofstream(models / ModelTiers::ggufFileName(tier), std::ios::binary) << std::string(1'000'001, 'g');
    }

    // Builds the coordinator (the instant layer answers `instant`) and starts it.
    void start()
    {
        AppCoordinator::Options options;
        auto runtime = std::make_unique<ScriptedRuntime>();
        llama = runtime->state;
        llama->scriptPerGeneration = true;
        options.llamaRuntime = std::move(runtime);
        vision = std::make_shared<sim::ScriptedVisionLanguageRuntime>();
        options.visionRuntime = vision;
        options.instantLayer = [this](const TypingContext&) { return instant; };
        coordinator = std::make_unique<AppCoordinator>(std::move(options));
        coordinator->start();
        // The tap is made on its own thread: keys typed before it exists never reach it.
        ASSERT_TRUE(t.loop.runUntil([this] { return coordinator->input().tapCreated(); })) << "no event tap";
        settle();
    }

    // Runs the main loop until every executor is idle and nothing is due; fails the test after
    // ten seconds of real time.
    void settle()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            // Idle is read before the loop runs: a job that finished after the read posted its reply
            // before it went idle, so that reply is run here and counted instead of left behind.
            const bool idle = SerialExecutor::allIdle() && desktop->events()->eventsInFlight() == 0;
            const std::size_t ran = t.loop.runPending();
            if (ran == 0 && idle)
                return;
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the engines did not finish";
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // Moves the virtual clock from one due timer to the next, settling at each.
    void advance(Millis total)
    {
        const SteadyTime target = t.loop.now() + total;
        for (;;) {
            const auto next = t.loop.nextDue();
            const SteadyTime step = next && *next < target ? std::max(*next, t.loop.now()) : target;
            t.loop.advance(std::chrono::duration_cast<Millis>(step - t.loop.now()));
            settle();
            if (t.loop.now() >= target)
                return;
        }
    }

    // Types through the event tap (key by key) and lets the field be read again.
    void type(std::string_view text)
    {
        for (std::size_t i = 0; i < text.size();) {
            std::size_t next = i + 1;
            while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
                ++next;
            desktop->typeText(text.substr(i, next - i));
            ASSERT_TRUE(desktop->waitForEvents());
            settle();
            advance(AppCoordinator::typingRereadDelay);
            i = next;
        }
    }

    void press(std::int64_t keyCode, std::uint64_t flags = 0)
    {
        desktop->pressKey(keyCode, flags);
        ASSERT_TRUE(desktop->waitForEvents());
        settle();
    }

    // The scripted model answers every generation with these pieces.
    void modelSays(std::vector<std::string> pieces)
    {
        std::vector<ScriptStep> steps;
        for (auto& piece : pieces)
            steps.push_back(step(std::move(piece)));
        steps.push_back(endOfGeneration());
        llama->setScript(std::move(steps));
    }

    // The model stops at its next sample until released: what it answers then can only arrive
    // after whatever the test does meanwhile.
    void holdModel()
    {
        auto gate = m_modelGate;
        {
            std::lock_guard lock(gate->mutex);
            gate->open = false;
        }
        std::lock_guard lock(llama->mutex);
        llama->onSample = [gate](std::size_t) {
            std::unique_lock wait(gate->mutex);
            gate->changed.wait_for(wait, std::chrono::seconds(10), [&] { return gate->open; });
        };
    }
    void releaseModel()
    {
        {
            std::lock_guard lock(m_modelGate->mutex);
            m_modelGate->open = true;
        }
        m_modelGate->changed.notify_all();
    }

    sim::SimOverlayPanel& panel()
    {
        auto panels = static_cast<sim::SimWindowSystem&>(*platform->windows).overlayPanels();
        return *panels.front();
    }
    std::string ghost() { return coordinator->overlay().currentSuggestion(); }

    std::vector<std::string> logMessages()
    {
        t.loop.runPending();
        std::vector<std::string> out;
        for (const auto& line : DebugLog::shared().lines()) {
            const auto sep = line.find("  ");
            out.push_back(sep == std::string::npos ? line : line.substr(sep + 2));
        }
        return out;
    }
    bool logged(const std::string& message)
    {
        const auto messages = logMessages();
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }

    const std::filesystem::path& root() const { return m_root; }

    static constexpr std::int64_t tabKey = 48;
    static constexpr std::int64_t escKey = 53;
    static constexpr std::int64_t rightKey = 124;

    TestLoop t;

private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = true;
    };
    std::shared_ptr<Gate> m_modelGate = std::make_shared<Gate>();
    std::filesystem::path m_root;
    std::optional<Environment::Override> m_environment;

protected:
    std::shared_ptr<sim::SimPlatform> platform = sim::SimPlatform::make();
    ScopedPlatform scoped{platform};
    std::shared_ptr<sim::Desktop> desktop;
    std::int32_t notes = 0;
    std::shared_ptr<sim::SimElement> window;
    std::shared_ptr<sim::SimElement> field;
    std::optional<FoundationCandidate> instant;
    std::shared_ptr<ScriptedLlamaState> llama;
    std::shared_ptr<sim::ScriptedVisionLanguageRuntime> vision;
    std::unique_ptr<AppCoordinator> coordinator;
};

} // namespace veln::test
