// A view hosted as a window's content. The window takes the view's fitting size. Views are built
// and used on the main thread; the window that hosts one shares its ownership. A host that draws
// views as HTML (the desktop in a browser) also reads the view's HTML, sends user actions back by
// node id and listens for the patches each new render makes; views without a tree answer empty.
#pragma once

#include "base/Published.h"
#include "platform/Geometry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace veln {

// A user action on one node of a view's tree. `value` is what the user meant ("true" for a switch
// turned on, the key of the option chosen, the whole text of a field), never "flip" or an index,
// so that an action sent twice has no further effect.
struct ViewEvent {
    enum class Type { click, toggle, select, input, key, flags };

    Type type = Type::click;
    std::string id;
    std::string value;
    // Keys: the virtual key code and the modifier flags of the press (or of a modifier change).
    std::int64_t keyCode = 0;
    std::uint64_t flags = 0;
};

// One change of the drawn HTML between two renders.
struct ViewPatch {
    enum class Kind {
        // The node's whole element is replaced by `html`.
        replace,
        // The node's children are replaced by `html`; the node's own element stays.
        children,
        // The node's own attributes become those of the (empty) element in `html`.
        attributes,
        // A text field's or editor's text becomes `html` (plain text, not markup).
        value,
    };
    Kind kind = Kind::replace;
    std::string id;
    std::string html;
    bool operator==(const ViewPatch&) const = default;
};

// What one render changed: patches from `version - 1` to `version`, or, when `whole` is set, the
// whole HTML (too much changed for patches to be cheaper).
struct ViewUpdate {
    std::uint64_t version = 0;
    bool whole = false;
    std::vector<ViewPatch> patches;
};

class View {
public:
    virtual ~View() = default;
    // A short name for diagnostics and tests ("ControlPanelView").
    virtual std::string viewName() const = 0;
    virtual Size fittingSize() const = 0;
    // The smallest size the content still lays out in; a window too large for the screen is made
    // no smaller than this. A view of one fixed size answers its fitting size.
    virtual Size minimumSize() const { return fittingSize(); }

    // The content as HTML; empty when the view draws nothing of its own.
    virtual std::string html() const { return {}; }
    // One line per node, for tests and diagnostics; empty without a tree.
    virtual std::string outline() const { return {}; }
    // Counts renders that changed something; 0 for a view that never changes.
    virtual std::uint64_t version() const { return 0; }
    // Applies a user action; false when it was dropped (no such node, hidden or disabled).
    virtual bool dispatch(const ViewEvent&) { return false; }
    // Called on the main thread after each render that changed something.
    [[nodiscard]] virtual Subscription onUpdate(std::function<void(const ViewUpdate&)>) { return {}; }
};

// A view with a name and a size and nothing drawn: what a window hosts until its content exists.
class EmptyView final : public View {
public:
    EmptyView(std::string name, Size size) : m_name(std::move(name)), m_size(size) {}
    std::string viewName() const override { return m_name; }
    Size fittingSize() const override { return m_size; }

private:
    std::string m_name;
    Size m_size;
};

} // namespace veln
