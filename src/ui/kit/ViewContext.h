// What a component's body gets while it is built: view state that lives as long as the
// component's id stays in the window's tree, observation of published stores (any assignment
// re-renders the window), and timers owned by the component. Made by the tree builder for one
// component and one render; main thread.
#pragma once

#include "base/MainLoop.h"
#include "base/Published.h"
#include "platform/View.h"
#include "ui/kit/Binding.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace veln::ui {

// The window's side of a context: where state slots live and how a change asks for a render.
class ViewStateStore {
public:
    virtual ~ViewStateStore() = default;
    // The slot `key` owned by node `owner`; made by `make` when missing.
    virtual std::shared_ptr<void> slot(const std::string& key, const std::string& owner,
                                       const std::function<std::shared_ptr<void>()>& make) = 0;
    // Re-renders on a later turn of the main loop; does nothing once the window is gone.
    virtual std::function<void()> invalidator() = 0;
    // Subscribes the window, once, to a source identified by its address.
    virtual void observeOnce(const void* source, const std::function<Subscription(std::function<void()>)>& subscribe) = 0;
    // The platform view the window hosts, for what the desktop must know of it; none off-window.
    virtual const View* hostView() const { return nullptr; }
};

class ViewContext {
public:
    ViewContext(ViewStateStore& store, std::string id) : m_store(store), m_id(std::move(id)) {}

    // The component's id in the window's tree.
    const std::string& id() const { return m_id; }

    // View state named `name`, made from `initial` the first time this component renders and
    // dropped after a render in which the component is gone.
    template <typename T>
    Binding<T> state(std::string_view name, T initial)
    {
        struct Box {
            T value;
        };
        auto slot = std::static_pointer_cast<Box>(m_store.slot(m_id + "|" + std::string(name), m_id, [&] {
            return std::static_pointer_cast<void>(std::make_shared<Box>(Box{std::move(initial)}));
        }));
        std::weak_ptr<Box> weak = slot;
        auto invalidate = m_store.invalidator();
        return Binding<T>(
            [weak] {
                auto box = weak.lock();
                return box ? box->value : T{};
            },
            [weak, invalidate](T value) {
                if (auto box = weak.lock()) {
                    box->value = std::move(value);
                    invalidate();
                }
            });
    }

    // Re-renders the window on every assignment of `source` for as long as the window lives.
    template <typename T>
    void observe(Published<T>& source)
    {
        m_store.observeOnce(&source, [&source](std::function<void()> changed) {
            return source.subscribe([changed = std::move(changed)](const T&) { changed(); });
        });
    }

    // The same for a source known by its address and how to subscribe to it.
    void observe(const void* source, const std::function<Subscription(std::function<void()>)>& subscribe)
    {
        m_store.observeOnce(source, subscribe);
    }

    // Calls `action` every `interval` while this component is in the tree; the first call comes
    // one interval after the component first rendered.
    void every(std::string_view name, Millis interval, std::function<void()> action);

    // Asks for a render on a later turn (after a change the window does not observe).
    void invalidate() { m_store.invalidator()(); }
    // Re-renders on a later turn, while the window lives; callable after this context is gone.
    std::function<void()> invalidator() { return m_store.invalidator(); }
    // The platform view of the hosting window (a text field the desktop sees belongs to it).
    const View* hostView() const { return m_store.hostView(); }

private:
    ViewStateStore& m_store;
    std::string m_id;
};

} // namespace veln::ui
