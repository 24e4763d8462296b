// The whole application in a GNOME Shell Wayland session with the deterministic test model, as a
// user who added the "Veln" input source has it: gedit, GNOME Text Editor (GTK 4) and Firefox ESR
// run as Wayland clients of the shell with no toolkit input module, the shell hands their keys and
// text to its IBus daemon, veln serves the engine there and reads the applications on the
// accessibility bus. The ghost reaches the application as the preedit the shell sends it, Tab puts
// the word in once, Return ends the ghost's line and lands, a note typed at a person's pace lands,
// and the application in front is the one written in.
#include "app/AppDelegate.h"
#include "app/StandardLaunchServices.h"
#include "base/DebugLog.h"
#include "base/Environment.h"
#include "base/MainLoop.h"
#include "base/Paths.h"
#include "base/SerialExecutor.h"
#include "base/SharedInstance.h"
#include "capture/InputController.h"
#include "coordinator/AppCoordinator.h"
#include "coordinator/GhostOverlayController.h"
#include "coordinator/PredictionLog.h"
#include "gnome/GnomeShellSession.h"
#include "platform/Accessibility.h"
#include "platform/DefaultsStore.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/sim/ScriptedHttpClient.h"
#include "platform/sim/SimApplication.h"
#include "platform/sim/SimPlatform.h"
#include "platform/wayland/WaylandDesktop.h"
#include "platform/x11/AtspiAccessibility.h"
#include "prediction/NgramModel.h"
#include "state/RuntimeStatus.h"
#include "support/LineBreakRoad.h"
#include "support/TinyModels.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace veln::test {
namespace {

// What the deterministic model continues every prompt with.
constexpr const char* kContinuation = " great meeting next week!";

GnomeShellSession* g_session = nullptr;

class StopsTheSession final : public ::testing::Environment {
public:
    void TearDown() override
    {
        delete g_session;
        g_session = nullptr;
    }
};

GnomeShellSession& session()
{
    if (!g_session) {
        g_session = new GnomeShellSession;
        ::testing::AddGlobalTestEnvironment(new StopsTheSession);
    }
    return *g_session;
}

struct Application {
    const char* name;
    // The field's text once the ghost shows: Firefox keeps the text being composed in its field.
    bool fieldHoldsThePreedit;
    // What the brief says the user does, first.
    const char* activity;
    // Whether its ghost adds many dark pixels: GNOME Text Editor draws it thin and grey, under a
    // title that shortens as the document gets its first words.
    bool ghostCountsAsDarkPixels = true;
    // Reached as a user reaches a window through the overview: the shell's own window is active
    // meanwhile, and GTK 4 tells its window's return only as a change of its state.
    bool throughTheOverview = false;
};

class GnomeShellGhostTest : public ::testing::TestWithParam<Application> {
protected:
    void SetUp() override
    {
        auto& gnome = session();
        if (!gnome.shellMissing().empty())
            GTEST_SKIP() << gnome.shellMissing();
        ASSERT_EQ(gnome.failure(), "");
        m_session = &gnome;

        std::string pattern = (std::filesystem::temp_directory_path() / "veln-gnome-app-XXXXXX").string();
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
        const auto facilities = wayland::addDesktopFacilities(*m_platform);
        ASSERT_TRUE(facilities.usable) << facilities.missing;
        m_raw = x11::AtspiAccessibility::connect(5.0);
        ASSERT_TRUE(m_raw) << "no accessibility bus";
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
            << "the application did not register its engine or load its model in time";
        // The user adds "Veln" as the input source once veln serves it; the shell switches IBus to it.
        ASSERT_TRUE(m_session->chooseVelnAsTheInputSource()) << "the shell never switched IBus to \"Veln\"";
    }

    void TearDown() override
    {
        // What the application said, for a case that failed.
        if (HasFailure())
            for (const std::string& line : DebugLog::shared().lines())
                std::fprintf(stderr, "log: %s\n", line.c_str());
        if (m_session && m_app > 0)
            m_session->end(m_app);
        if (m_delegate || m_services) {
            m_delegate.reset();
            m_services.reset();
            m_loop.runUntil([] { return SerialExecutor::allIdle(); }, Millis(10000));
            m_loop.runPending();
        }
        SharedInstances::resetAll();
        m_loop.runPending();
        m_raw.reset();
        if (m_platform)
            Platform::install(nullptr);
        m_platform.reset();
        if (m_previousLoop || MainLoop::installed() == &m_loop)
            MainLoop::install(m_previousLoop);
        m_environment.reset();
        if (!m_dataFolder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_dataFolder, ignored);
        }
    }

    // Starts the application with the Wayland protocol traffic in its log (where the preedit the
    // shell sends it shows); true once its empty field is in front.
    bool launch(const std::string& name)
    {
        m_log = name + "-" + std::to_string(++s_launches) + ".log";
        const std::vector<std::string> env{"WAYLAND_DEBUG=client", "HOME=" + m_dataFolder};
        if (name == "gedit") {
            m_app = m_session->launch({"gedit", "--standalone"}, env, m_log);
        } else if (name == "gnome-text-editor") {
            m_app = m_session->launch({"gnome-text-editor", "--standalone"}, env, m_log);
        } else {
            std::filesystem::create_directories(m_dataFolder + "/profile");
            std::ofstream(m_dataFolder + "/page.html")
                << "<!doctype html><html><head><meta charset=\"utf-8\"><title>Notes</title></head><body>"
                   "<textarea id=\"notes\" rows=\"6\" cols=\"60\" autocomplete=\"off\" autofocus></textarea></body></html>\n";
            std::ofstream prefs(m_dataFolder + "/profile/user.js");
            for (const char* pref :
                 {"\"browser.shell.checkDefaultBrowser\", false", "\"browser.aboutwelcome.enabled\", false",
                  "\"browser.startup.homepage_override.mstone\", \"ignore\"",
                  "\"datareporting.policy.dataSubmissionEnabled\", false",
                  "\"toolkit.telemetry.reportingpolicy.firstRun\", false", "\"app.normandy.enabled\", false",
                  "\"browser.safebrowsing.malware.enabled\", false", "\"browser.safebrowsing.phishing.enabled\", false",
                  "\"network.captive-portal-service.enabled\", false", "\"network.connectivity-service.enabled\", false",
                  "\"extensions.update.enabled\", false", "\"browser.sessionstore.resume_from_crash\", false",
                  "\"network.proxy.type\", 1", "\"network.proxy.http\", \"127.0.0.1\"", "\"network.proxy.http_port\", 9",
                  "\"network.proxy.ssl\", \"127.0.0.1\"", "\"network.proxy.ssl_port\", 9"})
                prefs << "user_pref(" << pref << ");\n";
            prefs.close();
            m_app = m_session->launch({"firefox-esr", "--no-remote", "--profile", m_dataFolder + "/profile",
                                       "file://" + m_dataFolder + "/page.html"},
                                      env, m_log);
        }
        if (m_app <= 0)
            return false;
        const auto inFront = [&] {
            const auto front = m_platform->workspace->frontmostApplication();
            m_seen = "the front application is " + (front ? front->localizedName + " (" + std::to_string(front->pid) + ")"
                                                           : std::string("none")) +
                     ", its field has \"" + rawText() + "\"";
            return front && front->pid == m_app && rawText() == "";
        };
        // A window that opens without a startup token may not get the focus: the user then picks it,
        // once it shows.
        const auto shown = [&] {
            const auto windows = m_raw->copyAttribute(m_raw->application(m_app), "AXWindows").value.asArray();
            return windows && !windows->empty();
        };
        for (int attempt = 0; attempt < 6; ++attempt) {
            if (runUntil([&] { return inFront() || shown(); }, Millis(15000)) && runUntil(inFront, Millis(1000)))
                return true;
            m_session->passThroughTheOverview();
        }
        return false;
    }

    // The preedits the application was handed, in order, by its Wayland traffic ("" for none).
    std::vector<std::string> preedits()
    {
        std::ifstream log(m_session->folder() + "/" + m_log);
        std::vector<std::string> texts;
        for (std::string line; std::getline(log, line);) {
            const auto at = line.find(".preedit_string(");
            if (at == std::string::npos)
                continue;
            const auto open = line.find('"', at);
            const auto close = line.rfind("\", ");
            texts.push_back(open != std::string::npos && close != std::string::npos && close > open
                                ? line.substr(open + 1, close - open - 1)
                                : std::string());
        }
        return texts;
    }

    AppCoordinator& coordinator() { return *m_services->coordinator(); }
    bool runUntil(const std::function<bool()>& done, Millis timeout = Millis(10000))
    {
        return m_loop.runUntil(done, timeout);
    }

    // The focused field's text as the application tells it on the accessibility bus.
    std::string rawText()
    {
        const AXElement focused = m_raw->copyAttribute(m_raw->systemWide(), "AXFocusedUIElement").value.asElement();
        if (!focused)
            return "<no focused element>";
        return m_raw->copyAttribute(focused, "AXValue").value.asString().value_or("<unreadable>");
    }
    // The field's text without the preedit shown at its end, where the application keeps it there.
    std::string committedText()
    {
        std::string text = rawText();
        const auto shown = preedits();
        const std::string preedit = shown.empty() ? std::string() : shown.back();
        if (GetParam().fieldHoldsThePreedit && !preedit.empty() && text.ends_with(preedit))
            text.erase(text.size() - preedit.size());
        return text;
    }
    std::string committedTextBecomes(const std::string& expected)
    {
        std::string text;
        runUntil([&] {
            text = committedText();
            return text == expected;
        }, Millis(15000));
        return text;
    }

    static inline int s_launches = 0;
    GnomeShellSession* m_session = nullptr;
    pid_t m_app = -1;
    std::string m_log;
    std::string m_seen;

    std::string m_dataFolder;
    std::optional<Environment::Override> m_environment;
    MainLoop m_loop;
    MainLoop* m_previousLoop = nullptr;
    std::shared_ptr<Platform> m_platform;
    std::shared_ptr<Accessibility> m_raw;
    std::shared_ptr<StandardLaunchServices> m_services;
    std::shared_ptr<AppDelegate> m_delegate;
};

// Typed into the application's empty field: the ghost is the preedit the shell hands the
// application, drawn at the caret and never part of its text, Tab puts the next word in once, and
// the activity told to the model names the application.
TEST_P(GnomeShellGhostTest, TheSuggestionShowsAsPreeditAndTabCommitsTheNextWordOnce)
{
    const Application app = GetParam();
    if (std::string(app.name) != "gedit") {
        gchar* program = g_find_program_in_path(app.name);
        const bool installed = program != nullptr;
        g_free(program);
        if (!installed)
            GTEST_SKIP() << app.name << " is not installed";
    }
    ASSERT_TRUE(launch(app.name)) << app.name << "'s empty field never came to the front on the accessibility bus "
                                  << "(" << m_seen << "; its log: " << m_session->folder() << "/" << m_log << ")";
    if (app.throughTheOverview) {
        m_session->passThroughTheOverview();
        EXPECT_TRUE(runUntil([&] {
            const auto front = m_platform->workspace->frontmostApplication();
            return front && front->pid == m_app;
        })) << app.name << " is not in front once the overview left it";
    }

    const int darkBefore = m_session->darkPixels();
    // The field's first key reaches the engine once IBus has made it for the field: a lone Shift
    // first, so that no letter of the text waits for that.
    m_session->press(XK_Shift_L);
    runUntil([] { return false; }, Millis(1000));
    // The shell tells the application the modifiers as they are when it delivers a key the engine
    // has answered: Shift is held until its letter is in, as a person holds it until it shows.
    m_session->hold(XK_Shift_L, true);
    m_session->press(XK_I);
    runUntil([&] { return rawText().starts_with("I"); }, Millis(10000));
    m_session->hold(XK_Shift_L, false);
    m_session->type("t was a");
    const bool shown = runUntil(
        [&] {
            const auto& context = coordinator().latestContext();
            return context && context->leftText == "It was a" &&
                   coordinator().overlay().currentSuggestion() == kContinuation;
        },
        Millis(30000));
    const auto& context = coordinator().latestContext();
    ASSERT_TRUE(shown) << "no ghost: veln read \"" << (context ? context->leftText : "<nothing>") << "\", "
                       << app.name << " has \"" << rawText() << "\", the suggestion is \""
                       << coordinator().overlay().currentSuggestion()
                       << "\" (is \"Veln\" the shell's input source? the session: " << m_session->folder() << ")";
    // The shell handed the ghost on to the application as its preedit...
    EXPECT_TRUE(runUntil(
        [&] {
            const auto handed = preedits();
            return !handed.empty() && handed.back() == kContinuation;
        },
        Millis(10000)))
        << app.name << " was never handed the ghost as its preedit";
    // ...which it draws at the caret: more text on the screen than the typed words.
    if (app.ghostCountsAsDarkPixels) {
        int dark = 0;
        runUntil([&] { return (dark = m_session->darkPixels()) > darkBefore + 400; }, Millis(10000));
        EXPECT_GT(dark, darkBefore + 400) << "no ghost drawn in " << app.name;
    }
    m_session->saveScreenshot(std::string(VELN_SCREENSHOTS) + "/gnome-" + app.name + "-ghost.png");
    EXPECT_EQ(rawText(), app.fieldHoldsThePreedit ? std::string("It was a") + kContinuation : "It was a")
        << "the ghost is preedit, never the field's text";

    m_session->press(XK_Tab);
    EXPECT_EQ(committedTextBecomes("It was a great "), "It was a great ") << "Tab takes one word, without a tab";
    // A key typed after it lands after the word: nothing was inserted twice meanwhile.
    m_session->type("x");
    EXPECT_EQ(committedTextBecomes("It was a great x"), "It was a great x");

    // Return while the ghost shows is the line break, and ends the ghost's line; a note typed at a
    // person's pace lands exactly.
    const std::string line = "It was a great x and";
    m_session->type(" and");
    ASSERT_TRUE(runUntil([&] {
        return coordinator().overlay().paintedLeftText() == line && !coordinator().overlay().currentSuggestion().empty();
    }, Millis(20000))) << "no ghost for \"" << line << "\"";
    // The shell tells the application the modifiers held when the engine answers a key, and on a
    // busy machine an answer can come after the next key went down: a capital's Shift goes down
    // once the keys before it are in and up once its letter is, as a person holds it until it shows.
    auto typeKey = [this, typed = std::make_shared<std::string>(line)](char c) {
        if (!std::isupper(static_cast<unsigned char>(c))) {
            m_session->type(std::string(1, c));
            *typed += c;
            return;
        }
        runUntil([&] { return committedText() == *typed; }, Millis(10000));
        m_session->hold(XK_Shift_L, true);
        m_session->press(XK_a + (c - 'A'));
        *typed += c;
        runUntil([&] { return committedText() == *typed; }, Millis(10000));
        m_session->hold(XK_Shift_L, false);
    };
    LineBreakRoad road{coordinator(), typeKey,
                       [this](const std::function<bool()>& done, std::chrono::milliseconds timeout) {
                           return runUntil(done, std::chrono::duration_cast<Millis>(timeout));
                       },
                       [this] { return committedText(); }};
    ASSERT_TRUE(road.returnEndsTheGhost(line));
    EXPECT_TRUE(road.typedAtAPersonsPaceLands(line + "\n", kNoteWithReturns));

    // The brief the model read names the application written in, not the shell around it. A
    // browser's page line, once it has been read, comes before the activity.
    const auto& requests = PredictionLog::shared().records();
    ASSERT_FALSE(requests.empty());
    const std::string& brief = requests.back().brief;
    EXPECT_TRUE(brief.starts_with(app.activity) || brief.find(". " + std::string(app.activity)) != std::string::npos)
        << brief;
    EXPECT_EQ(brief.find("gnome-shell"), std::string::npos) << brief;
}

INSTANTIATE_TEST_SUITE_P(Applications, GnomeShellGhostTest,
                         ::testing::Values(Application{"gedit", false, "writing in gedit"},
                                           Application{"gnome-text-editor", false, "writing in gnome-text-editor",
                                                       false, true},
                                           Application{"firefox-esr", true, "browsing the web in Firefox"}),
                         [](const ::testing::TestParamInfo<Application>& row) {
                             const std::string name = row.param.name;
                             if (name == "gedit")
                                 return std::string("Gedit");
                             return name == "gnome-text-editor" ? std::string("GnomeTextEditor") : std::string("FirefoxEsr");
                         });

} // namespace
} // namespace veln::test
