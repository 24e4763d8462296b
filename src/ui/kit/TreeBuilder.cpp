#include "ui/kit/TreeBuilder.h"

#include <map>
#include <stdexcept>
#include <unordered_set>
#include <utility>
#include <vector>

namespace veln::ui::TreeBuilder {

namespace {

class Builder {
public:
    Builder(ViewStateStore& store, std::unordered_set<std::string>& ids) : m_store(store), m_ids(ids) {}

    // An element that is a node or a component, built with the given id. The element is used up:
    // its properties and children move into the node.
    Node node(Element&& element, const std::string& id)
    {
        if (element.role() == Element::Role::component) {
            ViewContext context(m_store, id);
            Element body = element.body()(context);
            if (body.role() == Element::Role::group || body.role() == Element::Role::empty) {
                // A body of several views (or none) stands in a column, as a window's content does.
                Element column(NodeKind::vstack);
                if (body.role() == Element::Role::group)
                    column.children() = std::move(body.children());
                body = std::move(column);
            }
            applyModifiers(element, body);
            return node(std::move(body), id);
        }
        Node n;
        n.kind = element.kind();
        n.id = id;
        n.props = std::move(element.props());
        n.actions = std::make_shared<const NodeActions>(std::move(element.actions()));
        m_ids.insert(id);
        children(std::move(element.children()), id, n.children);
        return n;
    }

private:
    // Modifiers given to a component (a frame, padding, onAppear…) apply around its body: they go
    // onto the body's own element when that changes nothing the body set itself, and onto a box
    // around the body otherwise, as chained modifiers do.
    static void applyModifiers(Element& component, Element& body)
    {
        Props& modifiers = component.props();
        NodeActions& actions = component.actions();
        if (!fitsOnto(body, modifiers) || !fitsOnto(body.actions(), actions)) {
            Element box(NodeKind::box);
            box.children().push_back(std::move(body));
            body = std::move(box);
        }
        for (auto& [name, value] : modifiers)
            body.props()[name] = std::move(value);
        NodeActions& into = body.actions();
        auto take = [](auto& to, auto& from) {
            if (from)
                to = std::move(from);
        };
        take(into.onClick, actions.onClick);
        take(into.onToggle, actions.onToggle);
        take(into.onSelect, actions.onSelect);
        take(into.onInput, actions.onInput);
        take(into.onKey, actions.onKey);
        take(into.onFlags, actions.onFlags);
        take(into.onAppear, actions.onAppear);
        take(into.onDisappear, actions.onDisappear);
    }

    // Whether no action is given to both.
    static bool fitsOnto(const NodeActions& body, const NodeActions& actions)
    {
        return !(body.onClick && actions.onClick) && !(body.onToggle && actions.onToggle) &&
            !(body.onSelect && actions.onSelect) && !(body.onInput && actions.onInput) && !(body.onKey && actions.onKey) &&
            !(body.onFlags && actions.onFlags) && !(body.onAppear && actions.onAppear) &&
            !(body.onDisappear && actions.onDisappear);
    }

    // Whether the modifiers can join the body's own properties: none is set there already, and no
    // size or padding would land inside a decoration or frame the body drew.
    static bool fitsOnto(const Element& body, const Props& modifiers)
    {
        static const std::unordered_set<std::string> sizing{"width", "height", "minWidth", "maxWidth", "minHeight", "maxHeight",
                                                             "idealWidth", "idealHeight", "padTop", "padLeading", "padBottom", "padTrailing"};
        static const std::unordered_set<std::string> outer{"background", "border", "shadow", "radius", "clip", "offsetX", "offsetY",
                                                           "width", "height", "minWidth", "maxWidth", "minHeight", "maxHeight",
                                                           "idealWidth", "idealHeight"};
        bool sizes = false;
        for (const auto& [name, value] : modifiers) {
            if (body.props().count(name))
                return false;
            sizes = sizes || sizing.count(name);
        }
        if (!sizes)
            return true;
        for (const auto& [name, value] : body.props())
            if (outer.count(name))
                return false;
        return true;
    }

    // The elements that become children: lists flattened, empties dropped.
    static void flatten(std::vector<Element>&& elements, std::vector<Element>& out)
    {
        for (Element& e : elements) {
            if (e.role() == Element::Role::empty)
                continue;
            if (e.role() == Element::Role::group && e.explicitId().empty() && e.key().empty()) {
                flatten(std::move(e.children()), out);
                continue;
            }
            out.push_back(std::move(e));
        }
    }

    void children(std::vector<Element>&& elements, const std::string& parentId, std::vector<Node>& out)
    {
        std::vector<Element> flat;
        flat.reserve(elements.size());
        flatten(std::move(elements), flat);
        std::map<std::string, int> counts;
        std::unordered_set<std::string> named;
        out.reserve(flat.size());
        for (Element& e : flat) {
            std::string slot;
            if (!e.explicitId().empty() || !e.key().empty()) {
                slot = !e.explicitId().empty() ? e.explicitId() : e.key();
                if (!named.insert(slot).second)
                    throw std::logic_error("two siblings share the id \"" + slot + "\" under \"" + parentId + "\"");
            } else {
                const std::string base = e.role() == Element::Role::component ? e.componentName() : toString(e.kind());
                const std::string counted = e.branch().empty() ? base : e.branch() + ":" + base;
                const int n = counts[counted]++;
                if (e.role() == Element::Role::component)
                    slot = n == 0 ? counted : counted + "#" + std::to_string(n);
                else
                    slot = counted + "#" + std::to_string(n);
            }
            const std::string id = parentId.empty() ? slot : parentId + "/" + slot;
            if (e.role() == Element::Role::group) {
                // A keyed group of its own: a column that keeps the group's identity.
                Element column(NodeKind::vstack);
                column.children() = std::move(e.children());
                out.push_back(node(std::move(column), id));
                continue;
            }
            out.push_back(node(std::move(e), id));
        }
    }

    ViewStateStore& m_store;
    std::unordered_set<std::string>& m_ids;
};

} // namespace

Result build(const Element& root, ViewStateStore& store, const std::string& rootId)
{
    Result result;
    Builder builder(store, result.ids);
    if (root.role() == Element::Role::group || root.role() == Element::Role::empty) {
        Element column(NodeKind::vstack);
        if (root.role() == Element::Role::group)
            column.children() = root.children();
        result.root = builder.node(std::move(column), rootId);
    } else {
        result.root = builder.node(Element(root), rootId);
    }
    return result;
}

} // namespace veln::ui::TreeBuilder
