// The program's few options, read by the process entry before anything else starts: `--help`
// and `--version` answer and end, `--show` runs the application and opens its page in the
// browser, anything else on the command line is a usage error (status 2), and no argument at all
// runs the application. The environment variables that steer the program are listed in the help,
// one line each. Pure; any thread.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace veln::CommandLine {

enum class Action { run, help, version, usageError };

struct Parsed {
    Action action = Action::run;
    // For a run: open the page that shows the windows in the user's browser once it is served
    // (or the running copy's page). The application menu's entry starts the program this way.
    bool showPage = false;
    // For a usage error: the message naming the argument that was not understood.
    std::string problem;
};

// The arguments after the program's name.
Parsed parse(const std::vector<std::string_view>& arguments);
Parsed parse(int argc, const char* const* argv);

// The synopsis and the options.
std::string usage();
// The usage, what the program does, and every environment variable it reads.
std::string help();
// "veln <version>".
std::string versionLine();

// Prints the answer of a parsed command line that does not run the application and gives the
// process's exit status: the help and the version on `out` (0), a usage error on `err` (2).
int answer(const Parsed& parsed, std::FILE* out, std::FILE* err);

} // namespace veln::CommandLine
