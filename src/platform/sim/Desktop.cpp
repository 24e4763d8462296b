#include "platform/sim/Desktop.h"

#include "base/MainLoop.h"
#include "platform/sim/MemoryPasteboard.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimEventSystem.h"
#include "platform/sim/SimScreenCapture.h"
#include "platform/sim/SimText.h"
#include "platform/sim/SimpleFontMetrics.h"

#include <algorithm>
#include <unicode/utf16.h>

namespace veln::sim {

namespace {

struct KeyStroke {
    std::int64_t code;
    bool shift;
};

// US layout: which key (and whether Shift) types an ASCII character.
std::optional<KeyStroke> usKey(char16_t c)
{
    static const char16_t* lower = u"asdfhgzxcv\0bqweryt123465=97-80]ou[ip\0lj'k;\\,/nm.";
    static const char16_t* upper = u"ASDFHGZXCV\0BQWERYT!@#$^%+(&_*)}OU{IP\0LJ\"K:|<?NM>";
    if (c == u' ')
        return KeyStroke{KeyCode::space, false};
    if (c == u'`')
        return KeyStroke{50, false};
    if (c == u'~')
        return KeyStroke{50, true};
    if (c == u'\n')
        return KeyStroke{KeyCode::returnKey, false};
    if (c == u'\t')
        return KeyStroke{KeyCode::tab, false};
    for (std::int64_t i = 0; i < 48; ++i) {
        if (lower[i] != 0 && lower[i] == c)
            return KeyStroke{i, false};
        if (upper[i] != 0 && upper[i] == c)
            return KeyStroke{i, true};
    }
    return std::nullopt;
}

std::u16string unicodeFor(std::int64_t keyCode, std::uint64_t flags)
{
    switch (keyCode) {
    case KeyCode::tab:
        return u"\t";
    case KeyCode::returnKey:
        return u"\r";
    case KeyCode::escape:
        return u"\x1b";
    case KeyCode::deleteBackward:
        return u"\x7f";
    case KeyCode::space:
        return u" ";
    case KeyCode::leftArrow:
        return u"\uF702";
    case KeyCode::rightArrow:
        return u"\uF703";
    default:
        break;
    }
    const bool shift = (flags & EventFlags::shift) != 0;
    for (char16_t c = 0x21; c < 0x7F; ++c) {
        auto key = usKey(c);
        if (key && key->code == keyCode && key->shift == shift)
            return std::u16string(1, c);
    }
    return {};
}

bool isArrow(std::int64_t keyCode) { return keyCode >= 123 && keyCode <= 126; }

} // namespace

std::shared_ptr<Desktop> Desktop::create()
{
    std::shared_ptr<Desktop> desktop(new Desktop());
    desktop->init();
    return desktop;
}

Desktop::Desktop()
{
    m_screens = {Screen{Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 875)}};
}

Desktop::~Desktop() = default;

void Desktop::init()
{
    std::weak_ptr<Desktop> weak = weak_from_this();
    m_accessibility = std::make_shared<SimAccessibility>(weak);
    m_events = SimEventSystem::create([weak](const KeyEvent& event) {
        if (auto self = weak.lock())
            self->deliverKey(event);
    });
    m_pasteboard = std::make_shared<MemoryPasteboard>();
    m_fonts = std::make_shared<SimpleFontMetrics>();
    m_screenCapture = std::make_shared<SimScreenCapture>(weak);
    m_systemWide = std::make_shared<SimElement>();
    m_systemWide->kind = ElementKind::systemWide;
    m_systemWide->role = "AXSystemWide";
}

std::shared_ptr<Accessibility> Desktop::accessibility() const
{
    return m_accessibility;
}

Desktop::App* Desktop::findApp(std::int32_t pid)
{
    auto it = std::find_if(m_apps.begin(), m_apps.end(), [&](const App& a) { return a.info.pid == pid; });
    return it == m_apps.end() ? nullptr : &*it;
}

const Desktop::App* Desktop::findApp(std::int32_t pid) const
{
    auto it = std::find_if(m_apps.begin(), m_apps.end(), [&](const App& a) { return a.info.pid == pid; });
    return it == m_apps.end() ? nullptr : &*it;
}

std::int32_t Desktop::launchApp(std::string bundleID, std::string name, ActivationPolicy policy)
{
    App app;
    app.info.pid = m_nextPid++;
    if (!bundleID.empty())
        app.info.bundleIdentifier = std::move(bundleID);
    app.info.localizedName = name;
    app.info.activationPolicy = policy;
    app.element = std::make_shared<SimElement>();
    app.element->kind = ElementKind::application;
    app.element->pid = app.info.pid;
    app.element->role = "AXApplication";
    app.element->title = std::move(name);
    m_apps.push_back(std::move(app));
    return m_apps.back().info.pid;
}

void Desktop::quitApp(std::int32_t pid)
{
    auto it = std::find_if(m_apps.begin(), m_apps.end(), [&](const App& a) { return a.info.pid == pid; });
    if (it == m_apps.end())
        return;
    std::vector<std::shared_ptr<SimElement>> stack{it->element};
    while (!stack.empty()) {
        auto e = stack.back();
        stack.pop_back();
        e->alive = false;
        for (const auto& c : e->children)
            stack.push_back(c);
    }
    std::erase_if(m_windows, [&](const WindowEntry& w) { return w.info.ownerPid == pid; });
    m_apps.erase(it);
    if (m_frontmost == pid)
        m_frontmost.reset();
    changed();
}

void Desktop::activateApp(std::int32_t pid)
{
    const App* app = findApp(pid);
    if (!app)
        return;
    m_frontmost = pid;
    changed();
    auto* loop = MainLoop::installed();
    if (!loop)
        return;
    const RunningApplication info = app->info;
    for (const auto& handler : m_activationHandlers.list) {
        std::weak_ptr<std::function<void(const RunningApplication&)>> weak = handler;
        loop->post([weak, info] {
            if (auto h = weak.lock())
                (*h)(info);
        });
    }
}

void Desktop::switchSpace()
{
    auto* loop = MainLoop::installed();
    if (!loop)
        return;
    for (const auto& handler : m_spaceHandlers.list) {
        std::weak_ptr<std::function<void()>> weak = handler;
        loop->post([weak] {
            if (auto h = weak.lock())
                (*h)();
        });
    }
}

std::shared_ptr<SimElement> Desktop::appElement(std::int32_t pid) const
{
    const App* app = findApp(pid);
    return app ? app->element : nullptr;
}

std::shared_ptr<SimElement> Desktop::makeChild(const std::shared_ptr<SimElement>& parent, ElementKind kind,
                                               std::string role, std::optional<Rect> frame)
{
    auto e = std::make_shared<SimElement>();
    e->kind = kind;
    e->role = std::move(role);
    e->frame = frame;
    if (parent) {
        e->pid = parent->pid;
        e->parent = parent;
        e->latencySeconds = parent->latencySeconds;
        if (kind != ElementKind::webArea)
            e->web = parent->web;
        parent->children.push_back(e);
    }
    return e;
}

std::shared_ptr<SimElement> Desktop::addWindow(std::int32_t pid, std::string title, Rect quartzFrame)
{
    App* app = findApp(pid);
    if (!app)
        return nullptr;
    auto w = makeChild(app->element, ElementKind::window, "AXWindow", quartzFrame);
    w->subrole = "AXStandardWindow";
    w->title = title;
    app->windows.push_back(w);
    WindowInfo info;
    info.number = m_nextWindow++;
    info.ownerPid = pid;
    info.ownerName = app->info.localizedName;
    info.name = std::move(title);
    info.layer = 0;
    info.alpha = 1.0;
    info.bounds = quartzFrame;
    // New windows open in front.
    m_windows.insert(m_windows.begin(), WindowEntry{w, std::move(info)});
    return w;
}

std::shared_ptr<SimElement> Desktop::addElement(const std::shared_ptr<SimElement>& parent, std::string role,
                                                std::optional<Rect> quartzFrame)
{
    return makeChild(parent, ElementKind::control, std::move(role), quartzFrame);
}

std::shared_ptr<SimElement> Desktop::addTextField(const std::shared_ptr<SimElement>& parent, Rect quartzFrame,
                                                  std::string_view text, FieldOptions options)
{
    auto e = makeChild(parent, ElementKind::textField, options.role, quartzFrame);
    e->web.reset();
    e->subrole = options.subrole;
    e->multiline = options.multiline || options.role == "AXTextArea";
    e->fontSize = options.fontSize;
    e->text = SimText::fromUtf8(text);
    const auto n = static_cast<std::int64_t>(e->text.size());
    e->selection = AXRange{std::clamp<std::int64_t>(options.caret.value_or(n), 0, n), 0};
    return e;
}

std::shared_ptr<SimElement> Desktop::addWebArea(const std::shared_ptr<SimElement>& parent, Rect quartzFrame,
                                                std::string url, std::string_view text)
{
    auto e = makeChild(parent, ElementKind::webArea, "AXWebArea", quartzFrame);
    e->url = AXURL{std::move(url)};
    e->web = std::make_shared<WebDocument>();
    e->web->id = m_nextDocument++;
    e->web->text = SimText::fromUtf8(text);
    e->web->selection = AXRange{static_cast<std::int64_t>(e->web->text.size()), 0};
    e->web->textOrigin = Point{quartzFrame.minX() + 8, quartzFrame.minY() + 8};
    return e;
}

std::shared_ptr<SimElement> Desktop::addWebField(const std::shared_ptr<SimElement>& webArea, Rect quartzFrame)
{
    auto e = makeChild(webArea, ElementKind::control, "AXTextArea", quartzFrame);
    e->web = webArea ? webArea->web : nullptr;
    return e;
}

void Desktop::removeElement(const std::shared_ptr<SimElement>& element)
{
    if (!element)
        return;
    std::vector<std::shared_ptr<SimElement>> stack{element};
    while (!stack.empty()) {
        auto e = stack.back();
        stack.pop_back();
        e->alive = false;
        for (const auto& c : e->children)
            stack.push_back(c);
    }
    if (auto p = element->parent.lock())
        std::erase(p->children, element);
    std::erase_if(m_windows, [&](const WindowEntry& w) { return w.element.lock() == element; });
}

void Desktop::focus(const std::shared_ptr<SimElement>& element)
{
    if (!element)
        return;
    App* app = findApp(element->pid);
    if (!app)
        return;
    if (auto previous = app->element->focusedElement.lock())
        previous->focused = false;
    element->focused = true;
    app->element->focusedElement = element;
    notify(element, "AXFocusedUIElementChanged");
}

void Desktop::notify(const std::shared_ptr<SimElement>& element, const std::string& notification)
{
    m_accessibility->dispatch(element, notification);
    changed();
}

void Desktop::changed()
{
    // Copy: a handler may unsubscribe.
    auto handlers = m_changeHandlers.list;
    for (const auto& handler : handlers)
        (*handler)();
}

Subscription Desktop::onChange(std::function<void()> handler)
{
    auto slot = std::make_shared<std::function<void()>>(std::move(handler));
    m_changeHandlers.list.push_back(slot);
    std::weak_ptr<Desktop> weak = weak_from_this();
    std::weak_ptr<std::function<void()>> weakSlot = slot;
    return Subscription([weak, weakSlot] {
        if (auto self = weak.lock())
            std::erase_if(self->m_changeHandlers.list, [&](const auto& s) { return s == weakSlot.lock(); });
    });
}

namespace {
std::u16string& textOf(SimElement& e) { return e.web ? e.web->text : e.text; }
AXRange& selectionOf(SimElement& e) { return e.web ? e.web->selection : e.selection; }
} // namespace

std::string Desktop::fieldText(const std::shared_ptr<SimElement>& element) const
{
    return element ? SimText::toUtf8(textOf(*element)) : std::string();
}

std::int64_t Desktop::caret(const std::shared_ptr<SimElement>& element) const
{
    return element ? selectionOf(*element).location + selectionOf(*element).length : 0;
}

AXRange Desktop::selection(const std::shared_ptr<SimElement>& element) const
{
    return element ? selectionOf(*element) : AXRange{};
}

void Desktop::setFieldText(const std::shared_ptr<SimElement>& element, std::string_view text,
                           std::optional<std::int64_t> caret)
{
    if (!element)
        return;
    std::u16string& t = textOf(*element);
    t = SimText::fromUtf8(text);
    const auto n = static_cast<std::int64_t>(t.size());
    selectionOf(*element) = AXRange{std::clamp<std::int64_t>(caret.value_or(n), 0, n), 0};
    notify(element, "AXValueChanged");
}

void Desktop::select(const std::shared_ptr<SimElement>& element, AXRange range)
{
    if (!element)
        return;
    const auto n = static_cast<std::int64_t>(textOf(*element).size());
    const std::int64_t loc = std::clamp<std::int64_t>(range.location, 0, n);
    selectionOf(*element) = AXRange{loc, std::clamp<std::int64_t>(range.length, 0, n - loc)};
    notify(element, "AXSelectedTextChanged");
}

void Desktop::insertText(const std::shared_ptr<SimElement>& element, std::u16string_view text)
{
    if (!element)
        return;
    std::u16string& t = textOf(*element);
    AXRange& sel = selectionOf(*element);
    const auto n = static_cast<std::int64_t>(t.size());
    const std::int64_t loc = std::clamp<std::int64_t>(sel.location, 0, n);
    const std::int64_t len = std::clamp<std::int64_t>(sel.length, 0, n - loc);
    t.replace(static_cast<std::size_t>(loc), static_cast<std::size_t>(len), text);
    sel = AXRange{loc + static_cast<std::int64_t>(text.size()), 0};
    notify(element, "AXValueChanged");
}

std::shared_ptr<SimElement> Desktop::focusedElement() const
{
    if (!m_frontmost)
        return nullptr;
    const App* app = findApp(*m_frontmost);
    if (!app)
        return nullptr;
    auto f = app->element->focusedElement.lock();
    return f && f->alive ? f : nullptr;
}

void Desktop::deliverKey(const KeyEvent& event)
{
    if (event.type != EventType::keyDown)
        return;
    auto target = focusedElement();
    if (!target || !target->isTextual())
        return;
    std::u16string& text = textOf(*target);
    AXRange& sel = selectionOf(*target);
    const bool multiline = target->multiline || target->web;

    if (event.flags & EventFlags::command) {
        if (event.keyCode == KeyCode::v) {
            if (auto pasted = m_pasteboard->string(PasteboardType::string))
                insertText(target, SimText::fromUtf8(*pasted));
        } else if (event.keyCode == KeyCode::a) {
            select(target, AXRange{0, static_cast<std::int64_t>(text.size())});
        }
        return;
    }
    if (event.flags & EventFlags::control)
        return;
    switch (event.keyCode) {
    case KeyCode::deleteBackward: {
        if (sel.length > 0) {
            insertText(target, u"");
        } else if (sel.location > 0) {
            const auto to = static_cast<std::size_t>(sel.location);
            const auto from = SimText::previousBoundary(text, to);
            sel = AXRange{static_cast<std::int64_t>(from), static_cast<std::int64_t>(to - from)};
            insertText(target, u"");
        }
        return;
    }
    case KeyCode::leftArrow: {
        const auto at = sel.length > 0 ? static_cast<std::size_t>(sel.location)
                                       : SimText::previousBoundary(text, static_cast<std::size_t>(sel.location));
        select(target, AXRange{static_cast<std::int64_t>(at), 0});
        return;
    }
    case KeyCode::rightArrow: {
        const auto end = static_cast<std::size_t>(sel.location + sel.length);
        const auto at = sel.length > 0 ? end : SimText::nextBoundary(text, end);
        select(target, AXRange{static_cast<std::int64_t>(at), 0});
        return;
    }
    case KeyCode::tab:
        if (multiline && event.unicode == u"\t")
            insertText(target, u"\t");
        return;
    case KeyCode::returnKey:
        if (multiline)
            insertText(target, u"\n");
        return;
    case KeyCode::escape:
        return;
    default:
        break;
    }
    if (isArrow(event.keyCode))
        return;
    std::u16string typed;
    std::size_t i = 0;
    while (i < event.unicode.size()) {
        UChar32 c;
        const std::size_t start = i;
        U16_NEXT(event.unicode.data(), i, event.unicode.size(), c);
        const bool control = c < 0x20 || c == 0x7F;
        const bool functionKey = c >= 0xF700 && c <= 0xF8FF;
        if (!control && !functionKey)
            typed.append(event.unicode, start, i - start);
    }
    if (!typed.empty())
        insertText(target, typed);
}

void Desktop::postKey(std::int64_t keyCode, std::uint64_t flags, std::u16string unicode)
{
    for (bool down : {true, false}) {
        KeyEvent event;
        event.type = down ? EventType::keyDown : EventType::keyUp;
        event.keyCode = keyCode;
        event.flags = flags;
        event.unicode = unicode;
        m_events->post(TapLocation::hid, event);
    }
}

void Desktop::typeText(std::string_view text)
{
    const std::u16string units = SimText::fromUtf8(text);
    std::size_t i = 0;
    while (i < units.size()) {
        const std::size_t start = i;
        UChar32 c;
        U16_NEXT(units.data(), i, units.size(), c);
        std::u16string one = units.substr(start, i - start);
        auto key = one.size() == 1 ? usKey(one[0]) : std::nullopt;
        if (key && one[0] == u'\n')
            postKey(key->code, 0, u"\r");
        else if (key)
            postKey(key->code, key->shift ? EventFlags::shift : 0, std::move(one));
        else
            postKey(0, 0, std::move(one));
    }
}

void Desktop::pressKey(std::int64_t keyCode, std::uint64_t flags)
{
    if (isArrow(keyCode))
        flags |= EventFlags::numericPad | EventFlags::secondaryFn;
    postKey(keyCode, flags, unicodeFor(keyCode, flags));
}

bool Desktop::waitForEvents(Millis realTimeout)
{
    auto* loop = MainLoop::installed();
    if (!loop)
        return m_events->eventsInFlight() == 0;
    return loop->runUntil([this] { return m_events->eventsInFlight() == 0; }, realTimeout);
}

std::shared_ptr<SimElement> Desktop::windowElement(std::int64_t number) const
{
    for (const WindowEntry& w : m_windows) {
        if (w.info.number != number)
            continue;
        auto e = w.element.lock();
        return e && e->alive ? e : nullptr;
    }
    return nullptr;
}

void Desktop::setWindowList(std::optional<std::vector<WindowInfo>> windows)
{
    m_windowListOverride = std::move(windows);
}

std::optional<RunningApplication> Desktop::frontmostApplication()
{
    return m_frontmost ? application(*m_frontmost) : std::nullopt;
}

std::vector<RunningApplication> Desktop::runningApplications()
{
    std::vector<RunningApplication> out;
    for (const App& app : m_apps)
        out.push_back(app.info);
    return out;
}

std::optional<RunningApplication> Desktop::application(std::int32_t pid)
{
    const App* app = findApp(pid);
    return app ? std::optional(app->info) : std::nullopt;
}

bool Desktop::activate(std::int32_t pid)
{
    if (!findApp(pid))
        return false;
    activateApp(pid);
    return true;
}

bool Desktop::openURL(const std::string& url)
{
    m_openedURLs.push_back(url);
    return true;
}

bool Desktop::revealInFileViewer(const std::filesystem::path& file)
{
    m_revealedFiles.push_back(file);
    return true;
}

Subscription Desktop::onDidActivateApplication(std::function<void(const RunningApplication&)> handler)
{
    auto slot = std::make_shared<std::function<void(const RunningApplication&)>>(std::move(handler));
    m_activationHandlers.list.push_back(slot);
    std::weak_ptr<Desktop> weak = weak_from_this();
    std::weak_ptr<std::function<void(const RunningApplication&)>> weakSlot = slot;
    return Subscription([weak, weakSlot] {
        if (auto self = weak.lock())
            std::erase_if(self->m_activationHandlers.list, [&](const auto& s) { return s == weakSlot.lock(); });
    });
}

Subscription Desktop::onActiveSpaceDidChange(std::function<void()> handler)
{
    auto slot = std::make_shared<std::function<void()>>(std::move(handler));
    m_spaceHandlers.list.push_back(slot);
    std::weak_ptr<Desktop> weak = weak_from_this();
    std::weak_ptr<std::function<void()>> weakSlot = slot;
    return Subscription([weak, weakSlot] {
        if (auto self = weak.lock())
            std::erase_if(self->m_spaceHandlers.list, [&](const auto& s) { return s == weakSlot.lock(); });
    });
}

std::optional<std::vector<WindowInfo>> Desktop::onScreenWindows()
{
    if (m_windowListOverride)
        return *m_windowListOverride;
    std::vector<WindowInfo> out;
    for (const WindowEntry& w : m_windows) {
        auto e = w.element.lock();
        if (e && e->alive)
            out.push_back(w.info);
    }
    return out;
}

} // namespace veln::sim
