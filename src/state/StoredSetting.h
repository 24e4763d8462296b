// A published setting that, after each assignment has been delivered to the observers and stored,
// runs its store's write-through (a defaults key, or the login item). It is a Published<T>, so the
// usual adaptors (debounce, deliverLater) subscribe to it directly, and an assignment through a
// plain Published<T>& writes through too. Main thread.
#pragma once

#include "base/Published.h"

#include <functional>
#include <utility>

namespace veln {

template <typename T>
class StoredSetting : public Published<T> {
public:
    using AfterStore = std::function<void(const T&)>;

    StoredSetting(T initial, AfterStore afterStore)
        : Published<T>(std::move(initial))
        , m_afterStore(std::move(afterStore))
    {
    }

    // Observers see the new value while get() still answers the old one; then the value is stored;
    // then it is written through. Every assignment writes, also an unchanged value.
    StoredSetting& operator=(T value)
    {
        this->set(std::move(value));
        return *this;
    }

private:
    void didStore(const T& value) override
    {
        if (m_afterStore)
            m_afterStore(value);
    }

    AfterStore m_afterStore;
};

} // namespace veln
