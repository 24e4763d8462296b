// A published setting that, after each assignment has been delivered to the observers and stored,
// runs its store's write-through (its defaults key, or the login item). Declared with its key and
// default, it loads itself from the user defaults and writes itself back, so one line declares a
// stored setting. It is a Published<T>, so the usual adaptors (debounce, deliverLater) subscribe to
// it directly, and an assignment through a plain Published<T>& writes through too. Main thread.
#pragma once

#include "base/Published.h"
#include "platform/DefaultsStore.h"
#include "state/SettingCodec.h"
#include "state/SettingsList.h"

#include <functional>
#include <string>
#include <utility>

namespace veln {

template <typename T>
class StoredSetting : public Published<T> {
public:
    using AfterStore = std::function<void(const T&)>;

    // Kept under `key` in `defaults`, which must outlive the setting: starts as the value stored
    // there, or as `fallback` when the key is absent, holds another kind or lies outside `bounds`
    // (loading writes nothing); each assignment writes the key.
    template <typename Codec = SettingCodec<T>>
    StoredSetting(DefaultsStore& defaults, std::string key, T fallback, typename Codec::Bounds bounds = {})
        : Published<T>(load<Codec>(defaults, key, std::move(fallback), bounds))
        , m_afterStore([&defaults, key = std::move(key)](const T& value) { defaults.set(key, Codec::write(value)); })
    {
    }

    // The same, listed under its key in `list` (which it must outlive).
    template <typename Codec = SettingCodec<T>>
    StoredSetting(SettingsList& list, DefaultsStore& defaults, std::string key, T fallback,
                  typename Codec::Bounds bounds = {})
        : Published<T>(load<Codec>(defaults, key, std::move(fallback), bounds))
        , m_afterStore([&defaults, key](const T& value) { defaults.set(key, Codec::write(value)); })
    {
        list.add<T, Codec>(std::move(key), *this, bounds);
    }

    // Kept elsewhere: starts as `initial`, and `afterStore` writes each assignment.
    StoredSetting(T initial, AfterStore afterStore)
        : Published<T>(std::move(initial))
        , m_afterStore(std::move(afterStore))
    {
    }

    // The same, listed under `key` in `list` (which it must outlive).
    StoredSetting(SettingsList& list, std::string key, T initial, AfterStore afterStore)
        : StoredSetting(std::move(initial), std::move(afterStore))
    {
        list.add<T>(std::move(key), *this);
    }

    // Observers see the new value while get() still answers the old one; then the value is stored;
    // then it is written through. Every assignment writes, also an unchanged value.
    StoredSetting& operator=(T value)
    {
        this->set(std::move(value));
        return *this;
    }

private:
    template <typename Codec>
    static T load(const DefaultsStore& defaults, const std::string& key, T fallback, const typename Codec::Bounds& bounds)
    {
        const auto stored = defaults.get(key);
        if (!stored)
            return fallback;
        auto value = Codec::read(*stored, bounds);
        return value ? std::move(*value) : std::move(fallback);
    }

    void didStore(const T& value) override
    {
        if (m_afterStore)
            m_afterStore(value);
    }

    AfterStore m_afterStore;
};

} // namespace veln
