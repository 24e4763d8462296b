#include "platform/ibus/CursorRectangle.h"

namespace veln::ibus {

bool isPlausibleCursor(const Rect& cursor, const Rect& screen)
{
    if (cursor.size.height < 4 || cursor.size.height > tallestCaret || cursor.size.width < 0 ||
        cursor.size.width > tallestCaret)
        return false;
    return cursor.minX() >= screen.minX() && cursor.minY() >= screen.minY() && cursor.maxX() <= screen.maxX() &&
           cursor.maxY() <= screen.maxY();
}

} // namespace veln::ibus
