// The fuzz targets as plain programs (the address-sanitizer build runs them as tests): every file
// of the folders named on the command line goes through the target once, so the committed corpus
// and the crash files kept as regressions are replayed in seconds. "--write-seeds FOLDER" writes
// the target's seeds, made with the project's own save functions, as the start of its corpus.
#include "FuzzTarget.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::filesystem::path> inputsIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        if (entry.is_regular_file())
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "--write-seeds") {
        const std::filesystem::path folder = args[1];
        std::filesystem::create_directories(folder);
        const auto seeds = veln::fuzz::seeds();
        for (std::size_t i = 0; i < seeds.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "seed-%03zu", i);
            std::ofstream(folder / name, std::ios::binary) << seeds[i];
        }
        std::printf("wrote %zu seeds to %s\n", seeds.size(), folder.c_str());
        return 0;
    }
    std::size_t replayed = 0;
    for (const auto& folder : args) {
        for (const auto& file : inputsIn(folder)) {
            std::ifstream in(file, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            ++replayed;
        }
    }
    // The seeds themselves always run too: a corpus folder lost from a checkout still tests them.
    for (const auto& seed : veln::fuzz::seeds()) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size());
        ++replayed;
    }
    std::printf("replayed %zu inputs\n", replayed);
    return 0;
}
