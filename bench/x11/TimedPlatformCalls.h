// The real-desktop benchmarks' count of the platform calls a key costs: the accessibility facility
// and the workspace of an installed platform are wrapped so that each call that may cross to
// another process (the accessibility bus, the X server) is counted and timed while recording runs.
// Made, used and dropped on the benchmark's main thread.
#pragma once

#include "platform/Accessibility.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace veln::x11 {

class TimedPlatformCalls {
public:
    // Wraps the facilities of `platform` from now on.
    explicit TimedPlatformCalls(Platform& platform)
    {
        platform.accessibility = std::make_shared<Accessibility>(platform.accessibility, *this);
        if (platform.workspace)
            platform.workspace = std::make_shared<Workspace>(platform.workspace, *this);
    }

    // Starts a new count.
    void start()
    {
        m_recording = true;
        m_calls = 0;
        m_total = {};
    }
    void stop() { m_recording = false; }
    int calls() const { return m_calls; }
    double totalMs() const { return std::chrono::duration<double, std::milli>(m_total).count(); }

private:
    using Clock = std::chrono::steady_clock;

    class Timed {
    public:
        explicit Timed(TimedPlatformCalls& owner) : m_owner(owner) {}
        ~Timed()
        {
            if (!m_owner.m_recording)
                return;
            ++m_owner.m_calls;
            m_owner.m_total += Clock::now() - m_started;
        }
        Timed(const Timed&) = delete;
        Timed& operator=(const Timed&) = delete;

    private:
        TimedPlatformCalls& m_owner;
        Clock::time_point m_started = Clock::now();
    };

    class Accessibility final : public veln::Accessibility {
    public:
        Accessibility(std::shared_ptr<veln::Accessibility> inner, TimedPlatformCalls& owner)
            : m_inner(std::move(inner)), m_owner(owner)
        {
        }
        AXElement systemWide() override { return m_inner->systemWide(); }
        AXElement application(std::int32_t pid) override
        {
            Timed timed(m_owner);
            return m_inner->application(pid);
        }
        AXResult copyAttribute(const AXElement& element, std::string_view attribute) override
        {
            Timed timed(m_owner);
            return m_inner->copyAttribute(element, attribute);
        }
        AXResult copyParameterizedAttribute(const AXElement& element, std::string_view attribute,
                                            const AXValue& parameter) override
        {
            Timed timed(m_owner);
            return m_inner->copyParameterizedAttribute(element, attribute, parameter);
        }
        AXError setAttribute(const AXElement& element, std::string_view attribute, const AXValue& value) override
        {
            Timed timed(m_owner);
            return m_inner->setAttribute(element, attribute, value);
        }
        AXResult attributeNames(const AXElement& element) override
        {
            Timed timed(m_owner);
            return m_inner->attributeNames(element);
        }
        AXError setMessagingTimeout(const AXElement& element, double seconds) override
        {
            return m_inner->setMessagingTimeout(element, seconds);
        }
        std::optional<std::int32_t> pid(const AXElement& element) override
        {
            Timed timed(m_owner);
            return m_inner->pid(element);
        }
        std::unique_ptr<AXObserver> createObserver(std::int32_t pid, ObserverCallback callback) override
        {
            return m_inner->createObserver(pid, std::move(callback));
        }
        bool isProcessTrusted() override { return m_inner->isProcessTrusted(); }
        bool isProcessTrustedWithPrompt(bool prompt) override { return m_inner->isProcessTrustedWithPrompt(prompt); }

    private:
        std::shared_ptr<veln::Accessibility> m_inner;
        TimedPlatformCalls& m_owner;
    };

    class Workspace final : public veln::Workspace {
    public:
        Workspace(std::shared_ptr<veln::Workspace> inner, TimedPlatformCalls& owner)
            : m_inner(std::move(inner)), m_owner(owner)
        {
        }
        std::optional<RunningApplication> frontmostApplication() override
        {
            Timed timed(m_owner);
            return m_inner->frontmostApplication();
        }
        std::vector<RunningApplication> runningApplications() override
        {
            Timed timed(m_owner);
            return m_inner->runningApplications();
        }
        std::optional<RunningApplication> application(std::int32_t pid) override
        {
            Timed timed(m_owner);
            return m_inner->application(pid);
        }
        bool activate(std::int32_t pid) override { return m_inner->activate(pid); }
        bool openURL(const std::string& url) override { return m_inner->openURL(url); }
        bool revealInFileViewer(const std::filesystem::path& file) override { return m_inner->revealInFileViewer(file); }
        Subscription onDidActivateApplication(std::function<void(const RunningApplication&)> handler) override
        {
            return m_inner->onDidActivateApplication(std::move(handler));
        }
        Subscription onActiveSpaceDidChange(std::function<void()> handler) override
        {
            return m_inner->onActiveSpaceDidChange(std::move(handler));
        }
        std::unique_ptr<FrontWindowWatch> watchFrontWindow(std::int32_t pid, std::function<void()> ended) override
        {
            Timed timed(m_owner);
            return m_inner->watchFrontWindow(pid, std::move(ended));
        }

    private:
        std::shared_ptr<veln::Workspace> m_inner;
        TimedPlatformCalls& m_owner;
    };

    bool m_recording = false;
    int m_calls = 0;
    Clock::duration m_total{};
};

} // namespace veln::x11
