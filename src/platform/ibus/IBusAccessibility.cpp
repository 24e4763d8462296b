#include "platform/ibus/IBusAccessibility.h"

#include "base/AliveToken.h"
#include "base/MainLoop.h"
#include "base/Text.h"
#include "platform/Workspace.h"
#include "platform/ibus/CursorRectangle.h"
#include "platform/ibus/IBusInputMethod.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veln::ibus {

namespace {

// The field the engine serves, as one element for as long as the engine's focus stays in it.
class FieldElement final : public AXElementObject {
public:
    explicit FieldElement(unsigned serial) : focus(serial) {}
    const unsigned focus;
};

class IBusAccessibility;

// The bus's observer of a process, told of the engine's field changes as well.
class FieldObserver final : public AXObserver {
public:
    FieldObserver(std::shared_ptr<Accessibility> bus, std::int32_t pid,
                  std::shared_ptr<std::vector<FieldObserver*>> observers, Accessibility::ObserverCallback callback)
        : m_bus(std::move(bus))
        , m_pid(pid)
        , m_inner(m_bus->createObserver(pid, callback))
        , m_observers(std::move(observers))
        , m_callback(std::move(callback))
    {
        m_observers->push_back(this);
    }
    ~FieldObserver() override { std::erase(*m_observers, this); }

    AXError addNotification(const AXElement& element, std::string_view notification) override
    {
        if (notification == "AXValueChanged")
            m_valueChanges = true;
        if (!m_inner) {
            m_awaited.emplace_back(notification);
            return AXError::success;
        }
        return m_inner->addNotification(element, notification);
    }
    AXError removeNotification(const AXElement& element, std::string_view notification) override
    {
        if (notification == "AXValueChanged")
            m_valueChanges = false;
        std::erase(m_awaited, notification);
        return m_inner ? m_inner->removeNotification(element, notification) : AXError::success;
    }

    void fieldChanged(const AXElement& field)
    {
        joinTheBus();
        if (m_valueChanges && m_callback)
            m_callback(field, "AXValueChanged");
    }

private:
    // An application comes to the front before it is on the bus when its start is slow (a busy
    // machine): observed through the engine alone, its own text and caret changes would never be
    // heard, and a reading taken before it applied the last keys would stand. Its first field
    // change after it joined the bus observes it there too. Whatever was asked before can only
    // have been asked of the whole application: no element of it was known. A process that never
    // joins (a toolkit without its bridge) is looked for at most once a second, not at every key.
    void joinTheBus()
    {
        if (m_inner || m_awaited.empty())
            return;
        const SteadyTime now = MainLoop::main().now();
        if (m_lookedFor && now - *m_lookedFor < lookAgainAfter)
            return;
        m_lookedFor = now;
        m_inner = m_bus->createObserver(m_pid, m_callback);
        if (!m_inner)
            return;
        const AXElement application = m_bus->application(m_pid);
        for (const std::string& notification : std::exchange(m_awaited, {}))
            m_inner->addNotification(application, notification);
    }

    std::shared_ptr<Accessibility> m_bus;
    std::int32_t m_pid;
    std::unique_ptr<AXObserver> m_inner;
    std::shared_ptr<std::vector<FieldObserver*>> m_observers;
    Accessibility::ObserverCallback m_callback;
    // Notifications asked for while the process was not on the bus.
    std::vector<std::string> m_awaited;
    static constexpr Millis lookAgainAfter{1000};
    std::optional<SteadyTime> m_lookedFor;
    bool m_valueChanges = false;
};

class IBusAccessibility final : public Accessibility {
public:
    IBusAccessibility(std::shared_ptr<Accessibility> inner, std::shared_ptr<IBusInputMethod> inputMethod,
                      std::shared_ptr<Workspace> workspace, std::function<Rect()> screen)
        : m_inner(std::move(inner))
        , m_inputMethod(std::move(inputMethod))
        , m_workspace(std::move(workspace))
        , m_screen(std::move(screen))
    {
        // The engine tells each new text on its own thread; observers hear of it on main.
        m_inputMethod->setFieldHandler(
            [main = MainLoop::main().poster(), changed = m_alive.guard([this] { fieldChanged(); })](const InputField&) {
                main.post(changed);
            });
    }
    ~IBusAccessibility() override { m_inputMethod->setFieldHandler({}); }

    AXElement systemWide() override { return m_inner->systemWide(); }
    AXElement application(std::int32_t pid) override { return m_inner->application(pid); }

    AXResult copyAttribute(const AXElement& element, std::string_view attribute) override
    {
        if (auto* field = dynamic_cast<FieldElement*>(element.get()))
            return fieldAttribute(*field, attribute);
        AXResult result = m_inner->copyAttribute(element, attribute);
        if (attribute == "AXFocusedUIElement" && m_inputMethod->focused() && !readsTheServedField(result))
            return {AXError::success, AXValue(fieldElement())};
        if ((attribute == "AXValue" || attribute == "AXNumberOfCharacters") && result.ok())
            return withoutTheGhost(element, std::move(result), attribute);
        return result;
    }

    AXResult copyParameterizedAttribute(const AXElement& element, std::string_view attribute,
                                        const AXValue& parameter) override
    {
        auto* field = dynamic_cast<FieldElement*>(element.get());
        if (!field)
            return m_inner->copyParameterizedAttribute(element, attribute, parameter);
        if (attribute != "AXBoundsForRange")
            return {AXError::parameterizedAttributeUnsupported, {}};
        // Every range near the caret is the caret: the client tells nothing else.
        const auto cursor = m_inputMethod->cursorRect();
        if (!current(*field) || !cursor || !isPlausibleCursor(*cursor, m_screen()))
            return {AXError::noValue, {}};
        return {AXError::success, AXValue(Rect(cursor->minX(), cursor->minY(), 0, cursor->height()))};
    }

    AXError setAttribute(const AXElement& element, std::string_view attribute, const AXValue& value) override
    {
        if (dynamic_cast<FieldElement*>(element.get()))
            return AXError::attributeUnsupported;
        // Text put into the field the engine serves goes in as the engine's commit, which keeps the
        // client's preedit and its text around the caret in step; the inserter then types it.
        if (attribute == "AXSelectedText" && m_inputMethod->focused())
            return AXError::attributeUnsupported;
        return m_inner->setAttribute(element, attribute, value);
    }

    AXResult attributeNames(const AXElement& element) override
    {
        if (!dynamic_cast<FieldElement*>(element.get()))
            return m_inner->attributeNames(element);
        AXArray names;
        for (const char* name : {"AXRole", "AXSubrole", "AXValue", "AXNumberOfCharacters", "AXSelectedTextRange",
                                 "AXFocused"})
            names.emplace_back(std::string(name));
        return {AXError::success, AXValue(std::move(names))};
    }

    AXError setMessagingTimeout(const AXElement& element, double seconds) override
    {
        if (dynamic_cast<FieldElement*>(element.get()))
            return AXError::success;
        return m_inner->setMessagingTimeout(element, seconds);
    }

    std::optional<std::int32_t> pid(const AXElement& element) override
    {
        if (!dynamic_cast<FieldElement*>(element.get()))
            return m_inner->pid(element);
        // The engine serves the application in front.
        if (auto front = m_workspace ? m_workspace->frontmostApplication() : std::nullopt)
            return front->pid;
        return std::nullopt;
    }

    std::unique_ptr<AXObserver> createObserver(std::int32_t pid, ObserverCallback callback) override
    {
        // A process the bus does not reach (it shares nothing) is still typed in through the engine.
        return std::make_unique<FieldObserver>(m_inner, pid, m_observers, std::move(callback));
    }

    bool isProcessTrusted() override { return m_inner->isProcessTrusted(); }
    bool isProcessTrustedWithPrompt(bool prompt) override { return m_inner->isProcessTrustedWithPrompt(prompt); }

private:
    // Whether the bus's focused element is the field the engine serves, with its text readable
    // there: the bus then reads more of it (the whole document, not the paragraph around the caret).
    bool readsTheServedField(const AXResult& focused)
    {
        const AXElement element = focused.ok() ? focused.value.asElement() : nullptr;
        if (!element)
            return false;
        const InputField field = m_inputMethod->field();
        // The engine knows a secure field from its declared purpose, which the bus may not show.
        if (field.secure)
            return false;
        if (m_workspace) {
            const auto front = m_workspace->frontmostApplication();
            const auto owner = m_inner->pid(element);
            if (!front || !owner || *owner != front->pid)
                return false;
        }
        // A password field on the bus stays the bus's: a browser tells the engine the field's
        // purpose late, and the keys typed meanwhile would be read as the previous field's text.
        const AXResult subrole = m_inner->copyAttribute(element, "AXSubrole");
        if (subrole.ok() && subrole.value.asString() == "AXSecureTextField")
            return true;
        const AXResult role = m_inner->copyAttribute(element, "AXRole");
        if (role.ok() && role.value.asString() == "AXWebArea")
            return true; // a page's own reading finds its field
        const AXResult count = m_inner->copyAttribute(element, "AXNumberOfCharacters");
        if (!count.ok())
            return false;
        const auto characters = count.value.asInteger().value_or(0);
        if (characters > 0 || (field.leftText.empty() && field.rightText.empty()))
            return true;
        // A page's field the bus shows empty while the engine has text: the browser's bridge lags
        // behind fast typing, and the text around the caret it tells the engine lags further. Read
        // from one and then the other, the field would change under a ghost painted for it, and
        // the Tab pressed for that ghost would be refused.
        return insideAPage(element);
    }

    bool insideAPage(const AXElement& element)
    {
        AXElement current = m_inner->copyAttribute(element, "AXParent").value.asElement();
        for (int tested = 0; current && tested < 8; ++tested) {
            const AXResult role = m_inner->copyAttribute(current, "AXRole");
            if (role.ok() && role.value.asString() == "AXWebArea")
                return true;
            current = m_inner->copyAttribute(current, "AXParent").value.asElement();
        }
        return false;
    }

    // A browser keeps the preedit in its field's value (its text being composed): the ghost at the
    // caret is no text of the field's.
    AXResult withoutTheGhost(const AXElement& element, AXResult result, std::string_view attribute)
    {
        const std::string ghost = m_inputMethod->focused() ? m_inputMethod->ghostText() : std::string();
        if (ghost.empty())
            return result;
        std::optional<std::string> value =
            attribute == "AXValue" ? result.value.asString() : m_inner->copyAttribute(element, "AXValue").value.asString();
        const auto caret = m_inner->copyAttribute(element, "AXSelectedTextRange").value.asRange();
        if (!value || !caret || caret->location < 0)
            return result;
        const std::size_t at = text::utf16Prefix(*value, static_cast<std::size_t>(caret->location)).size();
        if (value->compare(at, ghost.size(), ghost) != 0)
            return result;
        value->erase(at, ghost.size());
        if (attribute == "AXValue")
            return {AXError::success, AXValue(std::move(*value))};
        return {AXError::success, AXValue(static_cast<std::int64_t>(text::utf16Length(*value)))};
    }

    AXElement fieldElement()
    {
        const unsigned focus = m_inputMethod->focusSerial();
        if (!m_field || m_field->focus != focus)
            m_field = std::make_shared<FieldElement>(focus);
        return m_field;
    }

    bool current(const FieldElement& field) const
    {
        return m_inputMethod->focused() && field.focus == m_inputMethod->focusSerial();
    }

    AXResult fieldAttribute(const FieldElement& element, std::string_view attribute)
    {
        if (!current(element))
            return {AXError::invalidUIElement, {}};
        const InputField field = m_inputMethod->field();
        if (attribute == "AXRole")
            return {AXError::success, AXValue(std::string(field.secure ? "AXTextField" : "AXTextArea"))};
        if (attribute == "AXSubrole") {
            if (!field.secure)
                return {AXError::noValue, {}};
            return {AXError::success, AXValue(std::string("AXSecureTextField"))};
        }
        if (attribute == "AXFocused")
            return {AXError::success, AXValue(true)};
        if (field.secure)
            return {AXError::noValue, {}};
        if (attribute == "AXValue")
            return {AXError::success, AXValue(field.leftText + field.rightText)};
        if (attribute == "AXNumberOfCharacters")
            return {AXError::success,
                    AXValue(static_cast<std::int64_t>(text::utf16Length(field.leftText + field.rightText)))};
        if (attribute == "AXSelectedTextRange")
            return {AXError::success, AXValue(AXRange{static_cast<std::int64_t>(text::utf16Length(field.leftText)), 0})};
        return {AXError::noValue, {}};
    }

    void fieldChanged()
    {
        if (!m_inputMethod->focused())
            return;
        const AXElement field = fieldElement();
        // A copy: a callback may end an observer.
        const auto observers = *m_observers;
        for (FieldObserver* observer : observers)
            if (std::find(m_observers->begin(), m_observers->end(), observer) != m_observers->end())
                observer->fieldChanged(field);
    }

    std::shared_ptr<Accessibility> m_inner;
    std::shared_ptr<IBusInputMethod> m_inputMethod;
    std::shared_ptr<Workspace> m_workspace;
    std::function<Rect()> m_screen;
    std::shared_ptr<FieldElement> m_field;
    std::shared_ptr<std::vector<FieldObserver*>> m_observers = std::make_shared<std::vector<FieldObserver*>>();
    AliveToken m_alive; // last: field changes posted to main do nothing once it is gone
};

} // namespace

std::shared_ptr<Accessibility> makeIBusAccessibility(std::shared_ptr<Accessibility> accessibility,
                                                     std::shared_ptr<IBusInputMethod> inputMethod,
                                                     std::shared_ptr<Workspace> workspace,
                                                     std::function<Rect()> screen)
{
    return std::make_shared<IBusAccessibility>(std::move(accessibility), std::move(inputMethod),
                                               std::move(workspace), std::move(screen));
}

} // namespace veln::ibus
