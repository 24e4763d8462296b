// Which keys end the line a ghost continues: they put the caret on another line (Return and Enter,
// Up and Down, Page Up and Page Down, Home and End with Control), with or without other modifiers.
// A ghost painted for the old line must not outlive them. Stateless; any thread.
#pragma once

#include "platform/KeyEvent.h"

namespace veln::LineKeys {

bool endsLine(const KeyEvent& keyDown);
// Return and Enter: the key types a line break where the field takes one.
bool typesLineBreak(const KeyEvent& keyDown);

} // namespace veln::LineKeys
