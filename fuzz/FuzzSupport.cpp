#include "FuzzTarget.h"

#include "base/Clock.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>

#include <unistd.h>

namespace veln::fuzz {

namespace {

std::filesystem::path makeScratch()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/veln-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("veln fuzz: mkdtemp");
        std::abort();
    }
    const std::filesystem::path folder(pattern);
    for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "HOME"})
        ::setenv(name, folder.c_str(), 1);
    // Only the process that made the folder removes it (libFuzzer forks no children, but a
    // crash-injection child would).
    static const pid_t owner = ::getpid();
    std::atexit([] {
        if (::getpid() != owner)
            return;
        std::error_code ignored;
        std::filesystem::remove_all(scratch(), ignored);
    });
    return folder;
}

} // namespace

void fail(const char* property, const char* file, int line)
{
    std::fprintf(stderr, "veln fuzz: property broken at %s:%d: %s\n", file, line, property);
    std::abort();
}

const std::filesystem::path& scratch()
{
    static const std::filesystem::path folder = makeScratch();
    return folder;
}

std::filesystem::path freshFolder(const std::string& name)
{
    const auto folder = scratch() / name;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    return folder;
}

MainLoop& loop()
{
    static MainLoop* installed = [] {
        // Lives until the process ends: stores made on it are process-wide.
        auto* made = new MainLoop(std::make_shared<VirtualClock>());
        MainLoop::install(made);
        return made;
    }();
    return *installed;
}

} // namespace veln::fuzz
