// Hosts a declarative view as a window's content (the platform View): builds the tree from the
// body, keeps the last committed tree, re-renders on change (coalesced to one render per turn of
// the main loop), reports each render's patches, keeps the window's view state (which dies with
// the window, or earlier with the component that made it), runs appear and disappear hooks after
// each commit, and applies user actions by node id. Made with create(); owned by the window that
// hosts it; main thread.
#pragma once

#include "base/AliveToken.h"
#include "base/Published.h"
#include "platform/View.h"
#include "ui/kit/Element.h"
#include "ui/kit/Node.h"
#include "ui/kit/ViewContext.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>

namespace veln::ui {

class WindowHost final : public View, private ViewStateStore {
public:
    using Body = std::function<Element(ViewContext&)>;

    // Renders the body once at once; `name` is the view's name, `size` its fitting size.
    static std::shared_ptr<WindowHost> create(std::string name, Size size, Body body);
    ~WindowHost() override;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    std::string viewName() const override { return m_name; }
    Size fittingSize() const override { return m_size; }
    // The fitting size, or less along an axis where the body's outermost frame allows less.
    Size minimumSize() const override;
    std::string html() const override;
    std::string outline() const override;
    std::uint64_t version() const override { return m_version; }
    bool dispatch(const ViewEvent& event) override;
    [[nodiscard]] Subscription onUpdate(std::function<void(const ViewUpdate&)> handler) override;

    const Node& tree() const { return m_tree; }
    // Renders now when a render is waiting (the test driver, before it reads the tree).
    void flush();
    bool renderPending() const { return m_renderPosted; }
    // How many times the body was built.
    std::size_t renderCount() const { return m_renders; }
    // View-state slots alive (state values and timers).
    std::size_t stateCount() const { return m_slots.size(); }

    // Why an action was dropped, for the log and the driver; empty when it would apply.
    std::string refusal(const ViewEvent& event) const;

private:
    WindowHost(std::string name, Size size, Body body);
    void render();
    void markDirty();

    std::shared_ptr<void> slot(const std::string& key, const std::string& owner,
                               const std::function<std::shared_ptr<void>()>& make) override;
    std::function<void()> invalidator() override;
    void observeOnce(const void* source, const std::function<Subscription(std::function<void()>)>& subscribe) override;
    const View* hostView() const override { return this; }

    struct Slot {
        std::string owner;
        std::shared_ptr<void> value;
    };

    std::string m_name;
    Size m_size;
    Body m_body;
    Node m_tree;
    std::unordered_set<std::string> m_ids;
    std::uint64_t m_version = 0;
    std::size_t m_renders = 0;
    bool m_renderPosted = false;
    std::map<std::string, Slot> m_slots;
    std::map<const void*, Subscription> m_observed;
    Published<ViewUpdate> m_updates;
    // Last: posted renders and state writes do nothing once the host is gone.
    AliveToken m_alive;
};

} // namespace veln::ui
