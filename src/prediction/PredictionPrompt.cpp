#include "prediction/PredictionPrompt.h"

namespace veln::PredictionPrompt {

std::string_view fewShotBlock()
{
    static constexpr std::string_view block =
        "Currently shopping in Arc. Looking at the Karcher K4 Power Control pressure washer on Screwfix.\n"
        "I've finally decided to buy the Karcher K4 pressure washer.\n"
        "\n"
        "Currently chatting in Messages. Looking at the Hayter Harrier 41 petrol lawnmower on Mowers Online.\n"
        "Honestly I think I'm going to treat myself to that Hayter Harrier 41.\n"
        "\n"
        "Currently writing an email in Mail. Looking at the Q3 budget review meeting notes.\n"
        "Just following up on the Q3 budget review \u2014 I've attached my notes.\n"
        "\n";
    return block;
}

std::string brief(std::string_view activity, std::string_view context)
{
    std::string out;
    if (!activity.empty())
        out = "Currently " + std::string(activity) + ".";
    if (!context.empty()) {
        if (!out.empty())
            out += ' ';
        out += context;
    }
    return out;
}

std::string build(std::string_view brief, std::string_view window)
{
    std::string prompt;
    if (brief.empty()) {
        prompt = window;
    } else {
        prompt.reserve(fewShotBlock().size() + brief.size() + 1 + window.size());
        prompt.append(fewShotBlock()).append(brief).append("\n").append(window);
    }
    while (!prompt.empty() && (prompt.back() == ' ' || prompt.back() == '\t'))
        prompt.pop_back();
    return prompt;
}

std::vector<LlamaToken> fitToContext(std::vector<LlamaToken> tokens, std::uint32_t contextSize,
                                     int newTokenLimit)
{
    const std::int64_t budget = std::int64_t(contextSize) - newTokenLimit - 8;
    if (budget < 2 || budget >= std::int64_t(tokens.size()))
        return tokens;
    std::vector<LlamaToken> fitted;
    fitted.reserve(std::size_t(budget));
    fitted.push_back(tokens.front());
    fitted.insert(fitted.end(), tokens.end() - (budget - 1), tokens.end());
    return fitted;
}

} // namespace veln::PredictionPrompt
