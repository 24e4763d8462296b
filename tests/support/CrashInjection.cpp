#include "support/CrashInjection.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace veln::test {

namespace {

bool readValue(int fd, std::int64_t& value)
{
    char* out = reinterpret_cast<char*>(&value);
    std::size_t got = 0;
    while (got < sizeof value) {
        const ssize_t n = ::read(fd, out + got, sizeof value - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::optional<std::string> whyForkingIsUnsound()
{
    std::error_code error;
    std::size_t threads = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error); !error && it != std::filesystem::directory_iterator();
         it.increment(error))
        ++threads;
    if (threads == 1)
        return std::nullopt;
    return "the process runs " + std::to_string(threads) +
        " threads, and a forked saving child could wait on one it does not have; run the test alone (ctest does)";
}

Kill killWhileSaving(const SaveLoop& saveLoop, std::int64_t after, std::mt19937& random)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        std::perror("pipe");
        std::abort();
    }
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("fork");
        std::abort();
    }
    if (child == 0) {
        ::close(fds[0]);
        saveLoop([fd = fds[1]](std::int64_t n) {
            [[maybe_unused]] auto written = ::write(fd, &n, sizeof n);
        });
        // A loop that ends by itself was not killed while saving; leave without running the test
        // program's exit handlers.
        ::_exit(0);
    }
    ::close(fds[1]);
    Kill kill;
    std::int64_t value = 0;
    while (kill.lastSaved < after && readValue(fds[0], value))
        kill.lastSaved = value;
    // A random moment inside the next save.
    volatile std::uint64_t spin = 0;
    const auto pause = std::uniform_int_distribution<int>(0, 200000)(random);
    for (int i = 0; i < pause; ++i)
        spin = spin + static_cast<std::uint64_t>(i);
    ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    kill.killedWhileSaving = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    // Saves reported before the kill landed.
    while (readValue(fds[0], value))
        kill.lastSaved = value;
    ::close(fds[0]);
    return kill;
}

std::vector<std::string> leftoverTemporaries(const std::filesystem::path& file)
{
    const std::string prefix = "." + file.filename().string() + ".tmp-";
    std::vector<std::string> out;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix))
            out.push_back(name);
    }
    return out;
}

} // namespace veln::test
