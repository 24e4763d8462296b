#include "base/Text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace veln {
namespace {

// Each thread keeps its own break iterator; threads cutting different texts at once must not see
// each other's text.
TEST(TextConcurrentTest, ThreadsCutTheirOwnTextsAtOnce)
{
    const std::vector<std::string> texts = {
        "caf\xC3\xA9 cre\xCC\x80me br\xC3\xBBl\xC3\xA9" "e",
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 family \xF0\x9F\x87\xAB\xF0\x9F\x87\xB7",
        "\xE4\xB8\xAD\xE6\x96\x87\xE6\xB5\x8B\xE8\xAF\x95 text",
        "plain ascii line\r\nnext",
    };
    std::vector<std::size_t> counts;
    std::vector<std::string> suffixes;
    std::vector<std::string> lowered;
    for (const auto& s : texts) {
        counts.push_back(text::graphemeCount(s));
        suffixes.push_back(text::graphemeSuffix(s, 3));
        lowered.push_back(text::lowercased(s));
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < texts.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                const std::size_t k = (t + static_cast<std::size_t>(i)) % texts.size();
                if (text::graphemeCount(texts[k]) != counts[k] || text::graphemeSuffix(texts[k], 3) != suffixes[k])
                    ++mismatches;
                if (text::lowercased(texts[k]) != lowered[k])
                    ++mismatches;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
}

} // namespace
} // namespace veln
