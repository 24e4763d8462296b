// The desktop's accessibility with the field the input method serves as a second source of text:
// while the engine serves the focused field and the accessibility bus has no readable text there
// (a toolkit without its bridge, a process that shares nothing, another application's stale
// focus), the focused element is the engine's field itself, read from the text around the caret
// its client sends and placed at the caret rectangle the client tells. Each new text of the field
// reaches observers as a value change, as the bus's own notifications do. Main thread.
#pragma once

#include "platform/Accessibility.h"
#include "platform/Geometry.h"

#include <functional>

#include <memory>

namespace veln {
class Workspace;
}

namespace veln::ibus {

class IBusInputMethod;

// `screen`: the first screen's frame, for telling a caret rectangle that cannot be right.
std::shared_ptr<Accessibility> makeIBusAccessibility(std::shared_ptr<Accessibility> accessibility,
                                                     std::shared_ptr<IBusInputMethod> inputMethod,
                                                     std::shared_ptr<Workspace> workspace,
                                                     std::function<Rect()> screen);

} // namespace veln::ibus
