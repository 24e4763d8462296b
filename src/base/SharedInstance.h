// The slot behind a process-wide Type::shared(): the instance is made on first use, on main, and
// recorded, so that one call (SharedInstances::resetAll(), which tests make between cases) drops
// every process-wide instance, newest first. Each slot is a variable of its type's source file.
#pragma once

#include "base/MainLoop.h"

#include <functional>
#include <memory>
#include <utility>

namespace veln {

namespace SharedInstances {
// Records how to drop an instance that was just made. Main thread.
void made(void* slot, std::function<void()> drop);
// Forgets a slot that dropped its instance by itself. Main thread.
void dropped(void* slot);
// Drops every recorded instance, the newest first. Main thread.
void resetAll();
} // namespace SharedInstances

template <typename T>
class SharedInstance {
public:
    SharedInstance() = default;
    SharedInstance(const SharedInstance&) = delete;
    SharedInstance& operator=(const SharedInstance&) = delete;

    // The instance, made by `make()` (which answers a std::unique_ptr<T>) when there is none.
    template <typename Make>
    T& get(Make make)
    {
        VELN_ASSERT_MAIN();
        if (!m_instance) {
            m_instance = make();
            SharedInstances::made(this, [this] { m_instance.reset(); });
        }
        return *m_instance;
    }

    // The instance if one was made; never makes one.
    T* existing() const { return m_instance.get(); }

    void reset()
    {
        if (!m_instance)
            return;
        SharedInstances::dropped(this);
        // Moved out first: the dying instance may ask for shared() again.
        auto dying = std::move(m_instance);
    }

private:
    std::unique_ptr<T> m_instance;
};

} // namespace veln
