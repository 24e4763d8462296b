#include "platform/sim/SimEventSystem.h"

#include "base/MainLoop.h"

#include <algorithm>

namespace veln::sim {

std::shared_ptr<SimEventSystem> SimEventSystem::create(Deliver deliver)
{
    return std::shared_ptr<SimEventSystem>(new SimEventSystem(std::move(deliver)));
}

std::shared_ptr<EventTap> SimEventSystem::createTap(TapLocation, TapPlacement placement, TapOptions,
                                                    std::uint64_t eventMask, TapCallback callback)
{
    if (!m_listenAccess.load() || !callback)
        return nullptr;
    auto tap = std::make_shared<SimEventTap>(weak_from_this(), eventMask, std::move(callback));
    std::lock_guard lock(m_mutex);
    std::erase_if(m_taps, [](const TapEntry& e) { return e.tap.expired(); });
    if (placement == TapPlacement::headInsert)
        m_taps.insert(m_taps.begin(), TapEntry{tap.get(), tap});
    else
        m_taps.push_back(TapEntry{tap.get(), tap});
    return tap;
}

std::optional<KeyEvent> SimEventSystem::createKeyboardEvent(EventSourceState, std::int64_t keyCode, bool keyDown)
{
    int remaining = m_failCreations.load();
    while (remaining > 0) {
        if (m_failCreations.compare_exchange_weak(remaining, remaining - 1))
            return std::nullopt;
    }
    KeyEvent event;
    event.type = keyDown ? EventType::keyDown : EventType::keyUp;
    event.keyCode = keyCode;
    return event;
}

void SimEventSystem::post(TapLocation, const KeyEvent& event)
{
    ++m_inFlight;
    route(event, nullptr, MainLoop::installed());
}

void SimEventSystem::route(const KeyEvent& event, const SimEventTap* after, MainLoop* loop)
{
    std::shared_ptr<SimEventTap> next;
    {
        std::lock_guard lock(m_mutex);
        bool passed = after == nullptr;
        for (const TapEntry& entry : m_taps) {
            if (!passed) {
                passed = entry.raw == after;
                continue;
            }
            auto tap = entry.tap.lock();
            if (tap && tap->accepts()) {
                next = std::move(tap);
                break;
            }
        }
    }
    if (next)
        next->enqueue(event, loop, false);
    else
        deliverOnMain(event, loop);
}

void SimEventSystem::deliverOnMain(const KeyEvent& event, MainLoop* loop)
{
    if (!loop) {
        finish();
        return;
    }
    std::weak_ptr<SimEventSystem> weak = weak_from_this();
    loop->post([weak, event] {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_delivered.push_back(event);
        if (self->m_deliver)
            self->m_deliver(event);
        self->finish();
    });
}

void SimEventSystem::disableTap(const std::shared_ptr<EventTap>& tap, EventType reason)
{
    auto sim = std::dynamic_pointer_cast<SimEventTap>(tap);
    if (!sim)
        return;
    sim->setEnabled(false);
    KeyEvent note;
    note.type = reason;
    sim->enqueue(note, MainLoop::installed(), true);
}

void SimEventSystem::disableAllTaps(EventType reason)
{
    std::vector<std::shared_ptr<SimEventTap>> taps;
    {
        std::lock_guard lock(m_mutex);
        for (const TapEntry& e : m_taps) {
            if (auto tap = e.tap.lock())
                taps.push_back(std::move(tap));
        }
    }
    for (const auto& tap : taps)
        disableTap(tap, reason);
}

bool SimEventSystem::allTapsEnabled()
{
    std::lock_guard lock(m_mutex);
    for (const TapEntry& e : m_taps) {
        auto tap = e.tap.lock();
        if (tap && !tap->isEnabled())
            return false;
    }
    return true;
}

void SimEventTap::setEnabled(bool enabled)
{
    std::lock_guard lock(m_mutex);
    m_enabled = enabled;
}

bool SimEventTap::isEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_enabled;
}

bool SimEventTap::accepts() const
{
    std::lock_guard lock(m_mutex);
    return m_enabled && !m_invalid;
}

void SimEventTap::enqueue(const KeyEvent& event, MainLoop* loop, bool notification)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_invalid) {
            m_queue.push_back({event, loop, notification});
            m_wake.notify_one();
            return;
        }
    }
    if (notification)
        return;
    if (auto system = m_system.lock())
        system->route(event, this, loop);
}

void SimEventTap::run()
{
    for (;;) {
        Pending item;
        bool enabled = false;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_invalid || !m_queue.empty(); });
            if (m_invalid)
                return;
            item = std::move(m_queue.front());
            m_queue.pop_front();
            enabled = m_enabled;
        }
        auto system = m_system.lock();
        if (item.notification) {
            m_callback(item.event);
            continue;
        }
        const bool wanted = (m_mask & eventMaskBit(item.event.type)) != 0;
        if (enabled && wanted) {
            std::optional<KeyEvent> passed = m_callback(item.event);
            if (!system)
                continue;
            if (passed)
                system->route(*passed, this, item.loop);
            else
                system->finish();
        } else if (system) {
            system->route(item.event, this, item.loop);
        }
    }
}

void SimEventTap::invalidate()
{
    std::deque<Pending> leftover;
    {
        std::lock_guard lock(m_mutex);
        if (m_invalid)
            return;
        m_invalid = true;
        leftover.swap(m_queue);
        m_wake.notify_all();
    }
    auto system = m_system.lock();
    if (!system)
        return;
    // Events still waiting for this tap go on as if it had never been there.
    for (auto& item : leftover) {
        if (!item.notification)
            system->route(item.event, this, item.loop);
    }
}

} // namespace veln::sim
