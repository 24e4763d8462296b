#include "platform/x11/AtspiAccessibility.h"

#include "base/MainLoop.h"
#include "platform/x11/AtspiCall.h"
#include "platform/x11/AtspiDocument.h"
#include "platform/x11/AtspiRichText.h"
#include "platform/x11/AtspiRoles.h"
#include "platform/x11/CodePointOffsets.h"
#include "platform/x11/EmbeddedRootPane.h"
#include "platform/x11/GlibPump.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace veln::x11 {

namespace {

std::string takeString(gchar* text)
{
    if (!text)
        return {};
    std::string out = text;
    g_free(text);
    return out;
}

bool hasState(AtspiAccessible* object, AtspiStateType state)
{
    Ref<AtspiStateSet> set(atspi_accessible_get_state_set(object));
    return set && atspi_state_set_contains(set.get(), state);
}

bool isWindowRole(AtspiRole role)
{
    return role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_WINDOW || role == ATSPI_ROLE_DIALOG
        || role == ATSPI_ROLE_ALERT || role == ATSPI_ROLE_FILE_CHOOSER;
}

AtspiRole roleOf(AtspiAccessible* object, CallError& error)
{
    return atspi_accessible_get_role(object, error.out());
}

// Asked of the application once: every attribute read needs it.
AtspiRole roleOf(AtspiElement& element, CallError& error)
{
    if (element.busRole)
        return *element.busRole;
    const AtspiRole role = roleOf(element.object(), error);
    if (!error)
        element.busRole = role;
    return role;
}

// Whether the element is editable text: what takes the keys among elements marked focused.
bool takesTyping(AtspiAccessible* object, AtspiStateSet* states)
{
    if (!states || !atspi_state_set_contains(states, ATSPI_STATE_EDITABLE))
        return false;
    Ref<AtspiText> text(atspi_accessible_get_text_iface(object));
    return text != nullptr;
}

// The descendant (or `root` itself) that holds the focus: one query where the toolkit answers
// collection queries, otherwise a bounded walk. Some toolkits mark more than the element that
// takes the keys as focused (Qt every widget whose focus proxy leads to it: the editor's
// containers, its status bar's buttons): the editable text among them is the one, else the first.
AtspiAccessible* findFocused(AtspiAccessible* root)
{
    if (Ref<AtspiCollection> collection{atspi_accessible_get_collection_iface(root)}) {
        GArray* states = g_array_new(FALSE, FALSE, sizeof(AtspiStateType));
        const AtspiStateType focused = ATSPI_STATE_FOCUSED;
        g_array_append_val(states, focused);
        Ref<AtspiStateSet> set(atspi_state_set_new(states));
        g_array_free(states, TRUE);
        Ref<AtspiMatchRule> rule(atspi_match_rule_new(set.get(), ATSPI_Collection_MATCH_ALL, nullptr,
                                                      ATSPI_Collection_MATCH_NONE, nullptr, ATSPI_Collection_MATCH_NONE,
                                                      nullptr, ATSPI_Collection_MATCH_NONE, FALSE));
        constexpr int maxMatches = 8;
        CallError error;
        GArray* matches = atspi_collection_get_matches(collection.get(), rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL,
                                                       maxMatches, TRUE, error.out());
        if (!error && matches) {
            AtspiAccessible* first = nullptr;
            AtspiAccessible* typing = nullptr;
            for (guint i = 0; i < matches->len; ++i) {
                auto* m = g_array_index(matches, AtspiAccessible*, i);
                if (!m)
                    continue;
                // Only one element takes the keys: once it is found, the rest need no look.
                if (!typing) {
                    Ref<AtspiStateSet> matchStates(atspi_accessible_get_state_set(m));
                    if (takesTyping(m, matchStates.get()))
                        typing = static_cast<AtspiAccessible*>(g_object_ref(m));
                }
                if (!first)
                    first = m;
                else
                    g_object_unref(m);
            }
            g_array_free(matches, TRUE);
            if (typing) {
                g_object_unref(first);
                return typing;
            }
            if (first)
                return first;
            if (hasState(root, ATSPI_STATE_FOCUSED))
                return static_cast<AtspiAccessible*>(g_object_ref(root));
            return nullptr;
        }
        if (matches)
            g_array_free(matches, TRUE);
    }
    // Depth first, within a budget of calls and a depth: a huge tree costs a bounded number of
    // calls. Below an element that is not showing, the walk goes on only once the showing part of
    // the tree is searched: some toolkits (GTK 4) mark every element of a shown window "not
    // showing", while others hide whole pages that way. Once a focused element that takes no
    // typing is found, the walk looks on for one that does within a smaller budget: the editor
    // that a container's focus leads to is below it or near.
    constexpr int maxCalls = 1500;
    constexpr int maxCallsAfterFirst = 400;
    constexpr int maxDepth = 32;
    constexpr int maxChildren = 256;
    struct Node {
        Ref<AtspiAccessible> object;
        int depth = 0;
    };
    int calls = 0;
    int budget = maxCalls;
    Ref<AtspiAccessible> first;
    std::vector<Node> stack;
    std::vector<Node> hidden;
    stack.push_back({Ref<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(root))), 0});
    while (calls < budget && (!stack.empty() || !hidden.empty())) {
        const bool fromHidden = stack.empty();
        Node current = std::move(fromHidden ? hidden.back() : stack.back());
        fromHidden ? hidden.pop_back() : stack.pop_back();
        if (!fromHidden) {
            ++calls;
            Ref<AtspiStateSet> states(atspi_accessible_get_state_set(current.object.get()));
            if (states && atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED)) {
                if (takesTyping(current.object.get(), states.get()))
                    return current.object.release();
                if (!first) {
                    first.reset(static_cast<AtspiAccessible*>(g_object_ref(current.object.get())));
                    budget = std::min(maxCalls, calls + maxCallsAfterFirst);
                }
            }
            if (current.depth > 0 && !(states && atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING))) {
                hidden.push_back(std::move(current));
                continue;
            }
        }
        if (current.depth >= maxDepth)
            continue;
        CallError error;
        ++calls;
        const int n = std::min(atspi_accessible_get_child_count(current.object.get(), error.out()), maxChildren);
        for (int i = n - 1; i >= 0 && calls < budget; --i) {
            ++calls;
            if (auto* child = atspi_accessible_get_child_at_index(current.object.get(), i, nullptr))
                stack.push_back({Ref<AtspiAccessible>(child), current.depth + 1});
        }
    }
    return first.release();
}

// A text element's full text, or nothing (with the error) when it cannot be read.
std::optional<std::string> textOf(AtspiText* text, CallError& error)
{
    gchar* value = atspi_text_get_text(text, 0, -1, error.out());
    if (error) {
        g_free(value);
        return std::nullopt;
    }
    return takeString(value);
}

// A text element's full text, taken from the reading before in the same task when that one kept
// it for this pairing (once, `paired` then set), else read.
std::optional<std::string> pairedText(AtspiElement& e, AtspiText* text, CallError& error,
                                      AtspiElement::TextPairing pairing, std::uint64_t task, bool& paired)
{
    paired = e.text && task != 0 && e.textTask == task && e.textPairing == pairing;
    if (paired) {
        auto kept = std::move(e.text);
        e.text.reset();
        return kept;
    }
    e.text.reset();
    return textOf(text, error);
}

// Keeps a text just read for the one reading that pairs with it in the same task.
void keepText(AtspiElement& e, const std::optional<std::string>& value, AtspiElement::TextPairing pairing,
              std::uint64_t task)
{
    e.text.reset();
    if (!value || task == 0)
        return;
    e.text = value;
    e.textPairing = pairing;
    e.textTask = task;
}

std::optional<Rect> rectOf(AtspiRect* r)
{
    if (!r)
        return std::nullopt;
    Rect out(r->x, r->y, r->width, r->height);
    g_free(r);
    return out;
}

const std::set<std::string_view>& textAttributeNames()
{
    static const std::set<std::string_view> names{"AXValue", "AXNumberOfCharacters", "AXSelectedTextRange",
                                                  "AXSelectedText", "AXVisibleCharacterRange"};
    return names;
}

} // namespace

// ---- observers -----------------------------------------------------------------------------------

struct AtspiObserverState {
    std::int32_t pid = 0;
    Accessibility::ObserverCallback callback;
    std::weak_ptr<AtspiAccessibility> owner;
    MainLoop::Poster main;
    struct Registration {
        // Kept alive by the registration, as an observer retains the elements it watches: the
        // caller's reference may be a temporary.
        std::shared_ptr<AtspiElement> element;
        std::string notification;
        bool wholeApplication = false;
    };
    std::vector<Registration> registrations;
};

namespace {

// The bus events that carry one notification.
std::vector<const char*> eventTypesFor(std::string_view notification)
{
    if (notification == "AXFocusedUIElementChanged")
        return {"object:state-changed:focused"};
    if (notification == "AXValueChanged")
        return {"object:text-changed"};
    if (notification == "AXSelectedTextChanged")
        return {"object:text-caret-moved", "object:text-selection-changed"};
    if (notification == "AXFocusedWindowChanged" || notification == "AXMainWindowChanged")
        return {"window:activate"};
    return {};
}

// The notifications one bus event stands for.
std::vector<std::string_view> notificationsFor(const AtspiEvent& event)
{
    const std::string_view type = event.type ? event.type : "";
    if (type.starts_with("object:state-changed:focused"))
        return event.detail1 ? std::vector<std::string_view>{"AXFocusedUIElementChanged"} : std::vector<std::string_view>{};
    if (type.starts_with("object:text-changed"))
        return {"AXValueChanged"};
    if (type.starts_with("object:text-caret-moved") || type.starts_with("object:text-selection-changed"))
        return {"AXSelectedTextChanged"};
    if (type.starts_with("window:activate"))
        return {"AXFocusedWindowChanged", "AXMainWindowChanged"};
    return {};
}

class AtspiObserver final : public AXObserver {
public:
    explicit AtspiObserver(std::shared_ptr<AtspiObserverState> state)
        : m_state(std::move(state))
    {
        // The listener holds the state; the bus may still hand it an event after we are gone.
        m_listener = atspi_event_listener_new(&AtspiObserver::onEvent, new std::shared_ptr<AtspiObserverState>(m_state),
                                              [](gpointer data) { delete static_cast<std::shared_ptr<AtspiObserverState>*>(data); });
    }

    ~AtspiObserver() override
    {
        m_state->registrations.clear();
        for (const auto& type : m_types)
            atspi_event_listener_deregister(m_listener, type.c_str(), nullptr);
        g_object_unref(m_listener);
    }

    AXError addNotification(const AXElement& element, std::string_view notification) override
    {
        auto e = std::dynamic_pointer_cast<AtspiElement>(element);
        if (!e || e->kind() != AtspiElement::Kind::accessible)
            return AXError::invalidUIElement;
        const auto types = eventTypesFor(notification);
        if (types.empty())
            return AXError::notificationUnsupported;
        for (const auto& r : m_state->registrations) {
            if (r.element == e && r.notification == notification)
                return AXError::notificationAlreadyRegistered;
        }
        for (const char* type : types) {
            if (m_types.count(type))
                continue;
            CallError error;
            if (!atspi_event_listener_register(m_listener, type, error.out()))
                return error ? error.axError() : AXError::failure;
            m_types.insert(type);
        }
        // An application is its bus connection's root object: known without asking it, as a busy
        // application just started may not answer in time, and its own events would then be heard
        // only from the application object itself, never from its fields.
        const char* path = ATSPI_OBJECT(e->object())->path;
        const bool app = path && std::string_view(path) == "/org/a11y/atspi/accessible/root";
        m_state->registrations.push_back({e, std::string(notification), app});
        return AXError::success;
    }

    AXError removeNotification(const AXElement& element, std::string_view notification) override
    {
        auto e = std::dynamic_pointer_cast<AtspiElement>(element);
        const auto before = m_state->registrations.size();
        std::erase_if(m_state->registrations,
                      [&](const auto& r) { return r.element == e && r.notification == notification; });
        return before == m_state->registrations.size() ? AXError::notificationNotRegistered : AXError::success;
    }

private:
    static void onEvent(AtspiEvent* event, void* data)
    {
        const auto& state = *static_cast<std::shared_ptr<AtspiObserverState>*>(data);
        deliver(state, *event);
        g_boxed_free(ATSPI_TYPE_EVENT, event);
    }

    static void deliver(const std::shared_ptr<AtspiObserverState>& state, const AtspiEvent& event)
    {
        auto owner = state->owner.lock();
        if (!owner || !event.source || state->registrations.empty())
            return;
        if (owner->processOf(event.source) != state->pid)
            return;
        std::shared_ptr<AtspiElement> source;
        for (std::string_view notification : notificationsFor(event)) {
            for (const auto& r : state->registrations) {
                if (r.notification != notification)
                    continue;
                const auto& registered = r.element;
                if (!registered || (!r.wholeApplication && registered->object() != event.source))
                    continue;
                if (!source)
                    source = owner->wrap(static_cast<AtspiAccessible*>(g_object_ref(event.source)));
                // Events can arrive inside another call to the bus: the callback runs on its own turn.
                state->main.post([weak = std::weak_ptr<AtspiObserverState>(state), source,
                                  name = std::string(notification)] {
                    if (auto s = weak.lock(); s && s->callback)
                        s->callback(source, name);
                });
                break;
            }
        }
    }

    std::shared_ptr<AtspiObserverState> m_state;
    AtspiEventListener* m_listener = nullptr;
    std::set<std::string> m_types;
};

} // namespace

// ---- the facility --------------------------------------------------------------------------------

AtspiAccessibility::AtspiAccessibility()
    : m_pump(std::make_unique<GlibPump>())
    , m_systemWide(std::make_shared<AtspiElement>(AtspiElement::Kind::systemWide, 0))
{
}

AtspiAccessibility::~AtspiAccessibility()
{
    if (!m_listener)
        return;
    for (const auto& type : m_listenedTypes)
        atspi_event_listener_deregister(m_listener, type.c_str(), nullptr);
    g_object_unref(m_listener);
}

std::shared_ptr<AtspiAccessibility> AtspiAccessibility::connect(double timeoutSeconds)
{
    static std::once_flag once;
    static bool initialised = false;
    std::call_once(once, [] { initialised = atspi_init() <= 1; });
    if (!initialised)
        return nullptr;
    const int ms = static_cast<int>(std::lround(timeoutSeconds * 1000));
    atspi_set_timeout(ms, ms);
    Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop)
        return nullptr;
    CallError error;
    atspi_accessible_get_child_count(desktop.get(), error.out());
    if (error)
        return nullptr;
    std::shared_ptr<AtspiAccessibility> accessibility(new AtspiAccessibility());
    // The focus is followed through the bus's events, so asking for it seldom walks the desktop.
    // The listener goes before the facility does (the destructor deregisters it), on main.
    accessibility->m_listener = atspi_event_listener_new(
        [](AtspiEvent* event, gpointer self) {
            if (!event)
                return;
            static_cast<AtspiAccessibility*>(self)->onBusEvent(*event);
            g_boxed_free(ATSPI_TYPE_EVENT, event);
        },
        accessibility.get(), nullptr);
    for (const char* type : {"object:state-changed:focused", "object:state-changed:defunct", "window:activate",
                             "window:deactivate", "window:destroy", "object:property-change:accessible-role"}) {
        if (atspi_event_listener_register(accessibility->m_listener, type, nullptr))
            accessibility->m_listenedTypes.emplace_back(type);
    }
    return accessibility;
}

void AtspiAccessibility::onBusEvent(const AtspiEvent& event)
{
    const std::string_view type = event.type ? event.type : "";
    if (type.starts_with("object:property-change:accessible-role")) {
        // An entry that starts or stops hiding its text turns into another role.
        if (auto it = m_elements.find(event.source); it != m_elements.end()) {
            if (auto element = it->second.lock()) {
                element->roles.reset();
                element->busRole.reset();
            }
        }
        return;
    }
    if (type.starts_with("object:state-changed:focused") && event.detail1) {
        m_focus = wrap(static_cast<AtspiAccessible*>(g_object_ref(event.source)));
        return;
    }
    // An element moves to another window (a tab torn off into a window of its own) when windows
    // come, go or take turns in front: its windows are looked for again after any of that.
    if (type.starts_with("window:"))
        ++m_ancestryLayout;
    if (type.starts_with("window:") || (m_focus && m_focus->object() == event.source))
        m_focus.reset();
}

std::shared_ptr<AtspiElement> AtspiAccessibility::wrap(AtspiAccessible* object)
{
    if (!object)
        return nullptr;
    if (auto it = m_elements.find(object); it != m_elements.end()) {
        if (auto existing = it->second.lock()) {
            g_object_unref(object);
            return existing;
        }
    }
    if (m_elements.size() > 256)
        std::erase_if(m_elements, [](const auto& entry) { return entry.second.expired(); });
    auto element = std::make_shared<AtspiElement>(object);
    m_elements[object] = element;
    return element;
}

std::optional<std::int32_t> AtspiAccessibility::processOf(AtspiAccessible* object)
{
    const AtspiApplication* app = object ? ATSPI_OBJECT(object)->app : nullptr;
    const std::string bus = app && app->bus_name ? app->bus_name : "";
    if (!bus.empty()) {
        if (auto it = m_busProcesses.find(bus); it != m_busProcesses.end())
            return it->second;
    }
    CallError error;
    const auto pid = static_cast<std::int32_t>(atspi_accessible_get_process_id(object, error.out()));
    if (error || pid <= 0)
        return std::nullopt;
    if (!bus.empty()) {
        if (m_busProcesses.size() > 256)
            m_busProcesses.clear();
        m_busProcesses[bus] = pid;
    }
    return pid;
}

bool AtspiAccessibility::isGone(const AXElement& element)
{
    auto e = resolve(element);
    if (!e || e->kind() != AtspiElement::Kind::accessible)
        return false;
    limitCalls(e.get());
    if (Ref<AtspiStateSet> states{atspi_accessible_get_state_set(e->object())})
        return atspi_state_set_contains(states.get(), ATSPI_STATE_DEFUNCT);
    // No states: the application does not answer, or no longer knows the element; its name tells.
    CallError error;
    g_free(atspi_accessible_get_name(e->object(), error.out()));
    return error.axError() == AXError::invalidUIElement;
}

std::shared_ptr<AtspiElement> AtspiAccessibility::resolve(const AXElement& element) const
{
    return std::dynamic_pointer_cast<AtspiElement>(element);
}

void AtspiAccessibility::limitCalls(const AtspiElement* element)
{
    const double seconds = element && element->messagingTimeout ? *element->messagingTimeout : m_defaultTimeout;
    const int ms = std::max(1, static_cast<int>(std::lround(seconds * 1000)));
    atspi_set_timeout(ms, ms);
    // Calls read events into the connection where no descriptor shows them.
    m_pump->kick();
}

AXElement AtspiAccessibility::systemWide()
{
    return m_systemWide;
}

AtspiAccessible* AtspiAccessibility::applicationOf(std::int32_t pid)
{
    Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
    CallError error;
    const int n = atspi_accessible_get_child_count(desktop.get(), error.out());
    for (int i = 0; i < n; ++i) {
        Ref<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
        if (!app)
            continue;
        CallError pidError;
        if (static_cast<std::int32_t>(atspi_accessible_get_process_id(app.get(), pidError.out())) == pid && !pidError)
            return app.release();
    }
    return nullptr;
}

AXElement AtspiAccessibility::application(std::int32_t pid)
{
    limitCalls(nullptr);
    if (auto* app = applicationOf(pid))
        return wrap(app);
    // Like the system's call, any process id gives a reference; it just answers nothing.
    return std::make_shared<AtspiElement>(AtspiElement::Kind::absentApplication, pid);
}

AtspiAccessible* AtspiAccessibility::focusedAccessible(AtspiAccessible* onlyInApp)
{
    if (AtspiAccessible* followed = followedFocus(onlyInApp))
        return followed;
    AtspiAccessible* found = searchFocused(onlyInApp);
    if (found && !onlyInApp) {
        // Followed from here on; the next focus or window event replaces or drops it.
        m_focus = wrap(static_cast<AtspiAccessible*>(g_object_ref(found)));
    }
    return found;
}

AtspiAccessible* AtspiAccessibility::followedFocus(AtspiAccessible* onlyInApp)
{
    if (!m_focus || m_listenedTypes.empty())
        return nullptr;
    // One round trip to the element's application, for its states: the events it sent before
    // answering are then read, and dispatched here, so a focus that moved before this call is
    // already followed. (libatspi keeps no states of its own outside its main loop, which this
    // process does not run: the states are always asked.)
    const auto asked = m_focus;
    Ref<AtspiStateSet> states(atspi_accessible_get_state_set(asked->object()));
    m_pump->dispatchReady();
    if (!m_focus)
        return nullptr;
    AtspiAccessible* object = m_focus->object();
    if (m_focus != asked)
        states.reset(atspi_accessible_get_state_set(object));
    if (!states || !atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED)
        || atspi_state_set_contains(states.get(), ATSPI_STATE_DEFUNCT)) {
        m_focus.reset();
        return nullptr;
    }
    if (onlyInApp) {
        Ref<AtspiAccessible> app(atspi_accessible_get_application(object, nullptr));
        if (app.get() != onlyInApp)
            return nullptr;
    }
    return static_cast<AtspiAccessible*>(g_object_ref(object));
}

AtspiAccessible* AtspiAccessibility::searchFocused(AtspiAccessible* onlyInApp)
{
    Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
    CallError error;
    const int apps = atspi_accessible_get_child_count(desktop.get(), error.out());
    for (int i = 0; i < apps; ++i) {
        Ref<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
        if (!app || (onlyInApp && app.get() != onlyInApp))
            continue;
        const int windows = atspi_accessible_get_child_count(app.get(), nullptr);
        for (int w = 0; w < windows; ++w) {
            Ref<AtspiAccessible> window(atspi_accessible_get_child_at_index(app.get(), w, nullptr));
            if (!window || (!onlyInApp && !hasState(window.get(), ATSPI_STATE_ACTIVE)))
                continue;
            if (auto* focused = findFocused(window.get()))
                return focused;
        }
    }
    return nullptr;
}

AXResult AtspiAccessibility::copyAttribute(const AXElement& element, std::string_view attribute)
{
    auto e = resolve(element);
    if (!e)
        return {AXError::illegalArgument, {}};
    limitCalls(e.get());
    switch (e->kind()) {
    case AtspiElement::Kind::systemWide:
        return systemWideAttribute(attribute);
    case AtspiElement::Kind::absentApplication:
        return {AXError::invalidUIElement, {}};
    case AtspiElement::Kind::accessible:
        break;
    }
    CallError error;
    const AtspiRole role = roleOf(*e, error);
    if (error)
        return {error.axError(), {}};
    if (role == ATSPI_ROLE_APPLICATION)
        return applicationAttribute(*e, attribute);
    return elementAttribute(*e, attribute);
}

AXResult AtspiAccessibility::systemWideAttribute(std::string_view a)
{
    if (a == "AXRole")
        return {AXError::success, AXValue("AXSystemWide")};
    if (a == "AXFocusedUIElement" || a == "AXFocusedApplication") {
        AtspiAccessible* focused = focusedAccessible();
        if (!focused)
            return {AXError::noValue, {}};
        if (a == "AXFocusedUIElement")
            return {AXError::success, AXValue(AXElement(wrap(focused)))};
        Ref<AtspiAccessible> owned(focused);
        CallError error;
        AtspiAccessible* app = atspi_accessible_get_application(focused, error.out());
        return app ? AXResult{AXError::success, AXValue(AXElement(wrap(app)))} : AXResult{AXError::noValue, {}};
    }
    return {AXError::attributeUnsupported, {}};
}

AXResult AtspiAccessibility::applicationAttribute(AtspiElement& app, std::string_view a)
{
    auto ok = [](AXValue v) { return AXResult{AXError::success, std::move(v)}; };
    CallError error;
    if (a == "AXRole")
        return ok("AXApplication");
    if (a == "AXTitle") {
        std::string name = takeString(atspi_accessible_get_name(app.object(), error.out()));
        return error ? AXResult{error.axError(), {}} : ok(std::move(name));
    }
    if (a == "AXFocusedUIElement") {
        AtspiAccessible* focused = focusedAccessible(app.object());
        return focused ? ok(AXElement(wrap(focused))) : AXResult{AXError::noValue, {}};
    }
    if (a == "AXWindows" || a == "AXMainWindow" || a == "AXFocusedWindow") {
        AXArray windows;
        std::shared_ptr<AtspiElement> active;
        const int n = atspi_accessible_get_child_count(app.object(), error.out());
        if (error)
            return {error.axError(), {}};
        for (int i = 0; i < n; ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(app.object(), i, nullptr);
            if (!child)
                continue;
            CallError roleError;
            if (!isWindowRole(roleOf(child, roleError))) {
                g_object_unref(child);
                continue;
            }
            const bool isActive = hasState(child, ATSPI_STATE_ACTIVE);
            auto window = wrap(child);
            if (isActive && !active)
                active = window;
            windows.emplace_back(AXElement(window));
        }
        if (a == "AXWindows")
            return ok(std::move(windows));
        if (active)
            return ok(AXElement(active));
        if (a == "AXMainWindow" && !windows.empty())
            return ok(windows.front());
        return {AXError::noValue, {}};
    }
    if (a == "AXChildren")
        return elementAttribute(app, a);
    return {AXError::attributeUnsupported, {}};
}

AXResult AtspiAccessibility::elementAttribute(AtspiElement& e, std::string_view a)
{
    auto ok = [](AXValue v) { return AXResult{AXError::success, std::move(v)}; };
    const AXResult none{AXError::noValue, {}};
    AtspiAccessible* object = e.object();
    CallError error;

    if ((a == "AXRole" || a == "AXSubrole") && e.roles) {
        if (a == "AXRole")
            return ok(e.roles->role);
        return e.roles->subrole.empty() ? none : ok(e.roles->subrole);
    }
    if (a == "AXRole" || a == "AXSubrole") {
        AtspiRoleFacts facts;
        facts.role = roleOf(e, error);
        if (error)
            return {error.axError(), {}};
        facts.multiLine = hasState(object, ATSPI_STATE_MULTI_LINE);
        if ((facts.role == ATSPI_ROLE_ENTRY || facts.role == ATSPI_ROLE_TEXT) && !facts.multiLine) {
            if (GHashTable* attributes = atspi_accessible_get_attributes(object, nullptr)) {
                auto* type = static_cast<const char*>(g_hash_table_lookup(attributes, "text-input-type"));
                facts.searchField = type && std::string_view(type) == "search";
                g_hash_table_unref(attributes);
            }
            if (!facts.searchField && atspi_accessible_get_child_count(object, nullptr) > 0) {
                // A toolkit search entry shows the find icon as its first child.
                Ref<AtspiAccessible> icon(atspi_accessible_get_child_at_index(object, 0, nullptr));
                const std::string name = icon ? takeString(atspi_accessible_get_name(icon.get(), nullptr)) : std::string();
                facts.searchField = name.starts_with("edit-find");
            }
        }
        const AXRoles roles = axRoles(facts);
        e.roles = roles;
        if (a == "AXRole")
            return ok(roles.role);
        return roles.subrole.empty() ? none : ok(roles.subrole);
    }
    if (a == "AXTitle" || a == "AXDescription") {
        std::string text = takeString(a == "AXTitle" ? atspi_accessible_get_name(object, error.out())
                                                     : atspi_accessible_get_description(object, error.out()));
        if (error)
            return {error.axError(), {}};
        return text.empty() ? none : ok(std::move(text));
    }
    if (a == "AXFocused")
        return ok(hasState(object, ATSPI_STATE_FOCUSED));
    if (a == "AXEnabled")
        return ok(hasState(object, ATSPI_STATE_ENABLED));
    if (a == "AXPosition" || a == "AXSize") {
        AXError extentsError = AXError::success;
        auto rect = extentsOf(e, extentsError);
        if (!rect)
            return {extentsError, {}};
        return a == "AXPosition" ? ok(rect->origin) : ok(rect->size);
    }
    if (a == "AXParent") {
        AtspiAccessible* parent = atspi_accessible_get_parent(object, error.out());
        return parent ? ok(AXElement(wrap(parent))) : none;
    }
    if (a == "AXChildren") {
        AXArray children;
        const int n = atspi_accessible_get_child_count(object, error.out());
        if (error)
            return {error.axError(), {}};
        for (int i = 0; i < n; ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr);
            if (!child)
                continue;
            if (isHiddenWebDocument(child, atspi_accessible_get_role(child, nullptr))) {
                g_object_unref(child);
                continue;
            }
            children.emplace_back(AXElement(wrap(child)));
        }
        return ok(std::move(children));
    }
    if (a == "AXWindow" || a == "AXTopLevelUIElement") {
        auto window = windowOf(e);
        return window ? ok(AXElement(std::move(window))) : none;
    }
    if (a == "AXURL") {
        std::string address = documentAddress(object);
        return address.empty() ? none : ok(std::move(address));
    }
    if (a == "AXDocument") {
        // A window's document is the file one of its document elements shows.
        const AtspiRole role = roleOf(e, error);
        std::string file = isWindowRole(role) ? windowDocumentFile(object) : documentAddress(object);
        return isFileAddress(file) ? ok(std::move(file)) : none;
    }
    if (textAttributeNames().count(a)) {
        const bool secure = roleOf(e, error) == ATSPI_ROLE_PASSWORD_TEXT;
        return textAttribute(e, a, secure);
    }
    return {AXError::attributeUnsupported, {}};
}

std::shared_ptr<AtspiElement> AtspiAccessibility::windowOf(AtspiElement& e)
{
    if (e.windowLayout == m_ancestryLayout)
        return e.window;
    std::shared_ptr<AtspiElement> window;
    bool answered = false;
    Ref<AtspiAccessible> current(atspi_accessible_get_parent(e.object(), nullptr));
    for (int depth = 0; current && depth < 64; ++depth) {
        CallError roleError;
        const AtspiRole role = roleOf(current.get(), roleError);
        if (roleError)
            break;
        if (role == ATSPI_ROLE_APPLICATION || role == ATSPI_ROLE_DESKTOP_FRAME) {
            answered = true;
            break;
        }
        if (isWindowRole(role)) {
            window = wrap(current.release());
            answered = true;
            break;
        }
        current.reset(atspi_accessible_get_parent(current.get(), nullptr));
    }
    // A walk cut short by a failing call is not kept.
    if (answered) {
        e.window = window;
        e.windowLayout = m_ancestryLayout;
    }
    return window;
}

AtspiAccessibility::Toplevel* AtspiAccessibility::toplevelOf(AtspiElement& e)
{
    if (e.toplevelLayout == m_ancestryLayout) {
        if (auto known = e.toplevel.lock())
            return toplevelEntry(std::move(known));
    }
    Ref<AtspiAccessible> current(static_cast<AtspiAccessible*>(g_object_ref(e.object())));
    std::shared_ptr<AtspiElement> rootPane;
    for (int depth = 0;; ++depth) {
        Ref<AtspiAccessible> parent(atspi_accessible_get_parent(current.get(), nullptr));
        if (!parent || depth >= 64)
            return nullptr;
        CallError error;
        const AtspiRole role = roleOf(parent.get(), error);
        if (error)
            return nullptr;
        if (role == ATSPI_ROLE_APPLICATION)
            break;
        if (role == ATSPI_ROLE_ROOT_PANE && !rootPane)
            rootPane = wrap(static_cast<AtspiAccessible*>(g_object_ref(parent.get())));
        current = std::move(parent);
    }
    auto toplevel = wrap(current.release());
    e.toplevel = toplevel;
    e.toplevelLayout = m_ancestryLayout;
    e.rootPane = std::move(rootPane);
    return toplevelEntry(std::move(toplevel));
}

AtspiAccessibility::Toplevel* AtspiAccessibility::toplevelEntry(std::shared_ptr<AtspiElement> toplevel)
{
    for (auto& known : m_toplevels) {
        if (known.element == toplevel)
            return &known;
    }
    if (m_toplevels.size() >= 8)
        m_toplevels.erase(m_toplevels.begin());
    std::string title = takeString(atspi_accessible_get_name(toplevel->object(), nullptr));
    m_toplevels.push_back({std::move(toplevel), std::move(title), std::nullopt});
    return &m_toplevels.back();
}

namespace {

// A window's rectangle as its toolkit answers it for the screen.
std::optional<Rect> answeredFrame(AtspiAccessible* window)
{
    Ref<AtspiComponent> component(atspi_accessible_get_component_iface(window));
    if (!component)
        return std::nullopt;
    CallError error;
    auto rect = rectOf(atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, error.out()));
    if (error || !rect || rect->width() <= 0 || rect->height() <= 0)
        return std::nullopt;
    return rect;
}

} // namespace

std::optional<Point> AtspiAccessibility::contentOrigin(Toplevel& toplevel, std::optional<Rect>& answered)
{
    if (!answered)
        answered = answeredFrame(toplevel.element->object());
    if (!answered)
        return std::nullopt;
    if (!m_originsTried) {
        m_originsTried = true;
        m_origins = WindowOrigins::open();
    }
    const auto process = pid(toplevel.element);
    if (!m_origins || !process)
        return std::nullopt;
    return m_origins->contentOrigin(*process, toplevel.title, answered->size);
}

std::optional<Point> AtspiAccessibility::windowContentOrigin(AtspiElement& e)
{
    Toplevel* toplevel = toplevelOf(e);
    std::optional<Rect> answered;
    return toplevel ? contentOrigin(*toplevel, answered) : std::nullopt;
}

Point AtspiAccessibility::screenOffset(AtspiElement& e)
{
    Toplevel* toplevel = toplevelOf(e);
    if (!toplevel)
        return {};
    Point offset = e.rootPane ? rootPaneShift(*e.rootPane) : Point{};
    const Point window = windowOffset(*toplevel);
    offset.x += window.x;
    offset.y += window.y;
    return offset;
}

Point AtspiAccessibility::rootPaneShift(AtspiElement& pane)
{
    // Asked once per task of the main loop: the bars above it may come and go as the application
    // lays out its window.
    const std::uint64_t task = thisTask();
    if (task != 0 && pane.paneShiftTask == task)
        return pane.paneShift;
    pane.paneShift = {};
    pane.paneShiftTask = task;
    const auto container = paneContainer(pane);
    if (!container)
        return {};
    const auto answered = answeredFrame(pane.object());
    const auto shown = answeredFrame(container->object());
    if (answered && shown) {
        if (auto shift = EmbeddedRootPane::shift(*answered, *shown))
            pane.paneShift = *shift;
    }
    return pane.paneShift;
}

std::shared_ptr<AtspiElement> AtspiAccessibility::paneContainer(AtspiElement& pane)
{
    if (pane.paneContainerLayout == m_ancestryLayout)
        return pane.paneContainer;
    pane.paneContainer.reset();
    pane.paneContainerLayout = m_ancestryLayout;
    Ref<AtspiAccessible> parent(atspi_accessible_get_parent(pane.object(), nullptr));
    CallError error;
    const AtspiRole role = parent ? roleOf(parent.get(), error) : ATSPI_ROLE_INVALID;
    if (!parent || error)
        return nullptr;
    if (!isWindowRole(role)) {
        pane.paneContainer = wrap(parent.release());
        return pane.paneContainer;
    }
    // LibreOffice names its window as the pane's parent while a container of GTK's, below the
    // window, lists the pane among its children: the one that holds it is looked for, a few
    // levels down.
    constexpr int maxLevels = 3;
    constexpr int maxChildren = 16;
    std::vector<Ref<AtspiAccessible>> level;
    level.push_back(std::move(parent));
    for (int depth = 0; depth < maxLevels && !level.empty(); ++depth) {
        std::vector<Ref<AtspiAccessible>> next;
        for (const auto& node : level) {
            const int n = std::min(atspi_accessible_get_child_count(node.get(), nullptr), maxChildren);
            for (int i = 0; i < n; ++i) {
                Ref<AtspiAccessible> child(atspi_accessible_get_child_at_index(node.get(), i, nullptr));
                if (!child)
                    continue;
                if (child.get() == pane.object()) {
                    // Held by the window itself: no container of its own.
                    if (depth > 0)
                        pane.paneContainer = wrap(static_cast<AtspiAccessible*>(g_object_ref(node.get())));
                    return pane.paneContainer;
                }
                next.push_back(std::move(child));
            }
        }
        level = std::move(next);
    }
    return nullptr;
}

Point AtspiAccessibility::windowOffset(Toplevel& toplevel)
{
    if (toplevel.answersRelativeToWindow == false)
        return {};
    std::optional<Rect> answered;
    if (toplevel.answersRelativeToWindow == true)
        return contentOrigin(toplevel, answered).value_or(Point{});
    answered = answeredFrame(toplevel.element->object());
    if (!answered)
        return {};
    if (answered->origin != Point{}) {
        toplevel.answersRelativeToWindow = false;
        return {};
    }
    const auto origin = contentOrigin(toplevel, answered);
    if (!origin || !WindowOrigins::answersRelativeToWindow(answered->origin, *origin))
        return {}; // shown at the screen's corner: both readings agree for now
    toplevel.answersRelativeToWindow = true;
    return *origin;
}

std::optional<Rect> AtspiAccessibility::extentsOf(AtspiElement& e, AXError& failure)
{
    if (e.extents && e.extentsTask == m_task) {
        // Serves the one read that pairs with the call before; the next pair asks again.
        auto paired = e.extents;
        e.extents.reset();
        return paired;
    }
    Ref<AtspiComponent> component(atspi_accessible_get_component_iface(e.object()));
    if (!component) {
        failure = AXError::attributeUnsupported;
        return std::nullopt;
    }
    CallError error;
    auto rect = rectOf(atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, error.out()));
    if (error || !rect) {
        failure = error ? error.axError() : AXError::noValue;
        return std::nullopt;
    }
    const Point offset = screenOffset(e);
    rect->origin.x += offset.x;
    rect->origin.y += offset.y;
    e.extents = rect;
    e.extentsTask = thisTask();
    return rect;
}

std::uint64_t AtspiAccessibility::thisTask()
{
    if (!MainLoop::installed())
        return 0;
    if (!m_taskEndPosted) {
        // What is kept for the task that asked is dropped once it has ended.
        m_taskEndPosted = true;
        MainLoop::main().post([weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                ++self->m_task;
                self->m_taskEndPosted = false;
            }
        });
    }
    return m_task;
}

AXResult AtspiAccessibility::textAttribute(AtspiElement& e, std::string_view a, bool secure)
{
    auto ok = [](AXValue v) { return AXResult{AXError::success, std::move(v)}; };
    Ref<AtspiText> text(atspi_accessible_get_text_iface(e.object()));
    if (!text)
        return {AXError::attributeUnsupported, {}};
    CallError error;
    if (secure) {
        // A secure field's text is never read: its length stands in for it, one bullet per character.
        const int count = atspi_text_get_character_count(text.get(), error.out());
        if (error)
            return {error.axError(), {}};
        if (a == "AXValue") {
            std::string bullets;
            for (int i = 0; i < count; ++i)
                bullets += "\u2022";
            return ok(std::move(bullets));
        }
        if (a == "AXNumberOfCharacters")
            return ok(std::int64_t(count));
        if (a == "AXSelectedTextRange") {
            const int caret = atspi_text_get_caret_offset(text.get(), error.out());
            return error ? AXResult{error.axError(), {}} : ok(AXRange{caret, 0});
        }
        return {AXError::noValue, {}};
    }

    if (auto rich = currentRichReading(e))
        return richTextAttribute(*rich, a);
    using Pairing = AtspiElement::TextPairing;
    if (a == "AXValue" || a == "AXNumberOfCharacters" || a == "AXVisibleCharacterRange") {
        e.text.reset();
        auto value = textOf(text.get(), error);
        if (!value)
            return {error.axError(), {}};
        if (AtspiRichText::holdsObjects(*value)) {
            AXError richError = AXError::success;
            if (auto rich = richReading(e, text.get(), *value, std::nullopt, richError))
                return richTextAttribute(*rich, a);
            if (richError != AXError::success)
                return {richError, {}};
        }
        if (a == "AXValue") {
            // The caret read right after the value counts its offsets in the same text.
            keepText(e, value, Pairing::caretAfterValue, thisTask());
            return ok(std::move(*value));
        }
        const auto length = CodePointOffsets::toUtf16(*value, CodePointOffsets::codePointCount(*value));
        return a == "AXNumberOfCharacters" ? ok(length) : ok(AXRange{0, length});
    }
    // The selection, or the caret as an empty range.
    const std::int64_t caret = atspi_text_get_caret_offset(text.get(), error.out());
    if (error)
        return {error.axError(), {}};
    std::int64_t start = caret;
    std::int64_t end = start;
    // Asked at once rather than after the count of selections: without one, toolkits answer an
    // empty range (or an error), which leaves the caret.
    if (AtspiRange* r = atspi_text_get_selection(text.get(), 0, nullptr)) {
        if (r->end_offset > r->start_offset) {
            start = r->start_offset;
            end = r->end_offset;
        }
        g_free(r);
    }
    // Offsets count code points, and UTF-16 units are counted in the text: the text read with the
    // value just before, unless it is too short for them (it changed since). A caret read afresh
    // leaves its text for the bounds asked next. The selected text itself is always read afresh.
    std::optional<std::string> value;
    if (a == "AXSelectedText") {
        e.text.reset();
        value = textOf(text.get(), error);
    } else {
        const std::uint64_t task = thisTask();
        bool paired = false;
        value = pairedText(e, text.get(), error, Pairing::caretAfterValue, task, paired);
        if (value && paired && CodePointOffsets::codePointCount(*value) < end)
            value = textOf(text.get(), error);
        else if (!paired)
            keepText(e, value, Pairing::boundsAfterCaret, task);
    }
    if (!value)
        return {error.axError(), {}};
    if (AtspiRichText::holdsObjects(*value)) {
        AXError richError = AXError::success;
        if (auto rich = richReading(e, text.get(), *value, caret, richError))
            return richTextAttribute(*rich, a);
        if (richError != AXError::success)
            return {richError, {}};
    }
    const std::int64_t from = CodePointOffsets::toUtf16(*value, start);
    const std::int64_t to = CodePointOffsets::toUtf16(*value, end);
    if (a == "AXSelectedTextRange")
        return ok(AXRange{from, to - from});
    // AXSelectedText
    const auto bytesFrom = g_utf8_offset_to_pointer(value->c_str(), static_cast<glong>(start)) - value->c_str();
    const auto bytesTo = g_utf8_offset_to_pointer(value->c_str(), static_cast<glong>(end)) - value->c_str();
    return ok(value->substr(static_cast<std::size_t>(bytesFrom), static_cast<std::size_t>(bytesTo - bytesFrom)));
}

std::shared_ptr<const RichTextReading> AtspiAccessibility::currentRichReading(AtspiElement& e)
{
    if (!e.rich || e.richTask == 0 || e.richTask != thisTask())
        return nullptr;
    return e.rich;
}

std::shared_ptr<const RichTextReading> AtspiAccessibility::richReading(AtspiElement& e, AtspiText* text,
                                                                       const std::string& value,
                                                                       std::optional<std::int64_t> caret, AXError& error)
{
    error = AXError::success;
    if (!AtspiRichText::reads(e.object()))
        return nullptr;
    if (!caret) {
        CallError caretError;
        caret = atspi_text_get_caret_offset(text, caretError.out());
        if (caretError) {
            error = caretError.axError();
            return nullptr;
        }
    }
    // The reading before stays until this one is made: the elements both name keep what was
    // learnt of them (their layout).
    auto reading = AtspiRichText::read(e, value, *caret,
                                       [this](AtspiAccessible* object) { return wrap(object); }, error);
    if (!reading) {
        // An editor that cannot be read whole offers no text: never one with holes in it.
        if (error == AXError::success)
            error = AXError::noValue;
        e.rich.reset();
        return nullptr;
    }
    e.rich = std::make_shared<const RichTextReading>(std::move(*reading));
    e.richTask = thisTask();
    return e.rich;
}

AXResult AtspiAccessibility::richTextAttribute(const RichTextReading& rich, std::string_view a)
{
    const std::string& flat = rich.flat.text();
    const std::int64_t length16 = CodePointOffsets::toUtf16(flat, rich.flat.length());
    if (a == "AXValue")
        return {AXError::success, AXValue(flat)};
    if (a == "AXNumberOfCharacters")
        return {AXError::success, AXValue(length16)};
    if (a == "AXVisibleCharacterRange")
        return {AXError::success, AXValue(AXRange{0, length16})};
    // The caret, where the element that holds it says it is; a selection is read as its caret.
    const auto caret = rich.flat.caret();
    if (!caret)
        return {AXError::noValue, {}};
    if (a == "AXSelectedTextRange")
        return {AXError::success, AXValue(AXRange{CodePointOffsets::toUtf16(flat, *caret), 0})};
    return {AXError::success, AXValue(std::string())};
}

AXResult AtspiAccessibility::richRangeAttribute(AtspiElement& e, const RichTextReading& rich, std::string_view attribute,
                                                AXRange range)
{
    const std::string& flat = rich.flat.text();
    const std::int64_t total16 = CodePointOffsets::toUtf16(flat, rich.flat.length());
    if (range.location > total16)
        return {AXError::illegalArgument, {}};
    const std::int64_t end16 = std::min(range.location + range.length, total16);
    const std::int64_t from = CodePointOffsets::fromUtf16(flat, range.location);
    std::int64_t to = CodePointOffsets::fromUtf16(flat, end16);
    if (CodePointOffsets::toUtf16(flat, to) < end16)
        ++to;
    to = std::max(to, from);
    if (attribute == "AXStringForRange") {
        const auto bytesFrom = g_utf8_offset_to_pointer(flat.c_str(), static_cast<glong>(from)) - flat.c_str();
        const auto bytesTo = g_utf8_offset_to_pointer(flat.c_str(), static_cast<glong>(to)) - flat.c_str();
        return {AXError::success, AXValue(flat.substr(static_cast<std::size_t>(bytesFrom),
                                                      static_cast<std::size_t>(bytesTo - bytesFrom)))};
    }
    // Bounds are asked of the elements that draw the characters: the editor's own text measures
    // only the objects' stand-ins.
    auto bounds = [&](int index, std::int64_t elementFrom, std::int64_t elementTo) -> AXResult {
        AtspiElement& drawing = rich.elements[static_cast<std::size_t>(index)] ? *rich.elements[static_cast<std::size_t>(index)] : e;
        limitCalls(&e);
        Ref<AtspiText> text(atspi_accessible_get_text_iface(drawing.object()));
        if (!text)
            return {AXError::noValue, {}};
        return characterBounds(drawing, text.get(), elementFrom, elementTo, rich.lengths[static_cast<std::size_t>(index)]);
    };
    if (from == to) {
        const auto place = rich.flat.positionAt(from);
        if (!place)
            return {AXError::noValue, {}};
        return bounds(place->element, place->offset, place->offset);
    }
    const auto runs = rich.flat.runsWithin(from, to);
    if (runs.empty())
        return {AXError::noValue, {}}; // only line breaks between blocks: nothing draws them
    AXResult first = bounds(runs.front().element, runs.front().elementStart, runs.front().elementStart + runs.front().length);
    if (runs.size() == 1 || !first.ok())
        return first;
    AXResult last = bounds(runs.back().element, runs.back().elementStart, runs.back().elementStart + runs.back().length);
    const auto a = first.value.asRect();
    const auto b = last.ok() ? last.value.asRect() : std::nullopt;
    if (!a || !b)
        return first;
    const double minX = std::min(a->minX(), b->minX());
    const double minY = std::min(a->minY(), b->minY());
    return {AXError::success,
            AXValue(Rect(minX, minY, std::max(a->maxX(), b->maxX()) - minX, std::max(a->maxY(), b->maxY()) - minY))};
}

AXError AtspiAccessibility::setRichSelection(AtspiElement& e, AtspiText* text, const std::string& value, AXRange range)
{
    AXError error = AXError::success;
    auto rich = richReading(e, text, value, std::nullopt, error);
    e.rich.reset(); // the caret moves
    if (!rich)
        return error == AXError::success ? AXError::attributeUnsupported : error;
    const std::string& flat = rich->flat.text();
    const auto from = rich->flat.positionAt(CodePointOffsets::fromUtf16(flat, range.location));
    const auto to = rich->flat.positionAt(CodePointOffsets::fromUtf16(flat, range.location + range.length));
    // A selection is made within one element; one across paragraphs is the editor's own to make.
    if (!from || !to || from->element != to->element)
        return AXError::attributeUnsupported;
    const auto& drawing = rich->elements[static_cast<std::size_t>(from->element)];
    Ref<AtspiText> target(atspi_accessible_get_text_iface(drawing ? drawing->object() : e.object()));
    if (!target)
        return AXError::attributeUnsupported;
    CallError callError;
    if (to->offset > from->offset)
        atspi_text_set_selection(target.get(), 0, static_cast<gint>(from->offset), static_cast<gint>(to->offset),
                                 callError.out());
    else
        atspi_text_set_caret_offset(target.get(), static_cast<gint>(from->offset), callError.out());
    return callError ? callError.axError() : AXError::success;
}

AXResult AtspiAccessibility::copyParameterizedAttribute(const AXElement& element, std::string_view attribute,
                                                        const AXValue& parameter)
{
    auto e = resolve(element);
    if (!e)
        return {AXError::illegalArgument, {}};
    if (e->kind() != AtspiElement::Kind::accessible)
        return {AXError::parameterizedAttributeUnsupported, {}};
    if (attribute != "AXBoundsForRange" && attribute != "AXStringForRange")
        return {AXError::parameterizedAttributeUnsupported, {}};
    auto range = parameter.asRange();
    if (!range || range->location < 0 || range->length < 0)
        return {AXError::illegalArgument, {}};
    limitCalls(e.get());
    Ref<AtspiText> text(atspi_accessible_get_text_iface(e->object()));
    if (!text)
        return {AXError::parameterizedAttributeUnsupported, {}};
    if (auto rich = currentRichReading(*e))
        return richRangeAttribute(*e, *rich, attribute, *range);
    CallError error;
    const bool secure = roleOf(*e, error) == ATSPI_ROLE_PASSWORD_TEXT;
    if (error)
        return {error.axError(), {}};
    std::string value;
    if (secure) {
        // Offsets of a secure field count its hidden characters; its text is never asked for.
        const int count = atspi_text_get_character_count(text.get(), error.out());
        for (int i = 0; i < count; ++i)
            value += '*';
    } else if (attribute == "AXStringForRange") {
        e->text.reset();
        if (auto read = textOf(text.get(), error))
            value = std::move(*read);
    } else {
        // The bounds at a caret just read count their offsets in the caret's text, unless it is too
        // short for them (it changed since).
        bool paired = false;
        if (auto read = pairedText(*e, text.get(), error, AtspiElement::TextPairing::boundsAfterCaret, thisTask(), paired))
            value = std::move(*read);
        const std::int64_t end16 = range->location + range->length;
        if (paired && CodePointOffsets::toUtf16(value, CodePointOffsets::codePointCount(value)) < end16) {
            if (auto again = textOf(text.get(), error))
                value = std::move(*again);
        }
    }
    if (error)
        return {error.axError(), {}};
    if (!secure && AtspiRichText::holdsObjects(value)) {
        AXError richError = AXError::success;
        if (auto rich = richReading(*e, text.get(), value, std::nullopt, richError))
            return richRangeAttribute(*e, *rich, attribute, *range);
        if (richError != AXError::success)
            return {richError, {}};
    }
    const std::int64_t total16 = CodePointOffsets::toUtf16(value, CodePointOffsets::codePointCount(value));
    if (range->location > total16)
        return {AXError::illegalArgument, {}};
    const std::int64_t from = CodePointOffsets::fromUtf16(value, range->location);
    // The end rounds up so a range that splits a surrogate pair covers the whole character.
    std::int64_t to = CodePointOffsets::fromUtf16(value, std::min(range->location + range->length, total16));
    if (CodePointOffsets::toUtf16(value, to) < std::min(range->location + range->length, total16))
        ++to;
    to = std::max(to, from);

    if (attribute == "AXStringForRange") {
        if (secure)
            return {AXError::noValue, {}};
        const auto bytesFrom = g_utf8_offset_to_pointer(value.c_str(), static_cast<glong>(from)) - value.c_str();
        const auto bytesTo = g_utf8_offset_to_pointer(value.c_str(), static_cast<glong>(to)) - value.c_str();
        return {AXError::success, AXValue(value.substr(static_cast<std::size_t>(bytesFrom),
                                                       static_cast<std::size_t>(bytesTo - bytesFrom)))};
    }
    return characterBounds(*e, text.get(), from, to, CodePointOffsets::codePointCount(value));
}

AXResult AtspiAccessibility::characterBounds(AtspiElement& e, AtspiText* text, std::int64_t from, std::int64_t to,
                                             std::int64_t count)
{
    // Screen positions first; a toolkit that answers only relative to its window (GTK 4) is
    // carried to the screen from there, and one that answers those for the screen's is moved too.
    AXError extentsError = AXError::success;
    auto onScreen = [&](auto ask) -> std::optional<Rect> {
        CallError screenError;
        auto r = rectOf(ask(ATSPI_COORD_TYPE_SCREEN, screenError.out()));
        if (!screenError && r) {
            if (r->size.height != 0 || r->size.width != 0) {
                const Point offset = screenOffset(e);
                r->origin.x += offset.x;
                r->origin.y += offset.y;
            }
            return r;
        }
        extentsError = screenError ? screenError.axError() : AXError::noValue;
        if (extentsError == AXError::cannotComplete || extentsError == AXError::invalidUIElement)
            return std::nullopt; // a hung or gone application is not asked twice
        CallError windowError;
        auto w = rectOf(ask(ATSPI_COORD_TYPE_WINDOW, windowError.out()));
        if (windowError || !w)
            return std::nullopt;
        const auto origin = windowContentOrigin(e);
        if (!origin)
            return std::nullopt;
        w->origin.x += origin->x;
        w->origin.y += origin->y;
        extentsError = AXError::success;
        return w;
    };
    // A character's box as the toolkit answers it. One without height is kept: some toolkits
    // (KDE's text editor) measure only a character's advance on its line, which still tells where
    // the character is; the caret's reader decides what it can take from it. A box of negative
    // size (what the same editor answers at a line's end) tells nothing.
    auto characterBox = [&](std::int64_t offset) -> std::optional<Rect> {
        auto r = onScreen([&](AtspiCoordType type, GError** out) {
            return atspi_text_get_character_extents(text, static_cast<gint>(offset), type, out);
        });
        if (!r || r->size.height < 0 || r->size.width < 0 || (r->size.height == 0 && r->size.width == 0))
            return std::nullopt;
        return r;
    };
    auto characterRect = [&](std::int64_t offset) -> std::optional<Rect> {
        auto r = characterBox(offset);
        return r && r->height() > 0 ? r : std::nullopt;
    };
    if (from == count) {
        // At the end of the text there is no character to measure: the caret stands at the trailing
        // edge of the one before it.
        if (count == 0)
            return {AXError::noValue, {}};
        auto before = characterBox(count - 1);
        if (!before)
            return {AXError::noValue, {}};
        return {AXError::success, AXValue(Rect(before->maxX(), before->minY(), 0, before->height()))};
    }
    if (to == from) {
        auto at = characterBox(from);
        if (!at)
            return {AXError::noValue, {}};
        return {AXError::success, AXValue(Rect(at->minX(), at->minY(), 0, at->height()))};
    }
    if (to == from + 1) {
        // One character is its own box: a toolkit's range (Qt's) also takes in the character after
        // it, which at a line's end is the start of the next line.
        auto one = characterBox(from);
        if (!one)
            return {extentsError == AXError::success ? AXError::noValue : extentsError, {}};
        return {AXError::success, AXValue(*one)};
    }
    // A toolkit whose characters have no height makes its ranges of them too: their height is
    // whatever came of uniting nothing, not the lines they cover.
    if (auto first = characterBox(from); first && first->height() == 0)
        return {AXError::noValue, {}};
    auto r = onScreen([&](AtspiCoordType type, GError** out) {
        return atspi_text_get_range_extents(text, static_cast<gint>(from), static_cast<gint>(to), type, out);
    });
    if (!r && extentsError != AXError::cannotComplete && extentsError != AXError::invalidUIElement) {
        // Toolkits that measure characters but not ranges (GTK 4): the box of the first and the
        // last character.
        auto first = characterRect(from);
        auto last = to - 1 == from ? first : characterRect(to - 1);
        if (first && last) {
            const double minX = std::min(first->minX(), last->minX());
            const double minY = std::min(first->minY(), last->minY());
            r = Rect(minX, minY, std::max(first->maxX(), last->maxX()) - minX,
                     std::max(first->maxY(), last->maxY()) - minY);
            extentsError = AXError::success;
        }
    }
    if (extentsError != AXError::success)
        return {extentsError, {}};
    if (!r || r->height() <= 0)
        return {AXError::noValue, {}};
    return {AXError::success, AXValue(*r)};
}

AXError AtspiAccessibility::setAttribute(const AXElement& element, std::string_view attribute, const AXValue& value)
{
    auto e = resolve(element);
    if (!e)
        return AXError::illegalArgument;
    if (e->kind() != AtspiElement::Kind::accessible)
        return e->kind() == AtspiElement::Kind::absentApplication ? AXError::invalidUIElement : AXError::attributeUnsupported;
    limitCalls(e.get());
    // What is written makes a text read before it stale.
    e->text.reset();
    e->rich.reset();
    CallError error;
    AtspiAccessible* object = e->object();
    if (attribute == "AXFocused") {
        if (!value.asBool())
            return AXError::illegalArgument;
        if (!*value.asBool())
            return AXError::success;
        Ref<AtspiComponent> component(atspi_accessible_get_component_iface(object));
        if (!component)
            return AXError::attributeUnsupported;
        atspi_component_grab_focus(component.get(), error.out());
        return error ? error.axError() : AXError::success;
    }
    if (attribute != "AXSelectedTextRange" && attribute != "AXValue" && attribute != "AXSelectedText")
        return AXError::attributeUnsupported;
    Ref<AtspiText> text(atspi_accessible_get_text_iface(object));
    if (!text)
        return AXError::attributeUnsupported;
    if (attribute == "AXSelectedTextRange") {
        auto range = value.asRange();
        if (!range || range->location < 0 || range->length < 0)
            return AXError::illegalArgument;
        auto current = textOf(text.get(), error);
        if (!current)
            return error.axError();
        if (AtspiRichText::holdsObjects(*current) && AtspiRichText::reads(object))
            return setRichSelection(*e, text.get(), *current, *range);
        const auto from = CodePointOffsets::fromUtf16(*current, range->location);
        const auto to = CodePointOffsets::fromUtf16(*current, range->location + range->length);
        if (to > from && atspi_text_get_n_selections(text.get(), nullptr) > 0)
            atspi_text_set_selection(text.get(), 0, static_cast<gint>(from), static_cast<gint>(to), error.out());
        else if (to > from)
            atspi_text_add_selection(text.get(), static_cast<gint>(from), static_cast<gint>(to), error.out());
        else
            atspi_text_set_caret_offset(text.get(), static_cast<gint>(from), error.out());
        return error ? error.axError() : AXError::success;
    }
    auto newText = value.asString();
    if (!newText)
        return AXError::illegalArgument;
    Ref<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(object));
    if (!editable)
        return AXError::attributeUnsupported;
    // A rich editor is written the way a person writes in it, with keys at its caret: its page
    // keeps its own document and hears only of what is typed (and the editor's own text holds
    // nothing but stand-ins for its paragraphs).
    if (auto current = textOf(text.get(), error); current && AtspiRichText::holdsObjects(*current)
                                                  && AtspiRichText::reads(object))
        return AXError::attributeUnsupported;
    if (error)
        return error.axError();
    if (attribute == "AXValue") {
        atspi_editable_text_set_text_contents(editable.get(), newText->c_str(), error.out());
        return error ? error.axError() : AXError::success;
    }
    // AXSelectedText: the selection (or nothing, at the caret) is replaced and the caret follows the
    // new text.
    std::int64_t start = atspi_text_get_caret_offset(text.get(), error.out());
    if (error)
        return error.axError();
    std::int64_t end = start;
    // Asked at once rather than after the count of selections: without one, toolkits answer an
    // empty range (or an error), which leaves the caret.
    if (AtspiRange* r = atspi_text_get_selection(text.get(), 0, nullptr)) {
        if (r->end_offset > r->start_offset) {
            start = r->start_offset;
            end = r->end_offset;
        }
        g_free(r);
    }
    if (end > start) {
        atspi_editable_text_delete_text(editable.get(), static_cast<gint>(start), static_cast<gint>(end), error.out());
        if (error)
            return error.axError();
    }
    const auto inserted = static_cast<gint>(g_utf8_strlen(newText->c_str(), -1));
    atspi_editable_text_insert_text(editable.get(), static_cast<gint>(start), newText->c_str(),
                                    static_cast<gint>(newText->size()), error.out());
    if (error)
        return error.axError();
    atspi_text_set_caret_offset(text.get(), static_cast<gint>(start) + inserted, nullptr);
    return AXError::success;
}

AXResult AtspiAccessibility::attributeNames(const AXElement& element)
{
    auto e = resolve(element);
    if (!e)
        return {AXError::illegalArgument, {}};
    auto list = [](std::initializer_list<const char*> names) {
        AXArray out;
        for (const char* n : names)
            out.emplace_back(n);
        return AXResult{AXError::success, AXValue(std::move(out))};
    };
    if (e->kind() == AtspiElement::Kind::systemWide)
        return list({"AXRole", "AXFocusedUIElement", "AXFocusedApplication"});
    if (e->kind() == AtspiElement::Kind::absentApplication)
        return {AXError::invalidUIElement, {}};
    limitCalls(e.get());
    CallError error;
    const AtspiRole role = roleOf(*e, error);
    if (error)
        return {error.axError(), {}};
    if (role == ATSPI_ROLE_APPLICATION)
        return list({"AXRole", "AXTitle", "AXChildren", "AXFocusedUIElement", "AXFocusedWindow", "AXMainWindow", "AXWindows"});
    Ref<AtspiText> text(atspi_accessible_get_text_iface(e->object()));
    if (text)
        return list({"AXRole", "AXSubrole", "AXTitle", "AXDescription", "AXFocused", "AXEnabled", "AXPosition", "AXSize",
                     "AXParent", "AXChildren", "AXWindow", "AXTopLevelUIElement", "AXValue", "AXNumberOfCharacters",
                     "AXSelectedTextRange", "AXSelectedText", "AXVisibleCharacterRange"});
    return list({"AXRole", "AXSubrole", "AXTitle", "AXDescription", "AXFocused", "AXEnabled", "AXPosition", "AXSize",
                 "AXParent", "AXChildren", "AXWindow", "AXTopLevelUIElement"});
}

AXError AtspiAccessibility::setMessagingTimeout(const AXElement& element, double seconds)
{
    auto e = resolve(element);
    if (!e || seconds < 0)
        return AXError::illegalArgument;
    // Zero restores the default, as the system's call does.
    if (e->kind() == AtspiElement::Kind::systemWide)
        m_defaultTimeout = seconds > 0 ? seconds : 6.0;
    else
        e->messagingTimeout = seconds > 0 ? std::optional(seconds) : std::nullopt;
    return AXError::success;
}

std::optional<std::int32_t> AtspiAccessibility::pid(const AXElement& element)
{
    auto e = resolve(element);
    if (!e || e->kind() == AtspiElement::Kind::systemWide)
        return std::nullopt;
    if (e->kind() == AtspiElement::Kind::absentApplication)
        return e->absentPid();
    if (e->process)
        return e->process;
    limitCalls(e.get());
    e->process = processOf(e->object());
    return e->process;
}

std::unique_ptr<AXObserver> AtspiAccessibility::createObserver(std::int32_t pid, ObserverCallback callback)
{
    limitCalls(nullptr);
    Ref<AtspiAccessible> app(applicationOf(pid));
    if (!app)
        return nullptr;
    auto state = std::make_shared<AtspiObserverState>();
    state->pid = pid;
    state->callback = std::move(callback);
    state->owner = weak_from_this();
    state->main = MainLoop::main().poster();
    return std::make_unique<AtspiObserver>(std::move(state));
}

bool AtspiAccessibility::isProcessTrusted()
{
    // Reaching the bus is the whole grant: the session enabled accessibility for every client.
    return true;
}

bool AtspiAccessibility::isProcessTrustedWithPrompt(bool)
{
    return true;
}

} // namespace veln::x11
