// The program's command line as a whole process: the help and the version answer and end, an
// argument it does not understand is refused before anything starts (no folder of the user's is
// made, nothing is served), and no argument starts the application as before, which Ctrl-C ends;
// so does --show, which says so where there is no display to open the page on.
#include "app/CommandLine.h"
#include "devtools/VelnProcessFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace veln {
namespace {

class CommandLineProcessTest : public test::VelnProcessFixture {};

TEST_F(CommandLineProcessTest, AnswersRefusesOrStarts)
{
    const std::string usage = "Usage: veln [--show | --help | --version]\n";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> variables;
        int status;
        std::string outStarts;
        std::string err;
        // Whether the application ran (its folders exist afterwards).
        bool started;
    };
    const Case cases[] = {
        {"help", {"--help"}, {}, 0, usage, "", false},
        {"help wins over a developer mode", {"--help"}, {{"TARNO_BACKTEST", ""}}, 0, usage, "", false},
        {"version", {"--version"}, {}, 0, std::string("veln ") + VELN_VERSION + "\n", "", false},
        {"unknown option", {"--verbose"}, {}, 2, "", "veln: unrecognised option '--verbose'\n" + CommandLine::usage(), false},
        {"no arguments", {}, {}, 0, "Veln is running at http://127.0.0.1:", "", true},
        {"--show without a display runs and says where to go", {"--show"}, {}, 0, "Veln is running at http://127.0.0.1:",
         "Veln: no browser to open the page in (no display, or no xdg-open); open the address above\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home.path());
        std::filesystem::create_directories(home.path());
        std::optional<test::ChildInterrupt> interrupt;
        if (c.started)
            interrupt = test::ChildInterrupt{"Veln is running at "};
        const auto result = runVeln(c.variables, c.arguments, interrupt);
        ASSERT_TRUE(result.exitCode.has_value()) << result.err;
        EXPECT_EQ(*result.exitCode, c.status) << result.err;
        EXPECT_TRUE(result.out.starts_with(c.outStarts)) << result.out;
        if (c.started) {
            EXPECT_EQ(result.out.find('\n'), result.out.size() - 1) << "one line, the address: " << result.out;
            EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
        } else {
            EXPECT_EQ(result.err, c.err);
        }
        // A start leaves its settings behind when it quits; an answer or a refusal touches nothing.
        EXPECT_EQ(std::filesystem::exists(home.path() / "config/Tarno/defaults.json"), c.started);
        EXPECT_EQ(std::filesystem::exists(home.path() / "state"), c.started) << "the running copy's lock";
    }
}

} // namespace
} // namespace veln
