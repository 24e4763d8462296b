#include "devtools/LaunchModes.h"

#include "base/Environment.h"
#include "base/MainLoop.h"

#include <charconv>
#include <cstdio>
#include <memory>

namespace veln {

std::string LaunchMode::displayName() const
{
    constexpr std::string_view prefix = "TARNO_";
    return variable.starts_with(prefix) ? variable.substr(prefix.size()) : variable;
}

namespace LaunchModes {

const std::vector<LaunchMode>& table()
{
    using F = LaunchModeForm;
    using V = LaunchModeValue;
    static const std::vector<LaunchMode> rows = {
        {1, "TARNO_EVAL", V::none, 0, 0, F::task, "Evaluator.run()"},
        {2, "TARNO_DEMO", V::none, 0, 0, F::task, "runDemo()"},
        {3, "TARNO_CTXTEST", V::none, 0, 0, F::task, "ContextTestHarness.run()"},
        {4, "TARNO_CTXEVAL", V::none, 0, 0, F::task, "ContextEval.run()"},
        {5, "TARNO_PASS20", V::none, 0, 0, F::task, "Pass20.run()"},
        {6, "TARNO_PREDTEST", V::none, 0, 0, F::task, "PredTest.run()"},
        {7, "TARNO_RELOADRACE", V::count, 20, 100000, F::task, "runReloadRace(iterations:)"},
        {8, "TARNO_BENCHRACE", V::none, 0, 0, F::task, "runBenchRace()"},
        {9, "TARNO_VISIONPROBE", V::none, 0, 0, F::inlined, "runVisionProbe()"},
        {10, "TARNO_VLMTEST", V::none, 0, 0, F::inlined, "VLMProbe.run()"},
        {11, "TARNO_MLXTEST", V::none, 0, 0, F::task, "runMLXTest()"},
        {12, "TARNO_MLXBENCH", V::none, 0, 0, F::task, "MLXBench.run()"},
        {13, "TARNO_MLXTIME", V::none, 0, 0, F::task, "runMLXTime()"},
        {14, "TARNO_MLXSPLIT", V::none, 0, 0, F::task, "runMLXSplit()"},
        {15, "TARNO_MLXDEMO", V::none, 0, 0, F::task, "runMLXDemo()"},
        {16, "TARNO_MLXRACE", V::count, 15, 100000, F::task, "runMLXRace(rounds:)"},
        {17, "TARNO_MLXLOADRACE", V::count, 4, 256, F::task, "runMLXLoadRace(loads:)"},
        {18, "TARNO_BACKTEST", V::none, 0, 0, F::inlined, "NgramBacktest.run()"},
        {19, "TARNO_AXPROBE", V::text, 0, 0, F::task, "AXProbe.run(bundleFragment:)"},
        {20, "TARNO_INSTANT_BACKTEST", V::text, 0, 0, F::inlined, "InstantBacktest.run(files:)"},
    };
    return rows;
}

std::optional<LaunchMode> firstPresent()
{
    for (const auto& mode : table()) {
        if (Environment::isPresent(mode.variable))
            return mode;
    }
    return std::nullopt;
}

std::int64_t parseCount(std::string_view value, std::int64_t fallback)
{
    std::string_view digits = value;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (digits.empty())
        return fallback;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return fallback;
    }
    // from_chars takes a leading minus but not a plus.
    std::string_view number = value.front() == '+' ? value.substr(1) : value;
    std::int64_t result = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), result);
    if (error != std::errc() || end != number.data() + number.size())
        return fallback;
    return result;
}

bool dispatch(const std::map<std::string, LaunchModeBody>& bodies, std::function<void(int)> endProcess)
{
    auto mode = firstPresent();
    if (!mode)
        return false;

    auto ended = std::make_shared<bool>(false);
    auto finish = [ended, endProcess](int status) {
        if (*ended)
            return;
        *ended = true;
        std::fflush(nullptr);
        endProcess(status);
    };

    const std::string name = mode->displayName();
    auto body = bodies.find(mode->variable);
    if (body == bodies.end() || !body->second) {
        std::printf("%s: developer mode %s (%s) is not built yet; nothing ran\n", name.c_str(),
                    mode->variable.c_str(), mode->routine.c_str());
        finish(2);
        return true;
    }

    LaunchModeArgument argument;
    argument.text = Environment::value(mode->variable).value_or("");
    if (mode->value == LaunchModeValue::count) {
        argument.count = parseCount(argument.text, mode->defaultCount);
        // The runs are defined for zero or more; a negative count is refused, not guessed at.
        if (argument.count < 0) {
            std::printf("%s: the count must not be negative (got %s)\n", name.c_str(), argument.text.c_str());
            finish(2);
            return true;
        }
        if (argument.count > mode->maxCount) {
            std::fprintf(stderr, "%s: the count %lld is lowered to the most this mode runs, %lld\n", name.c_str(),
                         static_cast<long long>(argument.count), static_cast<long long>(mode->maxCount));
            argument.count = mode->maxCount;
        }
    }

    if (mode->form == LaunchModeForm::inlined) {
        body->second(argument, finish);
    } else {
        MainLoop::main().post([run = body->second, argument, finish] { run(argument, finish); });
    }
    return true;
}

} // namespace LaunchModes
} // namespace veln
