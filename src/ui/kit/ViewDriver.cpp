#include "ui/kit/ViewDriver.h"

#include "base/MainLoop.h"
#include "base/Text.h"

#include <stdexcept>

namespace veln::ui {

namespace {

void collect(const Node& node, const Query& query, std::vector<std::string>& out)
{
    const bool match = query.by == Query::By::id ? node.id == query.value : ViewDriver::shownText(node) == query.value;
    if (match)
        out.push_back(node.id);
    for (const Node& child : node.children)
        collect(child, query, out);
}

bool pathOf(const Node& node, const std::string& id, std::vector<const Node*>& path)
{
    path.push_back(&node);
    if (node.id == id)
        return true;
    for (const Node& child : node.children) {
        if (pathOf(child, id, path))
            return true;
    }
    path.pop_back();
    return false;
}

bool hasAction(const Node& node, ViewEvent::Type type)
{
    const NodeActions* a = node.actions.get();
    if (!a)
        return false;
    switch (type) {
    case ViewEvent::Type::click: return static_cast<bool>(a->onClick);
    case ViewEvent::Type::toggle: return static_cast<bool>(a->onToggle);
    case ViewEvent::Type::select: return static_cast<bool>(a->onSelect);
    case ViewEvent::Type::input: return static_cast<bool>(a->onInput);
    case ViewEvent::Type::key: return static_cast<bool>(a->onKey);
    case ViewEvent::Type::flags: return static_cast<bool>(a->onFlags);
    }
    return false;
}

const Node* firstDefaultButton(const Node& node)
{
    if (node.flag("defaultAction"))
        return &node;
    for (const Node& child : node.children) {
        if (const Node* found = firstDefaultButton(child))
            return found;
    }
    return nullptr;
}

std::string describe(const Query& query)
{
    return (query.by == Query::By::id ? "id \"" : "text \"") + query.value + "\"";
}

} // namespace

ViewDriver::ViewDriver(std::shared_ptr<WindowHost> host)
    : m_host(std::move(host))
{
    settle();
}

std::string ViewDriver::shownText(const Node& node)
{
    std::string text;
    switch (node.kind) {
    case NodeKind::text:
    case NodeKind::label:
    case NodeKind::button:
    case NodeKind::recorder:
    case NodeKind::option:
        text = node.prop("text");
        break;
    case NodeKind::toggle:
        text = node.prop("label");
        break;
    case NodeKind::picker:
        for (const Node& option : node.children) {
            if (option.prop("value") == node.prop("selection"))
                text = option.prop("text");
        }
        break;
    case NodeKind::textField:
    case NodeKind::editor:
        text = node.prop("value");
        break;
    default:
        break;
    }
    if (node.prop("textCase") == "upper")
        return text::uppercased(text);
    if (node.prop("textCase") == "lower")
        return text::lowercased(text);
    return text;
}

void ViewDriver::settle()
{
    MainLoop::main().runPending();
    m_host->flush();
    MainLoop::main().runPending();
}

void ViewDriver::advance(Millis delta)
{
    MainLoop::main().advance(delta);
    settle();
}

const Node& ViewDriver::tree()
{
    settle();
    return m_host->tree();
}

std::string ViewDriver::outline()
{
    settle();
    return m_host->outline();
}

bool ViewDriver::pressReturn()
{
    const Node* button = firstDefaultButton(tree());
    if (!button)
        return false;
    // A disabled or hidden default button lets Return pass, as the page's dispatch drops it.
    Handle handle(*this, button->id);
    if (!handle.enabled())
        return false;
    handle.click();
    return true;
}

std::vector<std::string> ViewDriver::findAll(const Query& query)
{
    std::vector<std::string> ids;
    collect(tree(), query, ids);
    return ids;
}

ViewDriver::Handle ViewDriver::find(const Query& query)
{
    const auto ids = findAll(query);
    if (ids.size() != 1)
        throw std::runtime_error("find " + describe(query) + ": " + std::to_string(ids.size()) + " nodes match");
    return Handle(*this, ids.front());
}

const Node& ViewDriver::Handle::node() const
{
    const Node* found = m_driver->tree().find(m_id);
    if (!found)
        throw std::runtime_error("node \"" + m_id + "\" is no longer in the tree");
    return *found;
}

void ViewDriver::Handle::act(ViewEvent event)
{
    std::vector<const Node*> path;
    if (!pathOf(m_driver->tree(), m_id, path))
        throw std::runtime_error("node \"" + m_id + "\" is no longer in the tree");
    const Node* target = nullptr;
    for (auto it = path.rbegin(); it != path.rend() && !target; ++it) {
        if (hasAction(**it, event.type))
            target = *it;
    }
    if (!target)
        throw std::runtime_error("node \"" + m_id + "\" has no such action");
    event.id = target->id;
    if (const std::string why = m_driver->host().refusal(event); !why.empty())
        throw std::runtime_error("node \"" + m_id + "\" refuses the action: " + why);
    m_driver->host().dispatch(event);
    m_driver->settle();
}

ViewDriver::Handle& ViewDriver::Handle::click()
{
    act({ViewEvent::Type::click, {}, {}, 0, 0});
    return *this;
}

ViewDriver::Handle& ViewDriver::Handle::toggle(bool on)
{
    act({ViewEvent::Type::toggle, {}, on ? "true" : "false", 0, 0});
    return *this;
}

ViewDriver::Handle& ViewDriver::Handle::toggle()
{
    return toggle(node().prop("isOn") != "true");
}

ViewDriver::Handle& ViewDriver::Handle::select(const std::string& key)
{
    act({ViewEvent::Type::select, {}, key, 0, 0});
    return *this;
}

ViewDriver::Handle& ViewDriver::Handle::type(const std::string& typed)
{
    // One assignment per character, as a person's keystrokes make.
    std::size_t i = 0;
    while (i < typed.size()) {
        std::size_t next = i + 1;
        while (next < typed.size() && (static_cast<unsigned char>(typed[next]) & 0xC0) == 0x80)
            ++next;
        setText(node().prop("value") + typed.substr(i, next - i));
        i = next;
    }
    return *this;
}

ViewDriver::Handle& ViewDriver::Handle::setText(const std::string& text)
{
    act({ViewEvent::Type::input, {}, text, 0, 0});
    return *this;
}

ViewDriver::Handle& ViewDriver::Handle::press(std::int64_t keyCode, std::uint64_t flags)
{
    act({ViewEvent::Type::key, {}, {}, keyCode, flags});
    return *this;
}

ViewDriver::Handle& ViewDriver::Handle::flags(std::uint64_t flags)
{
    act({ViewEvent::Type::flags, {}, {}, 0, flags});
    return *this;
}

bool ViewDriver::Handle::present() const
{
    return m_driver->tree().find(m_id) != nullptr;
}

bool ViewDriver::Handle::enabled() const
{
    std::vector<const Node*> path;
    if (!pathOf(m_driver->tree(), m_id, path))
        return false;
    for (const Node* n : path) {
        if (n->flag("disabled") || n->flag("hidden"))
            return false;
    }
    return true;
}

std::string ViewDriver::Handle::text() const
{
    return shownText(node());
}

std::string ViewDriver::Handle::prop(const std::string& name) const
{
    return node().prop(name);
}

} // namespace veln::ui
