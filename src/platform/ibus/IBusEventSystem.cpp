#include "platform/ibus/IBusEventSystem.h"

#include "base/Text.h"
#include "platform/ibus/IBusInputMethod.h"

#include <algorithm>

namespace veln::ibus {

namespace {

std::string utf8Of(const std::u16string& units)
{
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        text::appendCodePoint(out, c);
    }
    return out;
}

} // namespace

IBusEventSystem::IBusEventSystem(std::shared_ptr<EventSystem> inner, std::shared_ptr<IBusInputMethod> inputMethod,
                                 std::function<void(bool)> standAside, bool keysOnlyThroughEngine)
    : m_inner(std::move(inner))
    , m_inputMethod(std::move(inputMethod))
    , m_keysOnlyThroughEngine(keysOnlyThroughEngine)
{
    if (standAside)
        m_inputMethod->setFocusHandler(std::move(standAside));
}

IBusEventSystem::~IBusEventSystem()
{
    m_inputMethod->setKeyHandler({});
    m_inputMethod->setFocusHandler({});
}

void IBusEventSystem::DecidedKeys::passed(const KeyEvent& keyDown)
{
    constexpr std::size_t limit = 16;
    std::lock_guard lock(m_mutex);
    if (m_passed.size() >= limit)
        m_passed.erase(m_passed.begin());
    m_passed.push_back({keyDown.keyCode, keyDown.flags & EventFlags::modifierMask, std::chrono::steady_clock::now()});
}

bool IBusEventSystem::DecidedKeys::take(const KeyEvent& keyDown)
{
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(m_mutex);
    std::erase_if(m_passed, [&](const Passed& p) { return now - p.at > decidedKeyBound; });
    const auto it = std::find_if(m_passed.begin(), m_passed.end(), [&](const Passed& p) {
        return p.keyCode == keyDown.keyCode && p.modifiers == (keyDown.flags & EventFlags::modifierMask);
    });
    if (it == m_passed.end())
        return false;
    m_passed.erase(m_passed.begin(), it + 1);
    return true;
}

std::shared_ptr<EventTap> IBusEventSystem::createTap(TapLocation location, TapPlacement placement, TapOptions options,
                                                     std::uint64_t eventMask, TapCallback callback)
{
    auto decided = m_decided;
    if (options == TapOptions::active && (eventMask & eventMaskBit(EventType::keyDown))) {
        m_inputMethod->setKeyHandler([callback, decided](const KeyEvent& keyDown) {
            // Decided already, before the application had it.
            if (decided->take(keyDown))
                return false;
            return !callback(keyDown).has_value();
        });
    }
    auto inputMethod = m_inputMethod;
    return m_inner->createTap(location, placement, options, eventMask,
                              [inputMethod, callback, decided](const KeyEvent& event) -> std::optional<KeyEvent> {
                                  const bool isKey = event.type == EventType::keyDown ||
                                                     event.type == EventType::keyUp ||
                                                     event.type == EventType::flagsChanged;
                                  // A key held back here is decided here: swallowed, it never
                                  // reaches the engine. Others are the engine's while it serves.
                                  if (isKey && !event.heldBack && inputMethod->focused())
                                      return event;
                                  auto answer = callback(event);
                                  if (answer && event.heldBack && event.type == EventType::keyDown)
                                      decided->passed(event);
                                  return answer;
                              });
}

std::optional<KeyEvent> IBusEventSystem::createKeyboardEvent(EventSourceState source, std::int64_t keyCode,
                                                             bool keyDown)
{
    return m_inner->createKeyboardEvent(source, keyCode, keyDown);
}

void IBusEventSystem::post(TapLocation location, const KeyEvent& event)
{
    // This program's own typed text (tagged, with its text and no shortcut modifier) goes in through
    // the engine, which the field is listening to: typed keys would come back to the engine as keys.
    const bool ownText = event.sourceUserData != 0 && !event.unicode.empty() &&
                         (event.flags & (EventFlags::command | EventFlags::control)) == 0 &&
                         (event.type == EventType::keyDown || event.type == EventType::keyUp);
    if (ownText && m_inputMethod->focused()) {
        if (event.type == EventType::keyDown)
            m_inputMethod->commit(utf8Of(event.unicode));
        return;
    }
    m_inner->post(location, event);
}

bool IBusEventSystem::handBack(const KeyEvent& keyDown)
{
    // Back the way it came: a key the wrapped stream held never reached the engine, and a press
    // the engine consumed earlier (for another field, perhaps) is not this one.
    if (keyDown.heldBack)
        return m_inner->handBack(keyDown);
    return m_inputMethod->handBack(keyDown) || m_inner->handBack(keyDown);
}

bool IBusEventSystem::listenAccessGranted()
{
    if (m_keysOnlyThroughEngine)
        return m_inputMethod->isCurrentInputSource();
    return m_inner->listenAccessGranted();
}

bool IBusEventSystem::requestListenAccess()
{
    // Only the user can choose the input source.
    if (m_keysOnlyThroughEngine)
        return m_inputMethod->isCurrentInputSource();
    return m_inner->requestListenAccess();
}

} // namespace veln::ibus
