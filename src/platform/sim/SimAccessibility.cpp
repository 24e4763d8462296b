#include "platform/sim/SimAccessibility.h"

#include "base/MainLoop.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimText.h"
#include "platform/sim/TextLayout.h"

#include <algorithm>
#include <chrono>

namespace veln::sim {

struct ObserverState {
    std::int32_t pid = 0;
    Accessibility::ObserverCallback callback;
    std::vector<std::pair<std::weak_ptr<SimElement>, std::string>> registrations;
};

namespace {

class SimObserver final : public AXObserver {
public:
    explicit SimObserver(std::shared_ptr<ObserverState> state) : m_state(std::move(state)) {}

    AXError addNotification(const AXElement& element, std::string_view notification) override
    {
        auto sim = std::dynamic_pointer_cast<SimElement>(element);
        if (!sim || !sim->alive)
            return AXError::invalidUIElement;
        for (const auto& [e, n] : m_state->registrations) {
            if (e.lock() == sim && n == notification)
                return AXError::notificationAlreadyRegistered;
        }
        m_state->registrations.emplace_back(sim, std::string(notification));
        return AXError::success;
    }

    AXError removeNotification(const AXElement& element, std::string_view notification) override
    {
        auto sim = std::dynamic_pointer_cast<SimElement>(element);
        const auto before = m_state->registrations.size();
        std::erase_if(m_state->registrations, [&](const auto& r) { return r.first.lock() == sim && r.second == notification; });
        return before == m_state->registrations.size() ? AXError::notificationNotRegistered : AXError::success;
    }

private:
    std::shared_ptr<ObserverState> m_state;
};

AXValue u8(std::u16string_view s) { return AXValue(SimText::toUtf8(s)); }

std::u16string_view clampedSlice(std::u16string_view text, std::int64_t a, std::int64_t b)
{
    const auto n = static_cast<std::int64_t>(text.size());
    a = std::clamp<std::int64_t>(a, 0, n);
    b = std::clamp<std::int64_t>(b, a, n);
    return text.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
}

std::shared_ptr<SimElement> nearestWindow(const std::shared_ptr<SimElement>& e)
{
    for (auto cur = e; cur; cur = cur->parent.lock()) {
        if (cur->kind == ElementKind::window)
            return cur;
    }
    return nullptr;
}

AXTextMarker marker(const WebDocument& doc, std::int64_t offset) { return {doc.id, offset}; }

} // namespace

std::shared_ptr<SimElement> SimAccessibility::resolve(const AXElement& element) const
{
    return std::dynamic_pointer_cast<SimElement>(element);
}

AXElement SimAccessibility::systemWide()
{
    auto desktop = m_desktop.lock();
    return desktop ? desktop->systemWideElement() : nullptr;
}

AXElement SimAccessibility::application(std::int32_t pid)
{
    auto desktop = m_desktop.lock();
    if (!desktop)
        return nullptr;
    if (auto app = desktop->appElement(pid))
        return app;
    // Like the real call, a reference is made for any process id; it just answers nothing.
    auto ghost = std::make_shared<SimElement>();
    ghost->kind = ElementKind::application;
    ghost->pid = pid;
    ghost->alive = false;
    return ghost;
}

AXError SimAccessibility::admit(const SimElement& element)
{
    ++m_messages;
    auto desktop = m_desktop.lock();
    if (!desktop || !desktop->trusted())
        return AXError::apiDisabled;
    if (!element.alive)
        return AXError::invalidUIElement;
    if (element.latencySeconds > 0) {
        const double timeout = element.messagingTimeout.value_or(m_defaultTimeout);
        const double waited = std::min(element.latencySeconds, timeout);
        if (auto* loop = MainLoop::installed()) {
            if (auto* clock = dynamic_cast<VirtualClock*>(&loop->clock()))
                clock->advance(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(waited)));
        }
        if (element.latencySeconds > timeout)
            return AXError::cannotComplete;
    }
    return AXError::success;
}

AXResult SimAccessibility::copyAttribute(const AXElement& element, std::string_view attribute)
{
    auto e = resolve(element);
    if (!e)
        return {AXError::illegalArgument, {}};
    if (AXError err = admit(*e); err != AXError::success)
        return {err, {}};
    if (auto it = e->failures.find(attribute); it != e->failures.end())
        return {it->second, {}};
    if (auto it = e->fixed.find(attribute); it != e->fixed.end())
        return {AXError::success, it->second};
    return computed(e, attribute);
}

AXResult SimAccessibility::computed(const std::shared_ptr<SimElement>& ep, std::string_view a)
{
    const SimElement& e = *ep;
    auto desktop = m_desktop.lock();
    auto ok = [](AXValue v) { return AXResult{AXError::success, std::move(v)}; };
    const AXResult none{AXError::noValue, {}};
    const AXResult unsupported{AXError::attributeUnsupported, {}};

    if (e.kind == ElementKind::systemWide) {
        if (a == "AXRole")
            return ok("AXSystemWide");
        if (a == "AXFocusedUIElement") {
            auto f = desktop->focusedElement();
            return f ? ok(AXElement(f)) : none;
        }
        if (a == "AXFocusedApplication") {
            auto pid = desktop->frontmostPid();
            return pid ? ok(AXElement(desktop->appElement(*pid))) : none;
        }
        return unsupported;
    }

    if (a == "AXRole")
        return e.role.empty() ? none : ok(e.role);
    if (a == "AXSubrole")
        return e.subrole.empty() ? none : ok(e.subrole);
    if (a == "AXTitle")
        return e.title ? ok(*e.title) : none;
    if (a == "AXDescription")
        return e.description ? ok(*e.description) : none;
    if (a == "AXURL")
        return e.url ? ok(*e.url) : none;
    if (a == "AXPosition")
        return e.frame ? ok(e.frame->origin) : none;
    if (a == "AXSize")
        return e.frame ? ok(e.frame->size) : none;
    if (a == "AXChildren") {
        AXArray list;
        for (const auto& c : e.children) {
            if (c->alive)
                list.emplace_back(AXElement(c));
        }
        return ok(std::move(list));
    }
    if (a == "AXParent") {
        auto p = e.parent.lock();
        return p && p->alive ? ok(AXElement(p)) : none;
    }

    if (e.kind == ElementKind::application) {
        auto self = desktop->appElement(e.pid);
        std::vector<std::shared_ptr<SimElement>> windows;
        for (const auto& c : e.children) {
            if (c->alive && c->kind == ElementKind::window)
                windows.push_back(c);
        }
        if (a == "AXFocusedUIElement") {
            auto f = e.focusedElement.lock();
            return f && f->alive ? ok(AXElement(f)) : none;
        }
        if (a == "AXFocusedWindow") {
            auto f = e.focusedElement.lock();
            auto w = f ? nearestWindow(f) : nullptr;
            return w ? ok(AXElement(w)) : none;
        }
        if (a == "AXMainWindow")
            return windows.empty() ? none : ok(AXElement(windows.front()));
        if (a == "AXWindows") {
            AXArray list;
            for (const auto& w : windows)
                list.emplace_back(AXElement(w));
            return ok(std::move(list));
        }
        if (a == "AXEnhancedUserInterface")
            return ok(e.enhancedUserInterface);
        if (a == "AXManualAccessibility")
            return ok(e.manualAccessibility);
        return unsupported;
    }

    if (a == "AXFocused")
        return ok(e.focused);
    if (a == "AXWindow") {
        std::shared_ptr<SimElement> w;
        for (auto cur = e.parent.lock(); cur; cur = cur->parent.lock()) {
            if (cur->kind == ElementKind::window) {
                w = cur;
                break;
            }
        }
        return w ? ok(AXElement(w)) : none;
    }

    if (e.kind == ElementKind::textField) {
        if (a == "AXValue")
        {
            if (!e.isSecure())
                return ok(AXValue(e.utf8.of(e.text)));
            // Secure fields show bullets, one per character, never the text.
            std::string bullets;
            for (std::size_t i = 0; i < e.text.size(); ++i)
                bullets += "\u2022";
            return ok(bullets);
        }
        if (a == "AXNumberOfCharacters")
            return e.reportsCharacterCount ? ok(static_cast<std::int64_t>(e.text.size())) : unsupported;
        if (a == "AXSelectedTextRange")
            return ok(e.selection);
        if (a == "AXSelectedText") {
            if (e.isSecure())
                return none;
            return ok(u8(clampedSlice(e.text, e.selection.location, e.selection.location + e.selection.length)));
        }
        if (a == "AXFont") {
            if (!e.reportsFont)
                return none;
            return ok(AXDictionary{{"AXFontName", AXValue(".AppleSystemUIFont")}, {"AXFontSize", AXValue(e.fontSize)}});
        }
    }

    if (e.web) {
        const WebDocument& doc = *e.web;
        if (a == "AXStartTextMarker")
            return ok(marker(doc, 0));
        if (a == "AXEndTextMarker")
            return ok(marker(doc, static_cast<std::int64_t>(doc.text.size())));
        if (a == "AXSelectedTextMarkerRange")
            return ok(AXTextMarkerRange{marker(doc, doc.selection.location), marker(doc, doc.selection.location + doc.selection.length)});
        if (e.kind == ElementKind::webArea && a == "AXFocusedUIElement") {
            if (e.reportsSelfAsFocused)
                return ok(AXElement(ep));
            return unsupported;
        }
    }
    return unsupported;
}


AXResult SimAccessibility::copyParameterizedAttribute(const AXElement& element, std::string_view attribute,
                                                      const AXValue& parameter)
{
    auto e = resolve(element);
    if (!e)
        return {AXError::illegalArgument, {}};
    if (AXError err = admit(*e); err != AXError::success)
        return {err, {}};
    if (auto it = e->failures.find(attribute); it != e->failures.end())
        return {it->second, {}};
    return parameterized(*e, attribute, parameter);
}

AXResult SimAccessibility::parameterized(const SimElement& e, std::string_view a, const AXValue& p)
{
    auto ok = [](AXValue v) { return AXResult{AXError::success, std::move(v)}; };
    const AXResult illegal{AXError::illegalArgument, {}};

    if (e.kind == ElementKind::textField && (a == "AXBoundsForRange" || a == "AXStringForRange")) {
        auto range = p.asRange();
        if (!range)
            return illegal;
        if (a == "AXBoundsForRange" && e.boundsOverride) {
            if (auto answer = e.boundsOverride(*range))
                return *answer;
        }
        const auto n = static_cast<std::int64_t>(e.text.size());
        if (range->location < 0 || range->length < 0 || range->location > n)
            return illegal;
        if (a == "AXStringForRange")
            return ok(u8(clampedSlice(e.text, range->location, range->location + range->length)));
        if (!e.frame)
            return {AXError::noValue, {}};
        AXRange clamped{range->location, std::min(range->length, n - range->location)};
        const auto area = TextLayout::fieldTextArea(*e.frame, e.multiline);
        return ok(TextLayout::rangeBounds(e.lines, e.text, clamped, area.origin, e.fontSize, area.wrapWidth));
    }

    if (e.web) {
        const WebDocument& doc = *e.web;
        const auto n = static_cast<std::int64_t>(doc.text.size());
        auto ownRange = [&]() -> std::optional<AXTextMarkerRange> {
            auto r = p.asTextMarkerRange();
            if (!r || r->start.document != doc.id || r->end.document != doc.id)
                return std::nullopt;
            return r;
        };
        if (a == "AXStartTextMarkerForTextMarkerRange" || a == "AXEndTextMarkerForTextMarkerRange") {
            auto r = ownRange();
            if (!r)
                return illegal;
            return ok(a == "AXStartTextMarkerForTextMarkerRange" ? r->start : r->end);
        }
        if (a == "AXTextMarkerRangeForUnorderedTextMarkers") {
            auto list = p.asArray();
            if (!list || list->size() != 2)
                return illegal;
            auto m1 = (*list)[0].asTextMarker();
            auto m2 = (*list)[1].asTextMarker();
            if (!m1 || !m2 || m1->document != doc.id || m2->document != doc.id)
                return illegal;
            if (m2->offset < m1->offset)
                std::swap(m1, m2);
            return ok(AXTextMarkerRange{*m1, *m2});
        }
        if (a == "AXStringForTextMarkerRange") {
            auto r = ownRange();
            if (!r)
                return illegal;
            return ok(u8(clampedSlice(doc.text, r->start.offset, r->end.offset)));
        }
        if (a == "AXBoundsForTextMarkerRange") {
            auto r = ownRange();
            if (!r)
                return illegal;
            const std::int64_t from = std::clamp<std::int64_t>(r->start.offset, 0, n);
            const std::int64_t to = std::clamp<std::int64_t>(r->end.offset, from, n);
            return ok(TextLayout::rangeBounds(e.lines, doc.text, AXRange{from, to - from}, doc.textOrigin, doc.fontSize));
        }
    }
    return {AXError::parameterizedAttributeUnsupported, {}};
}

AXError SimAccessibility::setAttribute(const AXElement& element, std::string_view attribute, const AXValue& value)
{
    auto e = resolve(element);
    if (!e)
        return AXError::illegalArgument;
    if (AXError err = admit(*e); err != AXError::success)
        return err;
    if (auto it = e->failures.find(attribute); it != e->failures.end())
        return it->second;
    auto desktop = m_desktop.lock();

    if (e->kind == ElementKind::application) {
        auto flag = value.asBool();
        if (!flag)
            return AXError::illegalArgument;
        if (attribute == "AXEnhancedUserInterface") {
            ++e->enhancedUserInterfaceWrites;
            e->enhancedUserInterface = *flag;
            return AXError::success;
        }
        if (attribute == "AXManualAccessibility") {
            ++e->manualAccessibilityWrites;
            e->manualAccessibility = *flag;
            return AXError::success;
        }
        return AXError::attributeUnsupported;
    }
    if (attribute == "AXFocused") {
        if (value.asBool().value_or(false))
            desktop->focus(e);
        return AXError::success;
    }
    if (e->kind == ElementKind::textField) {
        if (attribute == "AXSelectedText") {
            auto text = value.asString();
            if (!text)
                return AXError::illegalArgument;
            switch (e->selectedTextWrite) {
            case SelectedTextWrite::applies:
                desktop->insertText(e, SimText::fromUtf8(*text));
                return AXError::success;
            case SelectedTextWrite::ignoredButClaimsSuccess:
                return AXError::success;
            case SelectedTextWrite::rejected:
                return AXError::attributeUnsupported;
            }
        }
        if (attribute == "AXSelectedTextRange") {
            auto range = value.asRange();
            if (!range)
                return AXError::illegalArgument;
            desktop->select(e, *range);
            return AXError::success;
        }
        if (attribute == "AXValue") {
            auto text = value.asString();
            if (!text)
                return AXError::illegalArgument;
            desktop->setFieldText(e, *text);
            return AXError::success;
        }
    }
    return AXError::attributeUnsupported;
}

std::vector<std::string> SimAccessibility::names(const SimElement& e)
{
    std::vector<std::string> out;
    switch (e.kind) {
    case ElementKind::systemWide:
        out = {"AXRole", "AXFocusedUIElement", "AXFocusedApplication"};
        break;
    case ElementKind::application:
        out = {"AXRole", "AXTitle", "AXChildren", "AXFocusedUIElement", "AXFocusedWindow", "AXMainWindow",
               "AXWindows", "AXEnhancedUserInterface", "AXManualAccessibility"};
        break;
    default:
        out = {"AXRole", "AXChildren", "AXParent", "AXFocused", "AXWindow"};
        if (!e.subrole.empty())
            out.emplace_back("AXSubrole");
        if (e.title)
            out.emplace_back("AXTitle");
        if (e.description)
            out.emplace_back("AXDescription");
        if (e.url)
            out.emplace_back("AXURL");
        if (e.frame) {
            out.emplace_back("AXPosition");
            out.emplace_back("AXSize");
        }
        if (e.kind == ElementKind::textField) {
            for (const char* n : {"AXValue", "AXNumberOfCharacters", "AXSelectedTextRange", "AXSelectedText", "AXFont"})
                out.emplace_back(n);
        }
        if (e.web) {
            for (const char* n : {"AXStartTextMarker", "AXEndTextMarker", "AXSelectedTextMarkerRange"})
                out.emplace_back(n);
        }
        break;
    }
    for (const auto& [name, value] : e.fixed) {
        if (std::find(out.begin(), out.end(), name) == out.end())
            out.push_back(name);
    }
    return out;
}

AXResult SimAccessibility::attributeNames(const AXElement& element)
{
    auto e = resolve(element);
    if (!e)
        return {AXError::illegalArgument, {}};
    if (AXError err = admit(*e); err != AXError::success)
        return {err, {}};
    AXArray list;
    for (auto& n : names(*e))
        list.emplace_back(std::move(n));
    return {AXError::success, std::move(list)};
}

AXError SimAccessibility::setMessagingTimeout(const AXElement& element, double seconds)
{
    auto e = resolve(element);
    if (!e || seconds < 0)
        return AXError::illegalArgument;
    if (e->kind == ElementKind::systemWide) {
        m_defaultTimeout = seconds == 0 ? 6.0 : seconds;
        return AXError::success;
    }
    if (seconds == 0)
        e->messagingTimeout.reset();
    else
        e->messagingTimeout = seconds;
    return AXError::success;
}

std::optional<std::int32_t> SimAccessibility::pid(const AXElement& element)
{
    auto e = resolve(element);
    auto desktop = m_desktop.lock();
    if (!e || !e->alive || e->kind == ElementKind::systemWide || !desktop || !desktop->trusted())
        return std::nullopt;
    return e->pid;
}

std::unique_ptr<AXObserver> SimAccessibility::createObserver(std::int32_t pid, ObserverCallback callback)
{
    auto desktop = m_desktop.lock();
    if (!desktop || !desktop->trusted() || m_failObservers || !callback || !desktop->appElement(pid))
        return nullptr;
    auto state = std::make_shared<ObserverState>();
    state->pid = pid;
    state->callback = std::move(callback);
    std::erase_if(m_observers, [](const auto& w) { return w.expired(); });
    m_observers.push_back(state);
    return std::make_unique<SimObserver>(std::move(state));
}

int SimAccessibility::liveObservers() const
{
    return static_cast<int>(std::count_if(m_observers.begin(), m_observers.end(), [](const auto& w) { return !w.expired(); }));
}

bool SimAccessibility::isProcessTrusted()
{
    auto desktop = m_desktop.lock();
    return desktop && desktop->trusted();
}

bool SimAccessibility::isProcessTrustedWithPrompt(bool prompt)
{
    if (prompt && !isProcessTrusted())
        ++m_prompts;
    return isProcessTrusted();
}

void SimAccessibility::dispatch(const std::shared_ptr<SimElement>& element, const std::string& notification)
{
    auto desktop = m_desktop.lock();
    auto* loop = MainLoop::installed();
    if (!desktop || !loop)
        return;
    auto app = desktop->appElement(element->pid);
    for (const auto& weak : m_observers) {
        auto state = weak.lock();
        if (!state || state->pid != element->pid)
            continue;
        const bool wanted = std::any_of(state->registrations.begin(), state->registrations.end(), [&](const auto& r) {
            auto target = r.first.lock();
            return r.second == notification && target && (target == element || target == app);
        });
        if (!wanted)
            continue;
        // Like a run-loop source: the callback runs on a later turn of the main loop, and not at all
        // once the observer is gone.
        std::weak_ptr<ObserverState> alive = state;
        loop->post([alive, element, notification] {
            if (auto s = alive.lock())
                s->callback(element, notification);
        });
    }
}

} // namespace veln::sim
