#include "base/Environment.h"
#include "base/Paths.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace veln {
namespace {

TEST(PathsTest, FoldersFollowTheXdgVariables)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::string appSupport, models, logs, configDir, defaultsFile, temp;
    };
    const std::vector<Case> cases = {
        {"defaults under home", {{"HOME", "/home/ada"}},
         "/home/ada/.local/share/Tarno", "/home/ada/.local/share/Tarno/Models", "/home/ada/.local/state/Veln/logs",
         "/home/ada/.config/Tarno", "/home/ada/.config/Tarno/defaults.json", "/tmp"},
        {"variables set",
         {{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "/d"}, {"XDG_STATE_HOME", "/s"}, {"XDG_CONFIG_HOME", "/c"},
          {"TMPDIR", "/scratch"}},
         "/d/Tarno", "/d/Tarno/Models", "/s/Veln/logs", "/c/Tarno", "/c/Tarno/defaults.json", "/scratch"},
        {"empty and relative values are ignored",
         {{"HOME", "/h"}, {"XDG_DATA_HOME", ""}, {"XDG_STATE_HOME", "rel/state"}, {"XDG_CONFIG_HOME", "./c"},
          {"TMPDIR", ""}},
         "/h/.local/share/Tarno", "/h/.local/share/Tarno/Models", "/h/.local/state/Veln/logs", "/h/.config/Tarno",
         "/h/.config/Tarno/defaults.json", "/tmp"},
        {"relative tmpdir is ignored", {{"HOME", "/h"}, {"TMPDIR", "tmp"}},
         "/h/.local/share/Tarno", "/h/.local/share/Tarno/Models", "/h/.local/state/Veln/logs", "/h/.config/Tarno",
         "/h/.config/Tarno/defaults.json", "/tmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Environment::Override env(c.env);
        EXPECT_EQ(Paths::appSupport(), c.appSupport);
        EXPECT_EQ(Paths::models(), c.models);
        EXPECT_EQ(Paths::logs(), c.logs);
        EXPECT_EQ(Paths::configDir(), c.configDir);
        EXPECT_EQ(Paths::defaultsFile(), c.defaultsFile);
        EXPECT_EQ(Paths::temp(), c.temp);
    }
}

TEST(PathsTest, TheRunningCopysFolderIsTheSessionsRuntimeFolderOrElseTheStateFolder)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::string folder;
    };
    const std::vector<Case> cases = {
        {"runtime folder set", {{"HOME", "/h"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}, {"XDG_STATE_HOME", "/s"}},
         "/run/user/1000/Veln"},
        {"no runtime folder", {{"HOME", "/h"}, {"XDG_STATE_HOME", "/s"}}, "/s/Veln"},
        {"relative runtime folder is ignored", {{"HOME", "/h"}, {"XDG_RUNTIME_DIR", "run"}}, "/h/.local/state/Veln"},
        {"empty runtime folder is ignored", {{"HOME", "/h"}, {"XDG_RUNTIME_DIR", ""}}, "/h/.local/state/Veln"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Environment::Override env(c.env);
        EXPECT_EQ(Paths::runtimeFolder(), c.folder);
    }
}

TEST(PathsTest, MissingHomeFallsBackToTheAccountsHomeFolder)
{
    Environment::Override env(std::map<std::string, std::string>{{"HOME", "relative"}});
    const auto home = Paths::home();
    EXPECT_TRUE(home.is_absolute()) << home;
    EXPECT_EQ(Paths::configDir(), home / ".config" / "Tarno");
}

} // namespace
} // namespace veln
