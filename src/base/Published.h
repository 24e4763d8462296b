// An observable value on the main thread. Every assignment notifies, equal or not, with the new
// value, before the stored value changes (observers that read get() still see the old one).
// Subscribing does not replay the current value; a Subscription unsubscribes when destroyed.
// An assignment made by an observer while an assignment is being delivered waits until that one
// has reached every observer and been stored, then is delivered in turn: every observer hears
// the values in assignment order, and the last assignment is the value that stays.
#pragma once

#include "base/MainLoop.h"

#include <algorithm>
#include <cassert>
#include <deque>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace veln {

// Keeps a subscription (and whatever adaptor state it needs) alive; destroying it detaches.
class Subscription {
public:
    Subscription() = default;
    Subscription(std::function<void()> cancel, std::shared_ptr<void> state = {})
        : m_cancel(std::move(cancel)), m_state(std::move(state)) {}
    Subscription(Subscription&& other) noexcept
        : m_cancel(std::exchange(other.m_cancel, nullptr)), m_state(std::move(other.m_state)) {}
    Subscription& operator=(Subscription&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_cancel = std::exchange(other.m_cancel, nullptr);
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    void reset()
    {
        if (m_cancel)
            std::exchange(m_cancel, nullptr)();
        m_state.reset();
    }
    explicit operator bool() const { return static_cast<bool>(m_cancel); }

private:
    std::function<void()> m_cancel;
    std::shared_ptr<void> m_state;
};

template <typename T>
class Published {
public:
    using Observer = std::function<void(const T&)>;

    Published() = default;
    explicit Published(T initial) : m_value(std::move(initial)) {}
    virtual ~Published() = default;
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const { return m_value; }
    const T& operator()() const { return m_value; }

    void set(T value)
    {
        assert(onMainThreadOrNoLoop() && "a Published value belongs to the main thread");
        if (m_delivering) {
            m_waiting.push_back(std::move(value));
            return;
        }
        m_delivering = true;
        deliver(std::move(value));
        while (!m_waiting.empty()) {
            T next = std::move(m_waiting.front());
            m_waiting.pop_front();
            deliver(std::move(next));
        }
        m_delivering = false;
    }
    // Changes the value through `change`. Large values (long lists) are changed in place when no
    // observer has to see the new value before it is stored; otherwise a changed copy is set.
    template <typename Change>
    void update(Change&& change)
    {
        assert(onMainThreadOrNoLoop() && "a Published value belongs to the main thread");
        const bool observed = std::any_of(m_slots.begin(), m_slots.end(), [](const auto& s) { return s->active; });
        if (!observed && !m_delivering) {
            change(m_value);
            didStore(m_value);
            return;
        }
        // Changed from the newest value: the one being delivered or the last one waiting, if any.
        T next = !m_waiting.empty() ? m_waiting.back() : m_inFlight ? *m_inFlight : m_value;
        change(next);
        set(std::move(next));
    }
    Published& operator=(T value)
    {
        set(std::move(value));
        return *this;
    }

    [[nodiscard]] Subscription subscribe(Observer observer)
    {
        assert(onMainThreadOrNoLoop() && "a Published value belongs to the main thread");
        auto slot = std::make_shared<Slot>(Slot{std::move(observer), true});
        m_slots.push_back(slot);
        std::weak_ptr<Slot> weak = slot;
        return Subscription([weak] {
            if (auto s = weak.lock())
                s->active = false;
        });
    }

protected:
    // Runs after each assignment has been delivered and stored (a setting writes itself through).
    virtual void didStore(const T&) {}

private:
    struct Slot {
        Observer observer;
        bool active;
    };

    void deliver(T value)
    {
        // Copy the list first: observers may subscribe or unsubscribe while being notified.
        auto slots = m_slots;
        m_inFlight = &value;
        for (const auto& slot : slots) {
            if (slot->active)
                slot->observer(value);
        }
        m_inFlight = nullptr;
        m_value = std::move(value);
        std::erase_if(m_slots, [](const auto& s) { return !s->active; });
        didStore(m_value);
    }

    T m_value{};
    std::vector<std::shared_ptr<Slot>> m_slots;
    bool m_delivering = false;
    const T* m_inFlight = nullptr; // the value observers are hearing, not yet stored
    std::deque<T> m_waiting;
};

// Calls `observer` with the last value once `delay` has passed without a newer one.
template <typename T>
[[nodiscard]] Subscription debounce(Published<T>& source, Millis delay, std::type_identity_t<std::function<void(const T&)>> observer)
{
    struct State {
        Timer timer;
        std::function<void(const T&)> observer;
    };
    auto state = std::make_shared<State>();
    state->observer = std::move(observer);
    std::weak_ptr<State> weak = state;
    Subscription inner = source.subscribe([weak, delay](const T& value) {
        auto s = weak.lock();
        if (!s)
            return;
        s->timer = MainLoop::main().startTimer(delay, [weak, value] {
            if (auto alive = weak.lock())
                alive->observer(value);
        });
    });
    auto holder = std::make_shared<Subscription>(std::move(inner));
    return Subscription([holder, state]() mutable {
        holder->reset();
        state->timer.cancel();
    }, state);
}

// Delivers each value on a later turn of the main loop (after the store has taken it).
// Values still queued when the subscription ends are dropped.
template <typename T>
[[nodiscard]] Subscription deliverLater(Published<T>& source, std::type_identity_t<std::function<void(const T&)>> observer)
{
    auto alive = std::make_shared<std::function<void(const T&)>>(std::move(observer));
    std::weak_ptr<std::function<void(const T&)>> weak = alive;
    Subscription inner = source.subscribe([weak](const T& value) {
        MainLoop::main().post([weak, value] {
            if (auto fn = weak.lock())
                (*fn)(value);
        });
    });
    auto holder = std::make_shared<Subscription>(std::move(inner));
    return Subscription([holder, alive]() mutable {
        holder->reset();
        alive.reset();
    });
}

} // namespace veln
