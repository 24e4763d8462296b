// veln-sim: runs a scenario script on the simulated desktop and prints its transcript, or, with
// --expect, compares the transcript with a stored one (UPDATE_GOLDEN=1 rewrites it instead).
#include "ScenarioDriver.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::cerr << "usage: veln-sim [--models DIR] [--data DIR] SCRIPT [--expect TRANSCRIPT]\n";
    return 2;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    veln::scenario::Options options;
    std::string script;
    std::string expected;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--models" || arg == "--data" || arg == "--expect") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--models")
                options.modelsFolder = value;
            else if (arg == "--data")
                options.dataFolder = value;
            else
                expected = value;
        } else if (script.empty() && arg.rfind("--", 0) != 0) {
            script = arg;
        } else {
            return usage();
        }
    }
    if (script.empty())
        return usage();
    // The program reads a relative XDG or HOME value as unset and falls back to the user's real
    // home, so a relative data folder is anchored in the working directory here.
    if (!options.dataFolder.empty() && options.dataFolder.is_relative()) {
        std::error_code error;
        const auto given = options.dataFolder;
        options.dataFolder = std::filesystem::absolute(given, error);
        if (error) {
            std::cerr << "veln-sim: cannot place the data folder " << given.string() << ": "
                      << error.message() << "\n";
            return 2;
        }
    }
    std::ifstream in(script);
    if (!in) {
        std::cerr << "veln-sim: cannot read " << script << "\n";
        return 2;
    }

    std::ostringstream transcript;
    bool ok = false;
    {
        veln::scenario::ScenarioDriver driver(options);
        ok = driver.run(in, transcript, std::cerr);
    }
    if (expected.empty()) {
        std::cout << transcript.str();
        return ok ? 0 : 1;
    }
    if (!ok)
        return 1;
    if (std::getenv("UPDATE_GOLDEN")) {
        std::ofstream(expected, std::ios::binary | std::ios::trunc) << transcript.str();
        return 0;
    }
    std::ifstream stored(expected, std::ios::binary);
    std::stringstream want;
    want << stored.rdbuf();
    if (want.str() == transcript.str())
        return 0;
    const auto got = lines(transcript.str());
    const auto wanted = lines(want.str());
    std::cerr << "veln-sim: the transcript differs from " << expected << "\n";
    for (std::size_t i = 0; i < std::max(got.size(), wanted.size()); ++i) {
        const std::string a = i < wanted.size() ? wanted[i] : "<none>";
        const std::string b = i < got.size() ? got[i] : "<none>";
        if (a != b)
            std::cerr << "  line " << i + 1 << "\n    expected: " << a << "\n    got:      " << b << "\n";
    }
    return 1;
}
