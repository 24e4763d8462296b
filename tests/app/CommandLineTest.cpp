// The command line: what each argument list does, and a help that lists every environment variable
// the program reads (a variable added to the sources without its line fails here), the developer
// modes in the order in which they win.
#include "app/CommandLine.h"

#include "devtools/LaunchModes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace veln {
namespace {

using CommandLine::Action;

TEST(CommandLineTest, EachArgumentListRunsAnswersOrRefuses)
{
    struct Case {
        const char* name;
        std::vector<std::string_view> arguments;
        Action action;
        std::string problem;
        // A run that opens the page in the browser.
        bool showPage = false;
    };
    const Case cases[] = {
        {"no argument runs the application", {}, Action::run, ""},
        {"--show runs it and opens its page", {"--show"}, Action::run, "", true},
        {"--show twice is --show", {"--show", "--show"}, Action::run, "", true},
        {"--help", {"--help"}, Action::help, ""},
        {"-h", {"-h"}, Action::help, ""},
        {"--version", {"--version"}, Action::version, ""},
        {"help and version: the help", {"--version", "--help"}, Action::help, ""},
        {"help next to --show: the help", {"--show", "--help"}, Action::help, "", true},
        {"version next to --show: the version", {"--version", "--show"}, Action::version, "", true},
        {"an unknown option", {"--helpp"}, Action::usageError, "veln: unrecognised option '--helpp'"},
        {"a single-letter option that is not one", {"-v"}, Action::usageError, "veln: unrecognised option '-v'"},
        {"an unknown option next to --help is still refused", {"--help", "--verbose"}, Action::usageError,
         "veln: unrecognised option '--verbose'"},
        {"an unknown option next to --show is still refused", {"--show", "--shown"}, Action::usageError,
         "veln: unrecognised option '--shown'", true},
        {"a file name", {"notes.txt"}, Action::usageError, "veln: unexpected argument 'notes.txt'"},
        {"a lone dash", {"-"}, Action::usageError, "veln: unexpected argument '-'"},
        {"an empty argument", {""}, Action::usageError, "veln: unexpected argument ''"},
        {"an option with a value", {"--version=2"}, Action::usageError, "veln: unrecognised option '--version=2'"},
        {"--show takes no value", {"--show=yes"}, Action::usageError, "veln: unrecognised option '--show=yes'"},
        {"control characters are not sent to the terminal", {"--\x1b[2J"}, Action::usageError,
         "veln: unrecognised option '--?[2J'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = CommandLine::parse(c.arguments);
        EXPECT_EQ(parsed.action, c.action);
        EXPECT_EQ(parsed.problem, c.problem);
        EXPECT_EQ(parsed.showPage, c.showPage);
    }

    const char* argv[] = {"/usr/bin/veln", "--version"};
    EXPECT_EQ(CommandLine::parse(2, argv).action, Action::version) << "the program's own name is not an argument";
    EXPECT_EQ(CommandLine::parse(0, nullptr).action, Action::run);
}

// Every "TARNO_…" or "VELN_…" name written in the sources as a string, except the X11 property
// names of the clipboard (arguments of atom(), not variables).
std::set<std::string> variablesNamedInTheSources()
{
    const std::filesystem::path sources = std::filesystem::path(VELN_FIXTURES_DIR) / "../../src";
    const std::regex name(R"re((atom\()?"((TARNO|VELN)_[A-Z0-9_]+)")re");
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sources)) {
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
            continue;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::sregex_iterator it(text.begin(), text.end(), name), end; it != end; ++it) {
            if (!(*it)[1].matched)
                names.insert((*it)[2].str());
        }
    }
    return names;
}

// The variable names of the help's lines, in their order.
std::vector<std::string> variablesInTheHelp()
{
    std::vector<std::string> names;
    std::istringstream lines(CommandLine::help());
    const std::regex line(R"(^  ([A-Z][A-Z0-9_]+) +\S.*$)");
    for (std::string text; std::getline(lines, text);) {
        std::smatch match;
        if (std::regex_match(text, match, line))
            names.push_back(match[1].str());
    }
    return names;
}

TEST(CommandLineTest, TheHelpListsEveryVariableTheProgramReadsOneLineEach)
{
    const auto listed = variablesInTheHelp();
    const std::set<std::string> listedOnce(listed.begin(), listed.end());
    EXPECT_EQ(listedOnce.size(), listed.size()) << "a variable is listed twice";

    const auto named = variablesNamedInTheSources();
    ASSERT_FALSE(named.empty()) << "the sources were not found";
    for (const auto& variable : named)
        EXPECT_TRUE(listedOnce.contains(variable)) << variable << " is read but not in the help";
    for (const auto& variable : listedOnce) {
        if (variable.starts_with("TARNO_") || variable.starts_with("VELN_")) {
            EXPECT_TRUE(named.contains(variable)) << variable << " is in the help but no source reads it";
        }
    }

    // The developer modes in the order in which the first one set wins.
    std::vector<std::string> modes;
    for (const auto& mode : LaunchModes::table())
        modes.push_back(mode.variable);
    const auto first = std::find(listed.begin(), listed.end(), modes.front());
    ASSERT_NE(first, listed.end());
    ASSERT_GE(static_cast<std::size_t>(listed.end() - first), modes.size());
    EXPECT_EQ(std::vector<std::string>(first, first + static_cast<std::ptrdiff_t>(modes.size())), modes);

    for (std::istringstream lines(CommandLine::help()); !lines.eof();) {
        std::string text;
        std::getline(lines, text);
        EXPECT_LE(text.size(), 100u) << "a line a terminal wraps: " << text;
    }
}

} // namespace
} // namespace veln
