#include "ui/kit/TreeBuilder.h"

#include <map>
#include <stdexcept>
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
