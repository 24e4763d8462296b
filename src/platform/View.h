// A view hosted as a window's content. The window takes the view's fitting size. Views are built
// and used on the main thread; the window that hosts one shares its ownership.
#pragma once

#include "platform/Geometry.h"

#include <string>
#include <utility>

namespace veln {

class View {
public:
    virtual ~View() = default;
    // A short name for diagnostics and tests ("ControlPanelView").
    virtual std::string viewName() const = 0;
    virtual Size fittingSize() const = 0;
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
