// A headless X server with the project's GTK 3 test editor typing through IBus (its input module,
// on the test's IBus daemon), and the user's keyboard on that server (XTest). Stops exactly the
// processes it started. Test thread; every wait is bounded.
#pragma once

#include "support/TempDir.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

struct _XDisplay;

namespace veln::test {

class GtkEditorSession {
public:
    explicit GtkEditorSession(const std::string& ibusAddress);
    ~GtkEditorSession();
    GtkEditorSession(const GtkEditorSession&) = delete;
    GtkEditorSession& operator=(const GtkEditorSession&) = delete;

    // Empty once the editor's window has the focus; the reason otherwise.
    const std::string& failure() const { return m_failure; }

    // One command to the editor and its answer line (see tests/x11/editor).
    std::optional<std::string> editor(const std::string& command,
                                      std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    // The editor's text once it is `expected`, or what it is after the time-out.
    std::string textBecomes(const std::string& expected,
                            std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    // Presses and releases the key of an X key symbol.
    void type(unsigned long keysym);

private:
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);

    TempDir m_dir;
    std::vector<pid_t> m_children;
    _XDisplay* m_keyboard = nullptr;
    int m_toEditor = -1;
    int m_fromEditor = -1;
    std::string m_buffer;
    std::string m_failure;
};

} // namespace veln::test
