// Crash injection for the stores: a forked child saves in a loop and is killed with SIGKILL at a
// random moment inside a save; the parent learns which save was the last to finish, so it can
// check that the file holds that state or the next one. Bounded by its number of kills; nothing
// waits on the wall clock (the child tells the parent through a pipe when each save is done).
// Test thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace veln::test {

// Calls `saved(n)` after the n-th save (n from 1) has returned.
using SaveLoop = std::function<void(const std::function<void(std::int64_t n)>& saved)>;

struct Kill {
    // The last save the child finished (0 when none did); the file holds it or the next one.
    std::int64_t lastSaved = 0;
    // The child was still saving when the kill arrived (it did not end on its own).
    bool killedWhileSaving = false;
};

// Why forking a saving child is unsound here, or nothing when it is sound. The child has only the
// forking thread: when earlier tests of the same process left threads running (the process-wide
// file writer, say), a save in the child can wait forever on a thread it does not have. ctest runs
// every test in a process of its own, where the test thread is alone.
std::optional<std::string> whyForkingIsUnsound();

// Runs `saveLoop` in a child process and kills it once it has finished at least `after` saves,
// after a random pause of a few microseconds of busy work.
Kill killWhileSaving(const SaveLoop& saveLoop, std::int64_t after, std::mt19937& random);

// The temporary files of interrupted writes of `file` lying beside it (".<name>.tmp-XXXXXX").
std::vector<std::string> leftoverTemporaries(const std::filesystem::path& file);

} // namespace veln::test
