// What the page shows of the simulated desktop, and what the page's events do to it. It watches
// the desktop (menu bar and status items, the application's windows and their views, the stand-in
// editor, the overlay panels), sends the page one message per turn of the main loop with what
// changed since the last one (and a whole snapshot to a stream that connects), and applies the
// page's events in order: menu choices, window raising and closing, view actions through the
// views' own dispatch, and editor keys through the desktop's event stream, so the event tap sees
// each key first. Main thread.
#pragma once

#include "base/AliveToken.h"
#include "base/MainLoop.h"
#include "base/Published.h"
#include "platform/Application.h"
#include "platform/EventSystem.h"
#include "platform/View.h"
#include "platform/Window.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimNotificationCenter.h"
#include "platform/sim/SimStatusBar.h"
#include "platform/sim/SimWindowSystem.h"
#include "platform/web/StandInEditor.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace veln::web {

class DesktopPage {
public:
    struct Parts {
        std::shared_ptr<sim::Desktop> desktop;
        std::shared_ptr<sim::SimWindowSystem> windows;
        std::shared_ptr<sim::SimStatusBar> statusBar;
        std::shared_ptr<Application> application;
        std::shared_ptr<EventSystem> events;
        // The notices delivered so far, shown as banners; none without it.
        std::shared_ptr<sim::SimNotificationCenter> notifications;
    };
    // Banners of this many of the latest notices at most.
    static constexpr std::size_t maxBanners = 3;
    using SendAll = std::function<void(const std::string& message)>;
    using SendTo = std::function<void(std::uint64_t stream, const std::string& message)>;

    DesktopPage(Parts parts, std::shared_ptr<StandInEditor> editor, SendAll sendAll, SendTo sendTo);
    DesktopPage(const DesktopPage&) = delete;
    DesktopPage& operator=(const DesktopPage&) = delete;

    // A stream connected: it gets the whole desktop.
    void connect(std::uint64_t stream);
    // A post of the page: {"session", "evs": [{"seq", "k", …}]}; malformed input is dropped.
    void applyEvents(const std::string& body);

    // The desktop as the page draws it (windows, menu bar, editor, overlays), without the views'
    // HTML.
    nlohmann::json desk();
    // The seq of the last event applied whose effects are visible (held while keys are in flight).
    std::int64_t ack() const;
    const std::shared_ptr<StandInEditor>& editor() const { return m_editor; }
    // The page's id of a window on screen ("w1"), or empty.
    std::string windowId(const std::shared_ptr<Window>& window);

private:
    struct Tracked {
        std::string id;
        std::weak_ptr<Window> window;
        Subscription updates;
        std::vector<ViewPatch> pending;
        bool sendWhole = true;
        bool onPage = false;
    };

    void apply(const nlohmann::json& event);
    void applyEditorKey(const nlohmann::json& event);
    // Focus, caret and keys for a text field of one of the program's windows.
    void applyFieldEvent(const std::string& kind, const std::string& id, const nlohmann::json& event);
    static void applyKey(const nlohmann::json& event, const std::function<void(std::string_view)>& type,
                         const std::function<void(std::int64_t, std::uint64_t)>& press);
    // Moves a window (or the editor's) so that its top-left corner on the page is at left, top.
    void move(const std::string& id, double left, double top);
    void track();
    Tracked* tracked(const std::string& id);
    std::shared_ptr<Window> windowById(const std::string& id);
    nlohmann::json viewsJson(bool whole);
    static std::string windowHtml(const Window& window);
    void scheduleFlush();
    void flush();

    Parts m_parts;
    std::shared_ptr<StandInEditor> m_editor;
    SendAll m_sendAll;
    SendTo m_sendTo;
    std::vector<Subscription> m_subscriptions;
    std::map<const Window*, Tracked> m_tracked;
    int m_nextWindow = 1;
    std::string m_session;
    std::int64_t m_lastSeq = 0;
    // Editor keys posted but not yet through the event stream: the ack waits for them.
    std::int64_t m_keySeq = 0;
    std::int64_t m_ackBeforeKeys = 0;
    bool m_editorFront = true;
    const Window* m_lastKeyWindow = nullptr;
    std::string m_lastDesk;
    std::int64_t m_lastAckSent = -1;
    bool m_flushPosted = false;
    Timer m_drainTimer;
    Timer m_pollTimer;
    // Last: posted flushes and late view updates do nothing once the page is gone.
    AliveToken m_alive;
};

} // namespace veln::web
