// What every fuzz target shares: the libFuzzer entry point each one defines, the seeds it makes
// with the project's own save functions, the check that reports a broken property, and a private
// scratch folder and main loop for targets that go through files and stores. One target per
// program; the harness calls it on one thread.
#pragma once

#include "base/MainLoop.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace veln::fuzz {

// Inputs that stand for what the program itself writes (committed as the seed corpus).
std::vector<std::string> seeds();

// Reports a broken property with the input's size and aborts, so the harness keeps the input.
[[noreturn]] void fail(const char* property, const char* file, int line);

// A folder of this process, removed when it ends; set as XDG_DATA_HOME, XDG_STATE_HOME and
// XDG_CONFIG_HOME so that shared stores never touch the user's files.
const std::filesystem::path& scratch();
// An empty folder `name` inside scratch(), emptied again on every call (so files set aside by
// stores do not pile up over millions of runs).
std::filesystem::path freshFolder(const std::string& name);
// A main loop on a virtual clock, installed once for the process.
MainLoop& loop();

inline std::string_view asText(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace veln::fuzz

#define VELN_FUZZ_CHECK(condition)                                                                   \
    do {                                                                                             \
        if (!(condition))                                                                            \
            ::veln::fuzz::fail(#condition, __FILE__, __LINE__);                                      \
    } while (false)
