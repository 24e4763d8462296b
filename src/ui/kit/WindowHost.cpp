#include "ui/kit/WindowHost.h"

#include "base/DebugLog.h"
#include "base/MainLoop.h"
#include "ui/kit/HtmlRenderer.h"
#include "ui/kit/OutlineRenderer.h"
#include "ui/kit/TreeBuilder.h"
#include "ui/kit/TreeDiff.h"
#include "ui/kit/Views.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace veln::ui {

namespace {

bool pathTo(const Node& node, std::string_view id, std::vector<const Node*>& path)
{
    path.push_back(&node);
    if (node.id == id)
        return true;
    for (const Node& child : node.children) {
        if (pathTo(child, id, path))
            return true;
    }
    path.pop_back();
    return false;
}

void collectHooks(const Node& node, const std::unordered_set<std::string>& others, bool appear,
                  std::vector<std::function<void()>>& out)
{
    if (!others.contains(node.id) && node.actions) {
        const auto& hook = appear ? node.actions->onAppear : node.actions->onDisappear;
        if (hook)
            out.push_back(hook);
    }
    for (const Node& child : node.children)
        collectHooks(child, others, appear, out);
}

const char* typeName(ViewEvent::Type type)
{
    switch (type) {
    case ViewEvent::Type::click: return "click";
    case ViewEvent::Type::toggle: return "toggle";
    case ViewEvent::Type::select: return "select";
    case ViewEvent::Type::input: return "input";
    case ViewEvent::Type::key: return "key";
    case ViewEvent::Type::flags: return "flags";
    }
    return "?";
}

} // namespace

std::shared_ptr<WindowHost> WindowHost::create(std::string name, Size size, Body body)
{
    VELN_ASSERT_MAIN();
    std::shared_ptr<WindowHost> host(new WindowHost(std::move(name), size, std::move(body)));
    host->render();
    return host;
}

Size WindowHost::minimumSize() const
{
    const auto least = [this](const char* prop, double fitting) {
        const std::string& value = m_tree.prop(prop);
        if (value.empty() || value == "inf")
            return fitting;
        char* end = nullptr;
        const double declared = std::strtod(value.c_str(), &end);
        return end != value.c_str() && declared >= 0 ? std::min(declared, fitting) : fitting;
    };
    return {least("minWidth", m_size.width), least("minHeight", m_size.height)};
}

WindowHost::WindowHost(std::string name, Size size, Body body)
    : m_name(std::move(name))
    , m_size(size)
    , m_body(std::move(body))
{
}

WindowHost::~WindowHost()
{
    // Disappear hooks do not run: the window and everything it owned go together.
    m_observed.clear();
    m_slots.clear();
}

std::string WindowHost::html() const
{
    return HtmlRenderer::render(m_tree);
}

std::string WindowHost::outline() const
{
    return OutlineRenderer::render(m_tree);
}

Subscription WindowHost::onUpdate(std::function<void(const ViewUpdate&)> handler)
{
    return m_updates.subscribe(std::move(handler));
}

void WindowHost::flush()
{
    if (m_renderPosted)
        render();
}

void WindowHost::markDirty()
{
    if (m_renderPosted)
        return;
    m_renderPosted = true;
    MainLoop::main().post(m_alive.guard([this] {
        if (m_renderPosted)
            render();
    }));
}

void WindowHost::render()
{
    VELN_ASSERT_MAIN();
    m_renderPosted = false;
    ++m_renders;
    TreeBuilder::Result built = TreeBuilder::build(Component(m_name, m_body), *this, {});

    const bool first = m_renders == 1;
    TreeDiff::Result changes;
    if (!first)
        changes = TreeDiff::diff(m_tree, built.root);

    std::vector<std::function<void()>> hooks;
    if (!first)
        collectHooks(m_tree, built.ids, false, hooks);
    collectHooks(built.root, first ? std::unordered_set<std::string>{} : m_ids, true, hooks);

    m_tree = std::move(built.root);
    m_ids = std::move(built.ids);
    std::erase_if(m_slots, [this](const auto& entry) { return !m_ids.contains(entry.second.owner); });

    if (first) {
        m_version = 1;
    } else if (!changes.patches.empty()) {
        ++m_version;
        ViewUpdate update;
        update.version = m_version;
        update.whole = changes.redrawnNodes * 2 > m_tree.count();
        if (!update.whole)
            update.patches = std::move(changes.patches);
        m_updates.set(std::move(update));
    }

    // Hooks run after the commit, disappearing before appearing; they may change state, which
    // asks for the next render.
    // A hook may close the window and so end this host: the rest are then dropped.
    auto run = m_alive.guard([](const std::function<void()>& hook) { hook(); });
    for (const auto& hook : hooks)
        run(hook);
}

std::string WindowHost::refusal(const ViewEvent& event) const
{
    std::vector<const Node*> path;
    if (!pathTo(m_tree, event.id, path))
        return "no node";
    for (const Node* node : path) {
        if (node->flag("hidden"))
            return "hidden";
        if (node->flag("disabled"))
            return "disabled";
    }
    const Node& target = *path.back();
    const NodeActions* a = target.actions.get();
    const bool handled = a &&
        ((event.type == ViewEvent::Type::click && a->onClick) || (event.type == ViewEvent::Type::toggle && a->onToggle) ||
         (event.type == ViewEvent::Type::select && a->onSelect) || (event.type == ViewEvent::Type::input && a->onInput) ||
         (event.type == ViewEvent::Type::key && a->onKey) || (event.type == ViewEvent::Type::flags && a->onFlags));
    return handled ? std::string() : std::string("no ") + typeName(event.type) + " action";
}

bool WindowHost::dispatch(const ViewEvent& event)
{
    VELN_ASSERT_MAIN();
    if (const std::string why = refusal(event); !why.empty()) {
        logLine("View: " + m_name + " dropped " + typeName(event.type) + " on \"" + event.id + "\" (" + why + ")");
        return false;
    }
    std::vector<const Node*> path;
    pathTo(m_tree, event.id, path);
    // Keep the actions alive: an action may re-render and replace the tree it came from.
    const std::shared_ptr<const NodeActions> actions = path.back()->actions;
    switch (event.type) {
    case ViewEvent::Type::click:
        actions->onClick();
        break;
    case ViewEvent::Type::toggle:
        actions->onToggle(event.value == "true");
        break;
    case ViewEvent::Type::select:
        actions->onSelect(event.value);
        break;
    case ViewEvent::Type::input:
        actions->onInput(event.value);
        break;
    case ViewEvent::Type::key:
        actions->onKey(event.keyCode, event.flags);
        break;
    case ViewEvent::Type::flags:
        actions->onFlags(event.flags);
        break;
    }
    return true;
}

std::shared_ptr<void> WindowHost::slot(const std::string& key, const std::string& owner,
                                       const std::function<std::shared_ptr<void>()>& make)
{
    auto it = m_slots.find(key);
    if (it == m_slots.end())
        it = m_slots.emplace(key, Slot{owner, make()}).first;
    return it->second.value;
}

std::function<void()> WindowHost::invalidator()
{
    return m_alive.guard([this] { markDirty(); });
}

void WindowHost::observeOnce(const void* source, const std::function<Subscription(std::function<void()>)>& subscribe)
{
    if (m_observed.contains(source))
        return;
    m_observed.emplace(source, subscribe(invalidator()));
}

} // namespace veln::ui
