#include "platform/x11/EmbeddedRootPane.h"

#include <cmath>

namespace veln::x11::EmbeddedRootPane {

namespace {
// Rounding of the two answers.
constexpr double kSlack = 1;
} // namespace

std::optional<Point> shift(Rect answered, Rect container)
{
    if (answered.width() <= 0 || answered.height() <= 0)
        return std::nullopt;
    const bool sameSize = std::abs(answered.width() - container.width()) <= kSlack
                          && std::abs(answered.height() - container.height()) <= kSlack;
    if (!sameSize)
        return std::nullopt;
    const double dx = container.minX() - answered.minX();
    const double dy = container.minY() - answered.minY();
    if (std::abs(dx) <= kSlack && std::abs(dy) <= kSlack)
        return std::nullopt;
    return Point{dx, dy};
}

} // namespace veln::x11::EmbeddedRootPane
