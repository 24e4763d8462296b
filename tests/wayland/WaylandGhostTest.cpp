// The whole application in a Wayland session with the deterministic test model: gedit runs on
// Weston and types through IBus, veln serves the engine there and reads it on the accessibility
// bus. Keys typed with XTest into Weston's window; the ghost is the field's preedit,
// and Tab puts the word in once.
#include "app/AppDelegate.h"
#include "app/StandardLaunchServices.h"
#include "base/Environment.h"
#include "base/MainLoop.h"
#include "base/Paths.h"
#include "base/SerialExecutor.h"
#include "base/SharedInstance.h"
#include "capture/InputController.h"
#include "coordinator/AppCoordinator.h"
#include "coordinator/GhostOverlayController.h"
#include "platform/Accessibility.h"
#include "platform/DefaultsStore.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "platform/ibus/IBusInputMethod.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/sim/ScriptedHttpClient.h"
#include "platform/sim/SimApplication.h"
#include "platform/sim/SimOverlayPanel.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimWindowSystem.h"
#include "platform/wayland/WaylandDesktop.h"
#include "prediction/NgramModel.h"
#include "state/RuntimeStatus.h"
#include "support/TinyModels.h"
#include "wayland/SessionUnderTest.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace veln::test {
namespace {

// What the deterministic model continues every prompt with.
constexpr const char* kContinuation = " great meeting next week!";

class WaylandGhostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& session = sessionUnderTest();
        if (!session.weston->westonMissing().empty())
            GTEST_SKIP() << session.weston->westonMissing();
        ASSERT_EQ(session.weston->failure(), "");
        m_ibus = &session.weston->ibus();
        m_session = session.weston.get();

        std::string pattern = (std::filesystem::temp_directory_path() / "veln-wayland-app-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        m_dataFolder = pattern;
        m_environment.emplace(std::map<std::string, std::string>{{"HOME", m_dataFolder},
                                                                 {"XDG_DATA_HOME", m_dataFolder + "/data"},
                                                                 {"XDG_STATE_HOME", m_dataFolder + "/state"},
                                                                 {"XDG_CONFIG_HOME", m_dataFolder + "/config"},
                                                                 {"TARNO_GGUF", TinyModels::kDeterministicPath}});
        m_previousLoop = MainLoop::installed();
        MainLoop::install(&m_loop);
        m_platform = linux_platform::makePlatform(Paths::defaultsFile());
        sim::attachDesktop(*m_platform);
        m_platform->http = std::make_shared<sim::ScriptedHttpClient>();
        m_pageWindows = std::dynamic_pointer_cast<sim::SimWindowSystem>(m_platform->windows);
        const auto facilities = wayland::addDesktopFacilities(*m_platform);
        ASSERT_TRUE(facilities.usable) << facilities.missing;
        ASSERT_TRUE(m_ibus->setGlobalEngine("veln"));
        m_platform->defaults->set("onboarded", true);
        m_platform->defaults->set("askedTelemetry", true);
        Platform::install(m_platform);

        StandardLaunchServices::Hooks hooks;
        hooks.saveNgramModelIfDirty = [] { NgramModel::saveSharedIfDirty(); };
        m_services = std::make_shared<StandardLaunchServices>(std::move(hooks));
        m_delegate = AppDelegate::create(m_services);
        auto& application = static_cast<sim::SimApplication&>(*m_platform->application);
        application.setDelegate(m_delegate.get());
        application.finishLaunching();
        ASSERT_TRUE(m_loop.runUntil(
            [&] {
                auto* c = m_services->coordinator();
                return c && c->input().tapCreated() &&
                       RuntimeStatus::shared().modelState().kind() == RuntimeStatus::ModelState::Kind::ready;
            },
            Millis(30000)))
            << "the application did not make its key tap or load its model in time";
    }

    void TearDown() override
    {
        if (m_delegate || m_services) {
            m_delegate.reset();
            m_services.reset();
            m_loop.runUntil([] { return SerialExecutor::allIdle(); }, Millis(10000));
            m_loop.runPending();
        }
        SharedInstances::resetAll();
        m_loop.runPending();
        if (m_platform)
            Platform::install(nullptr);
        m_pageWindows.reset();
        m_platform.reset();
        if (m_previousLoop || MainLoop::installed() == &m_loop)
            MainLoop::install(m_previousLoop);
        m_environment.reset();
        if (!m_dataFolder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_dataFolder, ignored);
        }
    }

    // In the application whose process is `pid`, once its empty text field is in front: the ghost
    // for what is typed is drawn as the field's grey preedit, never as its text nor in the page,
    // and Tab puts the first word in once.
    void expectTheGhostAndTab(pid_t pid, const std::string& name)
    {
        ASSERT_TRUE(runUntil(
            [&] {
                const auto front = m_platform->workspace->frontmostApplication();
                return front && front->pid == pid && editorText().empty();
            },
            Millis(60000)))
            << name << "'s empty field never came to the front on the accessibility bus";

        const int greyBefore = m_session->pixelsOfColour(ibus::IBusInputMethod::ghostColour);
        m_session->type("It was a");
        const bool shown = runUntil(
            [&] {
                const auto& context = coordinator().latestContext();
                return context && context->leftText == "It was a" &&
                       coordinator().overlay().currentSuggestion() == kContinuation;
            },
            Millis(30000));
        const auto& context = coordinator().latestContext();
        ASSERT_TRUE(shown) << "no ghost: the application read \"" << (context ? context->leftText : "<nothing>")
                           << "\", " << name << " has \"" << editorText() << "\", the suggestion is \""
                           << coordinator().overlay().currentSuggestion() << "\"";
        EXPECT_FALSE(pageShowsAGhost()) << "the ghost belongs in the field's preedit, not in the page";
        // The toolkit draws the preedit in the engine's grey: the cores of its letters are that colour.
        int grey = 0;
        runUntil([&] { return (grey = m_session->pixelsOfColour(ibus::IBusInputMethod::ghostColour)) > greyBefore + 50; },
                 Millis(10000));
        m_session->saveScreenshot(VELN_SCREENSHOTS "/wayland-" + name + "-ghost.png");
        EXPECT_GT(grey, greyBefore + 50) << "no grey ghost drawn in " << name;
        EXPECT_EQ(editorText(), "It was a") << "the ghost is preedit, never the field's text";

        m_session->press(XK_Tab);
        EXPECT_EQ(editorTextBecomes("It was a great "), "It was a great ") << "Tab takes one word, without a tab";
        // A key typed after it lands after the word: nothing was inserted twice meanwhile.
        m_session->type("x");
        EXPECT_EQ(editorTextBecomes("It was a great x"), "It was a great x");
    }

    AppCoordinator& coordinator() { return *m_services->coordinator(); }
    bool runUntil(const std::function<bool()>& done, Millis timeout = Millis(10000))
    {
        return m_loop.runUntil(done, timeout);
    }

    // gedit's text, read on the accessibility bus as veln reads it.
    std::string editorText()
    {
        auto& ax = *m_platform->accessibility;
        const AXElement focused = ax.copyAttribute(ax.systemWide(), "AXFocusedUIElement").value.asElement();
        if (!focused)
            return "<no focused element>";
        return ax.copyAttribute(focused, "AXValue").value.asString().value_or("<unreadable>");
    }
    std::string editorTextBecomes(const std::string& expected)
    {
        std::string text;
        runUntil([&] {
            text = editorText();
            return text == expected;
        }, Millis(15000));
        return text;
    }

    bool pageShowsAGhost() const
    {
        const auto panels = m_pageWindows->overlayPanels();
        return std::any_of(panels.begin(), panels.end(), [](const auto& panel) { return panel->isVisible(); });
    }

    IBusSession* m_ibus = nullptr;
    WestonSession* m_session = nullptr;

    std::string m_dataFolder;
    std::optional<Environment::Override> m_environment;
    MainLoop m_loop;
    MainLoop* m_previousLoop = nullptr;
    std::shared_ptr<Platform> m_platform;
    std::shared_ptr<sim::SimWindowSystem> m_pageWindows;
    std::shared_ptr<StandardLaunchServices> m_services;
    std::shared_ptr<AppDelegate> m_delegate;
};

TEST_F(WaylandGhostTest, GeditGetsTheSuggestionAndTabCommitsItOnce)
{
    expectTheGhostAndTab(m_session->editorPid(), "gedit");
}

} // namespace
} // namespace veln::test
