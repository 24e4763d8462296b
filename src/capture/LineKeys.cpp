#include "capture/LineKeys.h"

namespace veln::LineKeys {

bool endsLine(const KeyEvent& keyDown)
{
    switch (keyDown.keyCode) {
    case KeyCode::returnKey:
    case KeyCode::keypadEnter:
    case KeyCode::pageUp:
    case KeyCode::pageDown:
    case KeyCode::downArrow:
    case KeyCode::upArrow:
        return true;
    case KeyCode::home:
    case KeyCode::end:
        // Alone they stay on the line; with Control they go to the text's first or last line.
        return (keyDown.flags & EventFlags::control) != 0;
    default:
        return false;
    }
}

bool typesLineBreak(const KeyEvent& keyDown)
{
    return keyDown.keyCode == KeyCode::returnKey || keyDown.keyCode == KeyCode::keypadEnter;
}

} // namespace veln::LineKeys
