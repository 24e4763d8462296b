#include "platform/web/DesktopPage.h"

#include "base/DebugLog.h"
#include "base/HtmlText.h"
#include "base/Json.h"
#include "platform/Platform.h"
#include "platform/SystemInfo.h"
#include "platform/sim/SimApplication.h"
#include "platform/sim/SimEventSystem.h"
#include "platform/sim/SimHostedTextField.h"
#include "platform/sim/SimOverlayPanel.h"
#include "platform/sim/SimpleFontMetrics.h"
#include "platform/web/BrowserKeys.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace veln::web {

namespace {

using nlohmann::json;

// The menu bar covers the top of the screen; windows never go under it.
constexpr double kMenuBarHeight = sim::SimWindowSystem::menuBarHeight;
constexpr double kTitleBarHeight = sim::SimWindowSystem::titleBarHeight;
// What the page cannot be told about (a menu rebuilt, a window retitled) it learns this often.
constexpr Millis kPollInterval{250};
constexpr Millis kDrainInterval{2};

json rect(double x, double y, double w, double h)
{
    auto round = [](double v) { return std::round(v * 100) / 100; };
    return json::array({round(x), round(y), round(w), round(h)});
}

// A menu item's key equivalent as this system writes it: with the Command symbol ("⌘Q"), or with
// Control, which takes menu shortcuts on Linux ("Ctrl+Q"). Empty without one.
std::string keyEquivalentLabel(const std::string& key)
{
    if (key.empty())
        return {};
    std::string shown = key;
    std::transform(shown.begin(), shown.end(), shown.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const auto& info = Platform::current().systemInfo;
    const bool names = info && info->keyNotation() == SystemInfo::KeyNotation::names;
    return (names ? "Ctrl+" : "\u2318") + shown;
}

bool isViewEventType(const std::string& name)
{
    return name == "click" || name == "toggle" || name == "select" || name == "input" || name == "key" || name == "flags";
}

ViewEvent::Type typeOf(const std::string& name)
{
    if (name == "toggle")
        return ViewEvent::Type::toggle;
    if (name == "select")
        return ViewEvent::Type::select;
    if (name == "input")
        return ViewEvent::Type::input;
    if (name == "key")
        return ViewEvent::Type::key;
    if (name == "flags")
        return ViewEvent::Type::flags;
    return ViewEvent::Type::click;
}

BrowserKeys::Modifiers modifiersOf(const json& event)
{
    BrowserKeys::Modifiers m;
    const std::string mods = Json::stringAt(event, "mods");
    m.shift = mods.find('s') != std::string::npos;
    m.control = mods.find('c') != std::string::npos;
    m.option = mods.find('a') != std::string::npos;
    m.command = mods.find('m') != std::string::npos;
    m.capsLock = mods.find('l') != std::string::npos;
    return m;
}

} // namespace

DesktopPage::DesktopPage(Parts parts, std::shared_ptr<StandInEditor> editor, SendAll sendAll, SendTo sendTo)
    : m_parts(std::move(parts))
    , m_editor(std::move(editor))
    , m_sendAll(std::move(sendAll))
    , m_sendTo(std::move(sendTo))
{
    auto changed = m_alive.guard([this] { scheduleFlush(); });
    m_subscriptions.push_back(m_parts.desktop->onChange(changed));
    m_subscriptions.push_back(m_parts.windows->onChange(changed));
    m_pollTimer = MainLoop::main().startTimer(kPollInterval, changed, TimerRepeat::repeating);
    track();
}

std::string DesktopPage::windowId(const std::shared_ptr<Window>& window)
{
    auto it = m_tracked.find(window.get());
    return it == m_tracked.end() ? std::string() : it->second.id;
}

void DesktopPage::track()
{
    // Forget windows that are gone; start following new ones.
    std::erase_if(m_tracked, [](const auto& entry) { return entry.second.window.expired(); });
    for (const auto& window : m_parts.windows->visibleWindows()) {
        auto [it, added] = m_tracked.try_emplace(window.get());
        Tracked& t = it->second;
        if (added) {
            t.id = "w" + std::to_string(m_nextWindow++);
            t.window = window;
            if (const auto& view = window->contentView()) {
                const std::string id = t.id;
                t.updates = view->onUpdate(m_alive.guard([this, id](const ViewUpdate& update) {
                    if (Tracked* w = tracked(id)) {
                        if (update.whole)
                            w->sendWhole = true;
                        else
                            w->pending.insert(w->pending.end(), update.patches.begin(), update.patches.end());
                    }
                    scheduleFlush();
                }));
            }
        }
    }
    // A window that left the screen is drawn afresh when it comes back.
    for (auto& [raw, t] : m_tracked) {
        auto window = t.window.lock();
        if (window && !window->isVisible()) {
            t.onPage = false;
            t.sendWhole = true;
            t.pending.clear();
        }
    }
    // A window of this application made key comes in front of the editor.
    const auto front = m_parts.windows->frontWindow();
    const Window* key = front && front->isKey() ? front.get() : nullptr;
    if (key && key != m_lastKeyWindow)
        m_editorFront = false;
    m_lastKeyWindow = key;
}

DesktopPage::Tracked* DesktopPage::tracked(const std::string& id)
{
    for (auto& [raw, t] : m_tracked) {
        if (t.id == id)
            return &t;
    }
    return nullptr;
}

std::shared_ptr<Window> DesktopPage::windowById(const std::string& id)
{
    Tracked* t = tracked(id);
    return t ? t->window.lock() : nullptr;
}

std::string DesktopPage::windowHtml(const Window& window)
{
    const auto& view = window.contentView();
    std::string html = view ? view->html() : std::string();
    if (html.empty()) {
        // A window whose content is not built yet still shows what it is.
        const std::string name = view ? view->viewName() : std::string("Window");
        html = "<div class=\"placeholder\"><div class=\"ph-name\">" + HtmlText::escape(name) +
               "</div><div class=\"ph-note\">This window's content is not built yet.</div></div>";
    }
    return html;
}

json DesktopPage::desk()
{
    track();
    const Rect screen = m_parts.windows->screenFrame();
    const double H = screen.size.height;
    json d;
    d["screen"] = {{"w", screen.size.width}, {"h", H}};
    // The alert sounds so far: the page sounds each new one.
    if (auto application = std::dynamic_pointer_cast<sim::SimApplication>(m_parts.application))
        d["beeps"] = application->beepCount();

    // Menu bar: the front application's name and the status items.
    d["app"] = m_editorFront && m_parts.desktop->frontmostPid() == m_editor->pid() ? StandInEditor::name : "Veln";
    json items = json::array();
    const auto& statusItems = m_parts.statusBar->items();
    for (std::size_t i = 0; i < statusItems.size(); ++i) {
        const auto& item = statusItems[i];
        if (!item->isVisible())
            continue;
        json entry = {{"i", i}};
        if (const StatusButton* button = item->button()) {
            entry["title"] = button->title;
            entry["tip"] = button->toolTip;
            entry["dim"] = button->appearsDisabled;
            if (button->image)
                entry["image"] = button->image->source;
        }
        json menu = json::array();
        for (const MenuItem& m : item->menu()) {
            if (m.kind == MenuItem::Kind::separator)
                menu.push_back({{"sep", true}});
            else
                menu.push_back({{"t", m.title},
                                {"k", keyEquivalentLabel(m.keyEquivalent)},
                                {"key", m.keyEquivalent},
                                {"on", m.enabled}});
        }
        entry["menu"] = std::move(menu);
        items.push_back(std::move(entry));
    }
    d["status"] = std::move(items);

    // The application's windows, front first.
    json windows = json::array();
    for (const auto& window : m_parts.windows->visibleWindows()) {
        const Rect f = window->frame();
        const bool fullSize = window->styleMask().has(WindowStyle::fullSizeContentView);
        const bool titled = window->styleMask().has(WindowStyle::titled);
        const double bar = titled && !fullSize ? kTitleBarHeight : 0;
        const double top = std::max(kMenuBarHeight, H - (f.origin.y + f.size.height) - bar);
        const auto& view = window->contentView();
        windows.push_back({{"id", windowId(window)},
                           {"title", window->titleHidden() ? std::string() : window->title()},
                           {"frame", rect(f.origin.x, top, f.size.width, f.size.height + bar)},
                           {"bar", titled ? kTitleBarHeight : 0},
                           {"inset", bar},
                           {"key", window->isKey()},
                           {"closable", window->styleMask().has(WindowStyle::closable)},
                           {"clear", window->titlebarAppearsTransparent()},
                           {"view", view ? view->viewName() : std::string()}});
    }
    d["windows"] = std::move(windows);

    // The stand-in editor (a window of another application).
    const auto& ew = m_editor->window();
    const auto& field = m_editor->field();
    const Rect wf = ew->frame.value_or(Rect());
    const Rect ff = field->frame.value_or(Rect());
    const AXRange sel = m_parts.desktop->selection(field);
    d["editor"] = {{"title", std::string(StandInEditor::name) + " — " + m_editor->title()},
                   {"frame", rect(wf.origin.x, wf.origin.y, wf.size.width, wf.size.height)},
                   {"field", rect(ff.origin.x - wf.origin.x, ff.origin.y - wf.origin.y, ff.size.width, ff.size.height)},
                   {"text", m_parts.desktop->fieldText(field)},
                   {"start", sel.location},
                   {"end", sel.location + sel.length},
                   {"fontSize", field->fontSize},
                   {"lineHeight", sim::SimpleFontMetrics::lineHeight(field->fontSize)},
                   {"front", m_editorFront},
                   {"active", m_editor->isActive()}};

    // Text fields of the program's own windows: what they hold, where the selection is, whether
    // the keyboard is theirs.
    json fields = json::array();
    for (const auto& own : m_parts.windows->textFields()) {
        const AXRange range = own->selection();
        fields.push_back({{"id", own->id()},
                          {"text", own->text()},
                          {"start", range.location},
                          {"end", range.location + range.length},
                          {"focused", own->isFocused()}});
    }
    d["fields"] = std::move(fields);

    // Overlay panels on screen, where their frames put them.
    json overlays = json::array();
    int index = 0;
    for (const auto& panel : m_parts.windows->overlayPanels()) {
        ++index;
        if (!panel->isVisible() || !panel->layout())
            continue;
        const OverlayLayout& l = *panel->layout();
        const Rect f = panel->frame();
        const double ph = f.size.height;
        overlays.push_back({{"id", index},
                            {"frame", rect(f.origin.x, H - (f.origin.y + f.size.height), f.size.width, f.size.height)},
                            {"text", l.text},
                            {"fontSize", l.fontSize},
                            {"look", l.look == OverlayLook::pill ? "pill" : "inline"},
                            {"label", rect(l.labelFrame.origin.x, ph - (l.labelFrame.origin.y + l.labelFrame.size.height),
                                           l.labelFrame.size.width, l.labelFrame.size.height)},
                            {"icon", rect(l.iconFrame.origin.x, ph - (l.iconFrame.origin.y + l.iconFrame.size.height),
                                          l.iconFrame.size.width, l.iconFrame.size.height)},
                            {"iconRadius", l.iconCornerRadius},
                            {"radius", l.cornerRadius}});
    }
    d["overlays"] = std::move(overlays);

    // The latest notices, as the desktop's banners show them (the page hides each after a while).
    json notices = json::array();
    if (m_parts.notifications) {
        const auto& delivered = m_parts.notifications->delivered();
        const std::size_t from = delivered.size() > maxBanners ? delivered.size() - maxBanners : 0;
        for (std::size_t i = from; i < delivered.size(); ++i)
            notices.push_back({{"id", delivered[i].identifier}, {"title", delivered[i].title}, {"body", delivered[i].body}});
    }
    d["notices"] = std::move(notices);
    return d;
}

json DesktopPage::viewsJson(bool whole)
{
    json views = json::array();
    for (const auto& window : m_parts.windows->visibleWindows()) {
        auto it = m_tracked.find(window.get());
        if (it == m_tracked.end())
            continue;
        Tracked& t = it->second;
        const auto& view = window->contentView();
        const std::uint64_t version = view ? view->version() : 0;
        if (whole || t.sendWhole || !t.onPage) {
            views.push_back({{"id", t.id}, {"v", version}, {"html", windowHtml(*window)}});
        } else if (!t.pending.empty()) {
            json ops = json::array();
            for (const ViewPatch& p : t.pending) {
                const char* op = p.kind == ViewPatch::Kind::replace ? "replace"
                    : p.kind == ViewPatch::Kind::children           ? "children"
                    : p.kind == ViewPatch::Kind::attributes         ? "attributes"
                                                                    : "value";
                ops.push_back({{"op", op}, {"id", p.id}, {"html", p.html}});
            }
            views.push_back({{"id", t.id}, {"v", version}, {"ops", std::move(ops)}});
        }
        if (!whole) {
            t.pending.clear();
            t.sendWhole = false;
            t.onPage = true;
        }
    }
    return views;
}

std::int64_t DesktopPage::ack() const
{
    auto* events = dynamic_cast<sim::SimEventSystem*>(m_parts.events.get());
    if (m_keySeq > 0 && events && events->eventsInFlight() > 0)
        return m_ackBeforeKeys;
    return m_lastSeq;
}

void DesktopPage::connect(std::uint64_t stream)
{
    json message = {{"t", "full"}, {"ack", ack()}, {"session", m_session}, {"desk", desk()}, {"views", viewsJson(true)}};
    m_sendTo(stream, Json::dump(message));
}

void DesktopPage::scheduleFlush()
{
    if (m_flushPosted)
        return;
    m_flushPosted = true;
    MainLoop::main().post(m_alive.guard([this] { flush(); }));
}

void DesktopPage::flush()
{
    m_flushPosted = false;
    json message = {{"t", "delta"}};
    const std::string deskText = Json::dump(desk());
    bool any = false;
    if (deskText != m_lastDesk) {
        message["desk"] = json::parse(deskText);
        m_lastDesk = deskText;
        any = true;
    }
    json views = viewsJson(false);
    if (!views.empty()) {
        message["views"] = std::move(views);
        any = true;
    }
    const std::int64_t acked = ack();
    if (acked != m_lastAckSent)
        any = true;
    if (!any)
        return;
    message["ack"] = acked;
    message["session"] = m_session;
    m_lastAckSent = acked;
    m_sendAll(Json::dump(message));
}

void DesktopPage::applyEvents(const std::string& body)
{
    const auto parsed = Json::parse(body);
    if (!parsed || !parsed->is_object()) {
        logLine("Desktop page: dropped a post that is not a JSON object");
        return;
    }
    const std::string session = Json::stringAt(*parsed, "session");
    if (session != m_session) {
        // A new page: its numbering starts again.
        m_session = session;
        m_lastSeq = 0;
        m_keySeq = 0;
        m_ackBeforeKeys = 0;
    }
    const json* events = Json::find(*parsed, "evs");
    if (!events || !events->is_array())
        return;
    for (const json& event : *events) {
        const std::int64_t seq = Json::intAt(event, "seq");
        // A batch sent again after a lost answer has nothing new up to the last seq applied.
        if (seq <= m_lastSeq)
            continue;
        const std::int64_t before = m_lastSeq;
        m_lastSeq = seq;
        const std::string kind = Json::stringAt(event, "k");
        if (kind == "key" || kind == "text") {
            if (m_keySeq == 0)
                m_ackBeforeKeys = before;
            m_keySeq = seq;
        }
        apply(event);
    }
    auto* simEvents = dynamic_cast<sim::SimEventSystem*>(m_parts.events.get());
    if (simEvents && simEvents->eventsInFlight() > 0 && !m_drainTimer.isActive()) {
        // Keys are on their way through the taps: tell the page once they are all through.
        m_drainTimer = MainLoop::main().startTimer(kDrainInterval, m_alive.guard([this, simEvents] {
            if (simEvents->eventsInFlight() == 0) {
                m_keySeq = 0;
                m_drainTimer.cancel();
                scheduleFlush();
            }
        }), TimerRepeat::repeating);
    }
    scheduleFlush();
}

void DesktopPage::apply(const json& event)
{
    const std::string kind = Json::stringAt(event, "k");
    if (kind == "view") {
        auto window = windowById(Json::stringAt(event, "w"));
        if (!window || !window->contentView()) {
            logLine("Desktop page: dropped an action for a window that is gone");
            return;
        }
        if (!isViewEventType(Json::stringAt(event, "type")))
            return;
        ViewEvent e;
        e.type = typeOf(Json::stringAt(event, "type"));
        e.id = Json::stringAt(event, "id");
        e.value = Json::stringAt(event, "value");
        if (e.type == ViewEvent::Type::key || e.type == ViewEvent::Type::flags) {
            const auto code = BrowserKeys::keyCode(Json::stringAt(event, "code"));
            if (e.type == ViewEvent::Type::key && !code)
                return;
            e.keyCode = code.value_or(0);
            e.flags = BrowserKeys::flags(modifiersOf(event), code);
        }
        window->contentView()->dispatch(e);
        return;
    }
    if (kind == "menu") {
        const auto index = static_cast<std::size_t>(Json::intAt(event, "item", -1));
        const auto& items = m_parts.statusBar->items();
        if (index < items.size())
            items[index]->choose(Json::stringAt(event, "title"));
        return;
    }
    if (kind == "close" || kind == "raise") {
        auto window = windowById(Json::stringAt(event, "w"));
        if (!window || !window->isVisible())
            return;
        if (kind == "close") {
            if (window->styleMask().has(WindowStyle::closable))
                window->close();
        } else {
            m_parts.application->activate(true);
            window->makeKeyAndOrderFront();
            m_editorFront = false;
        }
        return;
    }
    if (kind == "move") {
        move(Json::stringAt(event, "w"), Json::doubleAt(event, "x"), Json::doubleAt(event, "y"));
        return;
    }
    if (const std::string id = Json::stringAt(event, "field"); !id.empty()) {
        applyFieldEvent(kind, id, event);
        return;
    }
    if (kind == "focus") {
        m_editor->activate();
        m_editorFront = true;
        return;
    }
    if (kind == "caret") {
        // Clamped here, not by the field, so that a start before the text keeps the page's end.
        const std::int64_t start = std::max<std::int64_t>(0, Json::intAt(event, "start"));
        const std::int64_t end = std::max(start, Json::intAt(event, "end", start));
        m_parts.desktop->select(m_editor->field(), AXRange{start, end - start});
        return;
    }
    if (kind == "key" || kind == "text") {
        // Keys reach the focused application: the editor comes forward first, as a click on it would.
        if (!m_editor->isActive())
            m_editor->activate();
        m_editorFront = true;
        if (kind == "text")
            m_parts.desktop->typeText(Json::stringAt(event, "text"));
        else
            applyEditorKey(event);
        return;
    }
    logLine("Desktop page: dropped an event of unknown kind \"" + kind + "\"");
}

void DesktopPage::move(const std::string& id, double left, double top)
{
    const double H = m_parts.windows->screenFrame().size.height;
    top = std::max(kMenuBarHeight, top);
    if (id == "editor") {
        // The editor's window and its field move together (top-left origin, as they are kept).
        const auto& window = m_editor->window();
        const auto& field = m_editor->field();
        const Rect wf = window->frame.value_or(Rect());
        const double dx = left - wf.origin.x;
        const double dy = top - wf.origin.y;
        window->frame = Rect(left, top, wf.size.width, wf.size.height);
        if (field->frame)
            field->frame = Rect(field->frame->origin.x + dx, field->frame->origin.y + dy, field->frame->size.width,
                                field->frame->size.height);
        m_parts.desktop->notify(window, "AXWindowMoved");
        return;
    }
    auto window = windowById(id);
    if (!window || !window->isVisible())
        return;
    // The page's top-left is the title bar's; the frame is the content's, bottom-left origin.
    const Rect f = window->frame();
    const bool fullSize = window->styleMask().has(WindowStyle::fullSizeContentView);
    const double bar = window->styleMask().has(WindowStyle::titled) && !fullSize ? kTitleBarHeight : 0;
    window->setFrameOrigin({left, H - top - bar - f.size.height});
    scheduleFlush();
}

void DesktopPage::applyFieldEvent(const std::string& kind, const std::string& id, const json& event)
{
    auto field = m_parts.windows->textField(id);
    if (!field) {
        logLine("Desktop page: dropped an event for a text field that is gone");
        return;
    }
    // The keyboard now belongs to the program's window, not to the editor of the other application.
    m_editorFront = false;
    if (kind == "focus") {
        // Where the page drew the field in its window's content: the ghost is painted from it.
        if (const json* r = Json::find(event, "rect"); r && r->is_array() && r->size() == 4 && (*r)[0].is_number()
            && (*r)[1].is_number() && (*r)[2].is_number() && (*r)[3].is_number())
            field->setFrameInContent(Rect((*r)[0].get<double>(), (*r)[1].get<double>(), (*r)[2].get<double>(),
                                          (*r)[3].get<double>()));
        field->focus();
    } else if (kind == "caret") {
        const std::int64_t start = std::max<std::int64_t>(0, Json::intAt(event, "start"));
        const std::int64_t end = std::max(start, Json::intAt(event, "end", start));
        field->select(AXRange{start, end - start});
    } else if (kind == "text") {
        field->typeText(Json::stringAt(event, "text"));
    } else if (kind == "key") {
        applyKey(event, [&](std::string_view text) { field->typeText(text); },
                 [&](std::int64_t code, std::uint64_t flags) { field->pressKey(code, flags); });
    }
}

void DesktopPage::applyEditorKey(const json& event)
{
    applyKey(event, [this](std::string_view text) { m_parts.desktop->typeText(text); },
             [this](std::int64_t code, std::uint64_t flags) { m_parts.desktop->pressKey(code, flags); });
}

void DesktopPage::applyKey(const json& event, const std::function<void(std::string_view)>& type,
                           const std::function<void(std::int64_t, std::uint64_t)>& press)
{
    const BrowserKeys::Modifiers mods = modifiersOf(event);
    const std::string text = Json::stringAt(event, "text");
    const bool shortcut = mods.control || mods.command || mods.option;
    if (!text.empty() && !shortcut) {
        // A character: the desktop picks its key and Shift as the US layout has them.
        type(text);
        return;
    }
    const auto code = BrowserKeys::keyCode(Json::stringAt(event, "code"));
    if (!code)
        return;
    BrowserKeys::Modifiers held = mods;
    held.capsLock = false;
    press(*code, BrowserKeys::flags(held));
}

} // namespace veln::web
