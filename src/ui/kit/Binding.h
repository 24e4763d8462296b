// A two-way connection between a control and a value it does not own: a published store
// property or a window's view state. Reading answers the current value; writing assigns it, which
// re-renders whoever observes it. Copyable; main thread.
#pragma once

#include "base/Published.h"

#include <functional>
#include <utility>

namespace veln::ui {

template <typename T>
class Binding {
public:
    Binding(std::function<T()> get, std::function<void(T)> set) : m_get(std::move(get)), m_set(std::move(set)) {}

    T get() const { return m_get(); }
    void set(T value) const { m_set(std::move(value)); }

    // A constant: what a preview or a test shows; writes are dropped.
    static Binding constant(T value)
    {
        return Binding([value] { return value; }, [](T) {});
    }

private:
    std::function<T()> m_get;
    std::function<void(T)> m_set;
};

// A binding to a published property; the property must outlive the binding (stores do).
template <typename T>
Binding<T> bind(Published<T>& property)
{
    return Binding<T>([&property] { return property.get(); }, [&property](T value) { property.set(std::move(value)); });
}

} // namespace veln::ui
