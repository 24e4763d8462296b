// One of the tests' editors of another toolkit (GTK 4, Qt 5) on the headless session: started with
// the session's display and buses (and the toolkit's accessibility switched on), waited for until
// its window is active with its text focused, driven by its line commands, and stopped (only it)
// when the value goes. Main thread.
#pragma once

#include "platform/Geometry.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <sys/types.h>

namespace veln::test {

class ToolkitEditor {
public:
    enum class Kind { gtk4, qt5 };

    static const char* name(Kind kind);
    // The editor's program, nothing when the build found no such toolkit.
    static std::optional<std::string> program(Kind kind);

    // Needs the shared headless session (it is started here when it is not yet). Null with the
    // reason in `failure` when the editor did not come up focused.
    static std::unique_ptr<ToolkitEditor> start(Kind kind, std::string& failure);
    ~ToolkitEditor();
    ToolkitEditor(const ToolkitEditor&) = delete;
    ToolkitEditor& operator=(const ToolkitEditor&) = delete;

    Kind kind() const { return m_kind; }
    pid_t pid() const { return m_pid; }

    // One command and its answer line; nothing when it does not answer in time.
    std::optional<std::string> command(const std::string& line,
                                       std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    // The editor's text (line breaks as they are) once it is `expected`, or what it is after the
    // time-out.
    std::string textBecomes(const std::string& expected,
                            std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    // The caret's and the text field's rectangles from the toolkit's own layout, from the screen's
    // top left.
    std::optional<Rect> caretRect() { return rect("caret-rect"); }
    std::optional<Rect> fieldRect() { return rect("field-rect"); }

private:
    ToolkitEditor(Kind kind) : m_kind(kind) {}
    bool launch(const std::string& program, std::string& failure);
    std::optional<Rect> rect(const std::string& command);

    Kind m_kind;
    pid_t m_pid = 0;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
};

} // namespace veln::test
