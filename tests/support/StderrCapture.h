// Redirects file descriptor 2 into a pipe for one test and returns what was written to it. With
// Mode::broken the pipe's read end is closed first, so every write to standard error fails with
// EPIPE (and would raise SIGPIPE).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace veln::test {

class StderrCapture {
public:
    enum class Mode { capture, broken };

    explicit StderrCapture(Mode mode = Mode::capture)
    {
        if (::pipe(m_pipe) != 0)
            return;
        ::fcntl(m_pipe[0], F_SETFL, O_NONBLOCK);
        if (mode == Mode::broken) {
            ::close(m_pipe[0]);
            m_pipe[0] = -1;
        }
        m_saved = ::dup(STDERR_FILENO);
        m_ok = m_saved >= 0 && ::dup2(m_pipe[1], STDERR_FILENO) >= 0;
    }
    ~StderrCapture()
    {
        restore();
        if (m_pipe[0] >= 0)
            ::close(m_pipe[0]);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    bool ok() const { return m_ok; }

    // Restores the real standard error and returns everything captured so far.
    std::string finish()
    {
        restore();
        std::string out;
        if (m_pipe[0] < 0)
            return out;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(m_pipe[0], buffer, sizeof buffer)) > 0)
            out.append(buffer, static_cast<std::size_t>(n));
        return out;
    }

private:
    void restore()
    {
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            m_saved = -1;
        }
        if (m_pipe[1] >= 0) {
            ::close(m_pipe[1]);
            m_pipe[1] = -1;
        }
    }

    int m_pipe[2] = {-1, -1};
    int m_saved = -1;
    bool m_ok = false;
};

} // namespace veln::test
