#include "ui/kit/TreeDiff.h"

#include "ui/kit/HtmlRenderer.h"

namespace veln::ui::TreeDiff {

namespace {

bool sameChildIds(const Node& a, const Node& b)
{
    if (a.children.size() != b.children.size())
        return false;
    for (std::size_t i = 0; i < a.children.size(); ++i) {
        if (a.children[i].id != b.children[i].id || a.children[i].kind != b.children[i].kind)
            return false;
    }
    return true;
}

// Properties equal except the text of an editable node.
bool sameExceptValue(const Node& a, const Node& b)
{
    if (a.props.size() != b.props.size())
        return false;
    for (auto ia = a.props.begin(), ib = b.props.begin(); ia != a.props.end(); ++ia, ++ib) {
        if (ia->first != ib->first)
            return false;
        if (ia->first != "value" && ia->second != ib->second)
            return false;
    }
    return true;
}

bool sameSubtree(const Node& a, const Node& b)
{
    if (a.kind != b.kind || a.id != b.id || a.props != b.props || a.children.size() != b.children.size())
        return false;
    for (std::size_t i = 0; i < a.children.size(); ++i) {
        if (!sameSubtree(a.children[i], b.children[i]))
            return false;
    }
    return true;
}

void walk(const Node& before, const Node& after, Result& result)
{
    // A picker draws its options in its own markup: any change redraws the whole picker.
    const bool redrawWhole = after.kind == NodeKind::picker && !sameSubtree(before, after);
    if (before.kind != after.kind || redrawWhole) {
        result.patches.push_back({ViewPatch::Kind::replace, after.id, HtmlRenderer::render(after)});
        result.redrawnNodes += after.count();
        return;
    }
    if (HtmlRenderer::isEditable(after.kind)) {
        if (!sameExceptValue(before, after))
            result.patches.push_back({ViewPatch::Kind::attributes, after.id, HtmlRenderer::renderShell(after)});
        if (before.prop("value") != after.prop("value"))
            result.patches.push_back({ViewPatch::Kind::value, after.id, after.prop("value")});
        return;
    }
    const bool sameProps = before.props == after.props;
    if (!HtmlRenderer::isContainer(after.kind)) {
        // A leaf draws its content from its properties and children alike: any change redraws it.
        if (!sameProps || !sameChildIds(before, after)) {
            result.patches.push_back({ViewPatch::Kind::replace, after.id, HtmlRenderer::render(after)});
            result.redrawnNodes += after.count();
            return;
        }
        for (std::size_t i = 0; i < after.children.size(); ++i)
            walk(before.children[i], after.children[i], result);
        return;
    }
    if (!sameProps)
        result.patches.push_back({ViewPatch::Kind::attributes, after.id, HtmlRenderer::renderShell(after)});
    if (!sameChildIds(before, after)) {
        result.patches.push_back({ViewPatch::Kind::children, after.id, HtmlRenderer::renderChildren(after)});
        result.redrawnNodes += after.count() - 1;
        return;
    }
    for (std::size_t i = 0; i < after.children.size(); ++i)
        walk(before.children[i], after.children[i], result);
}

} // namespace

Result diff(const Node& before, const Node& after)
{
    Result result;
    if (before.id != after.id) {
        result.patches.push_back({ViewPatch::Kind::replace, after.id, HtmlRenderer::render(after)});
        result.redrawnNodes = after.count();
        return result;
    }
    walk(before, after, result);
    return result;
}

} // namespace veln::ui::TreeDiff
