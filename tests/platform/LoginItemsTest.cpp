#include "platform/linux/XdgAutostartLoginItems.h"
#include "platform/sim/SimulatedLoginItems.h"

#include "base/Environment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>

namespace veln {
namespace {

using linux_platform::XdgAutostartLoginItems;

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(LoginItemsTest, AutostartEntryRegistersAndUnregisters)
{
    test::TempDir dir;
    XdgAutostartLoginItems items(dir / "autostart", "/opt/veln/bin/veln");
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    EXPECT_EQ(items.unregisterApp(), std::nullopt) << "removing an absent entry is no failure";

    ASSERT_EQ(items.registerApp(), std::nullopt);
    EXPECT_EQ(items.status(), LoginItemStatus::enabled);
    EXPECT_EQ(items.entryPath(), dir / "autostart" / "app.tarno.desktop");
    EXPECT_EQ(readFile(items.entryPath()), "[Desktop Entry]\n"
                                           "Type=Application\n"
                                           "Name=Veln\n"
                                           "Exec=\"/opt/veln/bin/veln\"\n"
                                           "Terminal=false\n"
                                           "X-GNOME-Autostart-enabled=true\n");
    struct stat info {};
    ASSERT_EQ(::stat(items.entryPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ASSERT_EQ(items.registerApp(), std::nullopt) << "registering twice rewrites the same entry";
    ASSERT_EQ(items.unregisterApp(), std::nullopt);
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    EXPECT_FALSE(std::filesystem::exists(items.entryPath()));
}

TEST(LoginItemsTest, ExecutablePathIsQuotedSoItCannotAddArgumentsOrKeys)
{
    struct Case {
        const char* name;
        std::string path;
        std::optional<std::string> execLine;
    };
    const Case cases[] = {
        {"plain", "/usr/bin/veln", "Exec=\"/usr/bin/veln\""},
        {"spaces stay inside one argument", "/opt/my apps/veln", "Exec=\"/opt/my apps/veln\""},
        {"quote, dollar and backquote escaped", "/opt/a\"b$c`d/veln", "Exec=\"/opt/a\\\\\"b\\\\$c\\\\`d/veln\""},
        {"backslash escaped twice", "/opt/a\\b/veln", "Exec=\"/opt/a\\\\\\\\b/veln\""},
        {"percent is not a field code", "/opt/100%/veln", "Exec=\"/opt/100%%/veln\""},
        {"newline would start a new key", "/opt/x\nHidden=true/veln", std::nullopt},
        {"other control characters", "/opt/x\tveln", std::nullopt},
        {"relative path", "bin/veln", std::nullopt},
        {"no path", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto text = XdgAutostartLoginItems::entryText(c.path);
        ASSERT_EQ(text.has_value(), c.execLine.has_value());
        if (!text)
            continue;
        EXPECT_NE(text->find("\n" + *c.execLine + "\n"), std::string::npos) << *text;
    }
}

TEST(LoginItemsTest, TheEntryStartsTheInstalledProgramWhereVelnIsInstalled)
{
    test::TempDir dir;
    const auto installed = dir / "usr/bin/veln";
    const auto running = std::filesystem::path("/home/dev/veln/build/default/src/veln");
    std::filesystem::create_directories(installed.parent_path());
    std::ofstream(installed) << "#!/bin/sh\n";
    std::filesystem::permissions(installed, std::filesystem::perms(0755));
    const auto notExecutable = dir / "usr/bin/veln-data";
    std::ofstream(notExecutable) << "x";
    std::filesystem::permissions(notExecutable, std::filesystem::perms(0644));

    struct Case {
        const char* name;
        std::filesystem::path installed;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"installed: the installed program, not the build tree's", installed, installed},
        {"not installed: the running program", dir / "usr/bin/none", running},
        {"no installed path known", "", running},
        {"a file that cannot be run", notExecutable, running},
        {"a folder", dir / "usr/bin", running},
        {"a relative path", "usr/bin/veln", running},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(XdgAutostartLoginItems::programToStart(c.installed, running), c.expected);
    }

    // Looked at when the entry is written: an installation made after the program started counts.
    const auto later = dir / "opt/veln";
    XdgAutostartLoginItems items(dir / "autostart", running, later);
    ASSERT_EQ(items.registerApp(), std::nullopt);
    EXPECT_NE(readFile(items.entryPath()).find("\nExec=\"" + running.string() + "\"\n"), std::string::npos);
    std::filesystem::create_directories(later.parent_path());
    std::filesystem::copy_file(installed, later);
    ASSERT_EQ(items.registerApp(), std::nullopt);
    EXPECT_NE(readFile(items.entryPath()).find("\nExec=\"" + later.string() + "\"\n"), std::string::npos);
}

TEST(LoginItemsTest, FailuresAreReportedAndLeaveTheStatusAlone)
{
    test::TempDir dir;
    {
        XdgAutostartLoginItems items(dir / "autostart", "relative/veln");
        auto failure = items.registerApp();
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->error, LoginItemError::noExecutable);
        EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    }
    {
        // The autostart "folder" is a file: nothing can be written inside it.
        std::ofstream(dir / "blocked") << "x";
        XdgAutostartLoginItems items(dir / "blocked", "/usr/bin/veln");
        auto failure = items.registerApp();
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->error, LoginItemError::writeFailed);
        EXPECT_NE(failure->text().find("The login item could not be written."), std::string::npos);
        EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    }
}

TEST(LoginItemsTest, AnEntryTheUserSwitchedOffIsNotEnabled)
{
    test::TempDir dir;
    XdgAutostartLoginItems items(dir.path(), "/usr/bin/veln");
    for (const char* line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        SCOPED_TRACE(line);
        std::ofstream(items.entryPath()) << "[Desktop Entry]\nType=Application\n" << line << "\n";
        EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    }
}

TEST(LoginItemsTest, DefaultFolderFollowsXdgConfigHome)
{
    using Env = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        Env env;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"config home set", Env{{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}}, "/cfg/autostart"},
        {"config home empty", Env{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.config/autostart"},
        {"config home relative is ignored", Env{{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/home/u"}},
         "/home/u/.config/autostart"},
        {"only home", Env{{"HOME", "/home/u"}}, "/home/u/.config/autostart"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Environment::Override env(c.env);
        EXPECT_EQ(XdgAutostartLoginItems::defaultFolder(), c.expected);
    }
}

TEST(LoginItemsTest, SimulationCanRefuseChanges)
{
    sim::SimulatedLoginItems items;
    items.setRefusesChanges(true);
    auto failure = items.registerApp();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->error, LoginItemError::refused);
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    items.setRefusesChanges(false);
    EXPECT_EQ(items.registerApp(), std::nullopt);
    EXPECT_EQ(items.status(), LoginItemStatus::enabled);
    EXPECT_EQ(items.registerCalls(), 2);
}

} // namespace
} // namespace veln
