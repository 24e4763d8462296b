// Runs a scenario script against the real program on the simulated desktop under virtual time:
// the same launch as `veln` (application delegate, launch services, coordinator, stores in a
// private data folder), applications and fields the script makes, keys typed through the event
// tap, and a transcript of everything a user would notice (the ghost, the field after an
// insertion, the model's state, the words saved, chosen diagnostic lines). The same script gives
// the same transcript, byte for byte. Main thread; one driver per process.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace veln::scenario {

struct Options {
    // Where the stores live, an absolute path (the program ignores relative XDG and HOME values);
    // empty: a new private temporary folder, removed at the end.
    std::filesystem::path dataFolder;
    // What "@models" stands for in the script (the folder of the test models).
    std::filesystem::path modelsFolder;
};

class ScenarioDriver {
public:
    explicit ScenarioDriver(Options options);
    ~ScenarioDriver();
    ScenarioDriver(const ScenarioDriver&) = delete;
    ScenarioDriver& operator=(const ScenarioDriver&) = delete;

    // Runs every line of the script, writing the transcript to `out`. False (with the reason on
    // `errors`) at the first line that cannot be run or whose expectation fails.
    bool run(std::istream& script, std::ostream& out, std::ostream& errors);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

// Splits one script line into words: blanks separate, double quotes group (with \" and \\ and
// \n inside), a leading # makes a comment. Answers nothing for a malformed line.
bool splitLine(const std::string& line, std::vector<std::string>& words);

} // namespace veln::scenario
