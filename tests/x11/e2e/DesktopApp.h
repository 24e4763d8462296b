// The whole application on the real desktop of the tests' headless X11 session: the launch `veln`
// makes (application delegate, launch services, coordinator, stores in a private data folder) on
// the Linux facilities with the session's accessibility bus, key stream and overlay panels, over
// the GTK test editor. Keys are typed the way a user types them: with XTest, on a display
// connection of the test's own. The main loop runs on the real clock; every wait is bounded.
// One per test, made and used on the test's thread (which is the application's main thread).
#pragma once

#include "base/Clock.h"
#include "base/Environment.h"
#include "base/MainLoop.h"
#include "platform/Geometry.h"
#include "platform/OverlayPanel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct _XDisplay;

namespace veln {
class AppCoordinator;
class AppDelegate;
class Platform;
class StandardLaunchServices;
} // namespace veln

namespace veln::test {

class HeadlessDesktop;

// What `DesktopApp::typeUntilGhost` takes for the model's ghost, besides a new present of a visible
// overlay: the coordinator holds the continuation as its suggestion, the overlay's text is exactly
// it (a pill adds the Tab sign).
struct GhostShown {
    bool suggestion = true;
    bool overlayText = true;
};

class DesktopApp {
public:
    // What the deterministic test model continues every prompt with.
    static constexpr const char* kContinuation = " great meeting next week!";

    struct Options {
        // The deterministic test model stands in for the tier's model; without it no model is
        // found and only the instant layer paints.
        bool deterministicModel = true;
        // Adds facilities in front of the desktop's own (an input method): called with the real
        // desktop in place, before the application starts; false stops the launch.
        std::function<bool(Platform&)> addFacilities = {};
    };

    // What the overlay panels were last asked to show, as the application asked.
    struct Overlay {
        std::string text;          // the laid-out text (empty before the first present)
        Rect frame;                // screen frame, bottom-left origin
        bool visible = false;
        unsigned long window = 0;  // the X window of the panel that last presented
        int presents = 0;          // how many presents so far, over every panel
        int hides = 0;             // how many times a panel was ordered out
        std::chrono::steady_clock::time_point lastPresent{};  // when the last present returned
        std::chrono::steady_clock::duration lastPresentTook{}; // how long the panel took for it
    };

    // Where the server shows a window, from the screen's top left, as another client sees it.
    struct OnScreen {
        int x = 0, y = 0, width = 0, height = 0;
        bool viewable = false;
        bool overrideRedirect = false;
    };

    // Launched and with its key tap made (and its model ready when one is asked for); null with the
    // reason in `failure` otherwise. The editor's text view is focused and emptied first.
    static std::unique_ptr<DesktopApp> launch(Options options, std::string& failure);
    ~DesktopApp();
    DesktopApp(const DesktopApp&) = delete;
    DesktopApp& operator=(const DesktopApp&) = delete;

    HeadlessDesktop& session() { return *m_session; }
    // Where the application keeps its settings, logs and learned state.
    const std::string& dataFolder() const { return m_dataFolder; }
    AppCoordinator& coordinator();
    MainLoop& loop() { return m_loop; }
    // Whether the session's key tap can hold Tab, Right arrow and Esc back from the application
    // (a tap that only listens leaves every key to it).
    bool holdsKeys() const { return m_holdsKeys; }
    // Until the key tap holds the keys the ghost on screen asked it to (a person sees the ghost
    // before pressing one of its keys; on a busy machine the tap may still be taking hold of them);
    // false after a few seconds.
    bool keysHeld();

    // Types `text` (printable ASCII, a line feed being Return) key by key, shifted where the
    // keyboard needs it.
    void type(std::string_view text);
    // One press and release of the key with this X key symbol.
    void press(unsigned long keySym);
    // The same while the key `modifierSym` (Control_L, Shift_L) is held.
    void pressWith(unsigned long modifierSym, unsigned long keySym);

    // Runs the application until `done` holds; false after `timeout`.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    const Overlay& overlay() const;
    // How many key-downs the application's key tap has seen, and when it saw the last.
    int tapKeyDowns() const;
    std::chrono::steady_clock::time_point lastTapKeyDown() const;
    // How many readings of the focused field the application has made, and when it made the last.
    int readings() const { return m_readings; }
    std::chrono::steady_clock::time_point lastReading() const { return m_lastReading; }
    std::optional<OnScreen> onScreen(unsigned long window);
    int screenHeight() const;

    // The focused element's value and caret read through the accessibility bus, as the
    // application reads them.
    std::optional<std::string> focusedText();
    std::optional<std::int64_t> focusedCaret();
    // Bounds (from the screen's top left) of the character range in the focused element.
    std::optional<Rect> focusedBounds(std::int64_t location, std::int64_t length);

    // The whole screen as a PNG file; false when it could not be read or written.
    bool saveScreenshot(const std::string& path);

    // Types `typed` (a line break presses Return) and runs the application until it has read
    // `expectedLeft` before the caret and shows the model's ghost. `readWithin`: how long after the
    // last key sent the application had read all of it (an hour when it never did).
    ::testing::AssertionResult typeUntilGhost(const std::string& typed, const std::string& expectedLeft,
                                              GhostShown shown = {}, std::chrono::milliseconds* readWithin = nullptr);
    // The focused text once it reads `expected` through the accessibility bus, or what it reads
    // after the time-out.
    std::string focusedTextBecomes(const std::string& expected,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Writes what the application logged to the error output, for a case that failed.
    static void printLog();

private:
    DesktopApp();
    bool start(Options options, std::string& failure);

    class Recorder;
    class CountedEvents;

    HeadlessDesktop* m_session = nullptr;
    std::string m_dataFolder;
    std::optional<Environment::Override> m_environment;
    MainLoop m_loop;
    MainLoop* m_previousLoop = nullptr;
    std::shared_ptr<Platform> m_platform;
    std::shared_ptr<Recorder> m_recorder;
    std::shared_ptr<CountedEvents> m_events;
    std::shared_ptr<StandardLaunchServices> m_services;
    std::shared_ptr<AppDelegate> m_delegate;
    bool m_holdsKeys = false;
    int m_readings = 0;
    std::chrono::steady_clock::time_point m_lastReading{};
    _XDisplay* m_user = nullptr; // the typing user's own connection
};

} // namespace veln::test
