// The installed Debian package as IBus meets it on a desktop: with only the installed component in
// the daemon's component path, choosing "Veln" makes ibus-daemon start the installed program (the
// component's absolute exec), which registers its engine, and the engine is set. Run by
// scripts/test once it has installed the package (VELN_INSTALLED_PREFIX, the prefix it installed
// under, and VELN_TEST_HOME, the user's home the program writes its folders in, which the script
// checks again after removing the package); skipped otherwise. A headless X session of its own
// (Xvfb, a session bus with the accessibility bus) stands for the user's desktop.
#include "ibus/IBusSession.h"
#include "support/SessionProcesses.h"
#include "support/TinyModels.h"

#include <gtest/gtest.h>
#include <ibus.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace veln::test {
namespace {

using namespace std::chrono_literals;

// The process the daemon started from `program`: a child of the daemon running that file.
std::optional<pid_t> startedBy(pid_t daemon, const std::filesystem::path& program)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path() / "exe", linkError) != program)
            continue;
        std::ifstream status(entry.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("PPid:") && std::stol(line.substr(5)) == daemon)
                return static_cast<pid_t>(std::stol(name));
        }
    }
    return std::nullopt;
}

std::string globalEngine(IBusBus* bus)
{
    IBusEngineDesc* engine = ibus_bus_get_global_engine(bus);
    if (!engine)
        return {};
    std::string name = ibus_engine_desc_get_name(engine);
    g_object_unref(engine);
    return name;
}

TEST(InstalledPackageTest, ChoosingVelnMakesIBusStartTheInstalledProgram)
{
    const char* prefix = std::getenv("VELN_INSTALLED_PREFIX");
    const char* home = std::getenv("VELN_TEST_HOME");
    if (!prefix || !home)
        GTEST_SKIP() << "scripts/test runs this once it has installed the package";
    const std::filesystem::path program = std::filesystem::path(prefix) / "bin/veln";
    const std::filesystem::path component = std::filesystem::path(prefix) / "share/ibus/component/veln.xml";
    ASSERT_TRUE(std::filesystem::exists(program));
    ASSERT_TRUE(std::filesystem::exists(component));

    SessionProcesses session;
    std::string failure;
    ASSERT_TRUE(session.open("veln-package", failure)) << failure;
    auto environment = session.baseEnvironment();
    const auto display = session.startXServer("1024x768x24", failure);
    ASSERT_TRUE(display) << failure;
    environment.push_back("DISPLAY=" + *display);
    const auto sessionBus = session.startSessionBus(environment, failure);
    ASSERT_TRUE(sessionBus) << failure;
    environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + *sessionBus);
    const auto accessibilityBus = session.startAccessibilityBus(environment, failure);
    ASSERT_TRUE(accessibilityBus) << failure;

    // Only the installed component, as the file the package put in place.
    const auto components = std::filesystem::path(session.folder()) / "components";
    std::filesystem::create_directories(components);
    std::filesystem::create_symlink(component, components / "veln.xml");
    const std::filesystem::path user(home);
    const std::filesystem::path runtime = user / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    IBusSession ibus(IBusSession::Setup{
        components.string(),
        *sessionBus,
        {"DISPLAY=" + *display, "AT_SPI_BUS_ADDRESS=" + *accessibilityBus, "HOME=" + user.string(),
         "XDG_CONFIG_HOME=" + (user / ".config").string(), "XDG_CACHE_HOME=" + (user / ".cache").string(),
         "XDG_RUNTIME_DIR=" + runtime.string(), "LANG=C.UTF-8", "GSETTINGS_BACKEND=memory",
         // The program the daemon starts must not fetch a model: it predicts with the test model.
         std::string("TARNO_GGUF=") + TinyModels::kDeterministicPath}});
    ASSERT_TRUE(ibus.running()) << ibus.failure();

    IBusBus* bus = ibus_bus_new();
    ASSERT_TRUE(ibus_bus_is_connected(bus)) << "no connection to the daemon at " << ibus.address();
    EXPECT_EQ(startedBy(ibus.pid(), program), std::nullopt) << "the program runs before it was chosen";
    // The daemon answers once the program it started has registered the engine, or gives up after
    // its own time-out (15 s), as a desktop's daemon does.
    const bool chosen = ibus_bus_set_global_engine(bus, "veln");
    const auto started = startedBy(ibus.pid(), program);
    EXPECT_TRUE(chosen) << "the daemon did not take \"veln\": see its log";
    EXPECT_EQ(globalEngine(bus), "veln");
    ASSERT_TRUE(started) << "the daemon started no " << program;

    // Ended the way a session ends it; the daemon reaps it.
    ::kill(*started, SIGTERM);
    EXPECT_TRUE(SessionProcesses::within(20s, [&] { return !startedBy(ibus.pid(), program); }))
        << "the program did not end on SIGTERM";
    g_object_unref(bus);
}

} // namespace
} // namespace veln::test
