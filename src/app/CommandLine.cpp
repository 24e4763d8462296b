#include "app/CommandLine.h"

#include <string>

namespace veln::CommandLine {

namespace {

struct Variable {
    std::string_view name;
    std::string_view meaning;
};

// What steers the application itself.
constexpr Variable kApplicationVariables[] = {
    {"VELN_DESKTOP", "\"simulated\" or \"real\": takes that desktop whatever the session is"},
    {"TARNO_GGUF", "a GGUF model file to load when the chosen model's file is missing"},
    {"TARNO_DEBUG_TAP", "set: diagnostics on standard error, log files, the menu's \"Debug\u2026\""},
    {"TARNO_OPEN_DEBUG", "set: open the debug window after the launch"},
    {"XDG_CONFIG_HOME", "settings in Tarno/defaults.json below it (default ~/.config)"},
    {"XDG_DATA_HOME", "learned state and models in Tarno/ below it (default ~/.local/share)"},
    {"XDG_STATE_HOME", "logs in Veln/logs below it (default ~/.local/state)"},
    {"XDG_RUNTIME_DIR", "the lock that keeps one copy running, in Veln/ below it"},
};

// Each switch runs its developer mode instead of the application, in this order of precedence
// (the launch modes' table); a mode prints its findings and ends with its status.
constexpr Variable kModeSwitches[] = {
    {"TARNO_EVAL", "scored evaluation of the model tiers (reports in docs/eval/)"},
    {"TARNO_DEMO", "console demo: predictions for sentence openings and screenshots"},
    {"TARNO_CTXTEST", "context scenario harness"},
    {"TARNO_CTXEVAL", "context evaluation: screen summaries, brief and prediction"},
    {"TARNO_PASS20", "the twenty-case acceptance run"},
    {"TARNO_PREDTEST", "prediction test suite (report in docs/predtest/)"},
    {"TARNO_RELOADRACE", "model reloads under running predictions; value: iterations (20)"},
    {"TARNO_BENCHRACE", "benchmarks while screen summaries run"},
    {"TARNO_VISIONPROBE", "how the multimodal library and the runtime are set up"},
    {"TARNO_VLMTEST", "vision-model probe: describes an image"},
    {"TARNO_MLXTEST", "smoke test of the vision-language engine"},
    {"TARNO_MLXBENCH", "benchmark of the vision-language engine"},
    {"TARNO_MLXTIME", "timing of the vision-language engine"},
    {"TARNO_MLXSPLIT", "timing of the vision-language engine, step by step"},
    {"TARNO_MLXDEMO", "console demo on the vision-language engine"},
    {"TARNO_MLXRACE", "concurrent requests on the vision-language engine; value: rounds (15)"},
    {"TARNO_MLXLOADRACE", "loads under running predictions; value: loads (4)"},
    {"TARNO_BACKTEST", "the personal n-gram model alone, replayed over a corpus"},
    {"TARNO_AXPROBE", "accessibility probe; value: part of the application's identifier"},
    {"TARNO_INSTANT_BACKTEST", "keystrokes saved by the instant layer; value: texts (a:b)"},
};

constexpr Variable kModeParameters[] = {
    {"TARNO_EVAL_MODELS", "evaluation: tiers to evaluate, separated by commas"},
    {"TARNO_EVAL_REPEATS", "evaluation: repetitions of each case"},
    {"TARNO_EVAL_LIMIT", "evaluation: only the first n cases"},
    {"TARNO_EVAL_SHORTCAPS", "evaluation: short word caps to compare, separated by commas"},
    {"TARNO_EVAL_EXTEND", "evaluation: extend confidence given to the engine"},
    {"TARNO_EVAL_SHOWTHRESH", "evaluation: show threshold given to the engine"},
    {"TARNO_EVAL_EARLYSTOP", "evaluation: early-stop probability given to the engine"},
    {"TARNO_EVAL_CORPUS", "evaluation: an external corpus file"},
    {"TARNO_PREDTEST_CASES", "prediction tests: the case file (Tests/predtest/cases.json)"},
    {"TARNO_PREDTEST_GEN", "prediction tests, set: add the first generated cases"},
    {"TARNO_PREDTEST_GEN2", "prediction tests, set: add the second generated cases"},
    {"TARNO_PREDTEST_DOCS", "prediction tests, set: add cases from your own documents"},
    {"TARNO_PREDTEST_DOCS_DIR", "prediction tests: the folder of those documents"},
    {"TARNO_PREDTEST_DOCS_LIMIT", "prediction tests: most cases made from documents"},
    {"TARNO_PREDTEST_DOCS_SKIP", "prediction tests: more private words, separated by commas"},
    {"TARNO_PREDTEST_GGUF", "prediction tests: a GGUF file to test instead of a tier"},
    {"TARNO_PREDTEST_MODEL", "prediction tests: the tier to test"},
    {"TARNO_PREDTEST_NAME", "prediction tests: the model's label with a GGUF file"},
    {"TARNO_PREDTEST_BUDGET", "prediction tests: context budget with a GGUF file"},
    {"TARNO_PASS20_MODEL", "acceptance run: the tier"},
    {"TARNO_BACKTEST_FILE", "backtest: a text file replayed instead of the built-in corpus"},
    {"TARNO_CTXTEST_SCENARIOS", "scenario harness: the scenario file"},
    {"TARNO_CTXTEST_GGUF", "scenario harness: a GGUF file instead of a tier"},
    {"TARNO_CTXTEST_MODEL", "scenario harness: the tier"},
    {"TARNO_CTXTEST_NAME", "scenario harness: the model's label with a GGUF file"},
    {"TARNO_CTXTEST_BUDGET", "scenario harness: context budget with a GGUF file"},
    {"TARNO_CTXTEST_JSON", "scenario harness, set: one JSON line instead of the report"},
    {"TARNO_CTXEVAL_MODEL", "context evaluation: the tier"},
    {"TARNO_DEMO_MODEL", "demos and vision-language timing: the tier"},
    {"TARNO_DEMO_PROFILE", "demos: the user's self-description"},
    {"TARNO_DEMO_ACTIVITY", "demo: the activity text"},
    {"TARNO_DEMO_CONTEXT", "demo: the text of one behaviour event"},
    {"TARNO_DEMO_PREFIXES", "demos: sentence openings separated by vertical bars"},
    {"TARNO_DEMO_IMGS", "demo: screenshot files for its text-recognition section"},
    {"TARNO_SUMM", "demo: screen text it summarises first"},
    {"TARNO_MLX_IMAGE", "vision-language smoke test: the image it describes"},
    {"TARNO_MLXBENCH_CASES", "vision-language benchmark: the case file"},
    {"TARNO_MLXBENCH_MODEL", "vision-language benchmark: the model's hub identifier"},
    {"TARNO_VLM_MODEL", "vision-model probe: the GGUF language model"},
    {"TARNO_VLM_MMPROJ", "vision-model probe: the GGUF image projector"},
    {"TARNO_VLM_IMAGE", "vision-model probe: the image file"},
    {"TARNO_VLM_PROMPT", "vision-model probe: the instruction given with the image"},
    {"TARNO_VLM_MAXTOK", "vision-model probe: the most tokens of the description"},
};

constexpr std::string_view kProgram = "veln";

void appendVariables(std::string& text, std::string_view title, const auto& variables)
{
    constexpr std::size_t kColumn = 30;
    text += "\n";
    text += title;
    text += "\n";
    for (const auto& variable : variables) {
        std::string line = "  ";
        line += variable.name;
        line.append(line.size() < kColumn ? kColumn - line.size() : 1, ' ');
        line += variable.meaning;
        text += line + "\n";
    }
}

// An argument as it may be shown on a terminal: control characters would act there.
std::string printable(std::string_view argument)
{
    std::string shown;
    for (unsigned char c : argument)
        shown += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
    return shown;
}

} // namespace

Parsed parse(const std::vector<std::string_view>& arguments)
{
    Parsed parsed;
    for (const auto argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            if (parsed.action == Action::run || parsed.action == Action::version)
                parsed.action = Action::help;
        } else if (argument == "--version") {
            if (parsed.action == Action::run)
                parsed.action = Action::version;
        } else if (argument == "--show") {
            parsed.showPage = true;
        } else {
            // The first argument not understood is the one named; nothing runs.
            parsed.action = Action::usageError;
            parsed.problem = std::string(kProgram) + ": " +
                             (argument.starts_with('-') && argument != "-" ? "unrecognised option '"
                                                                           : "unexpected argument '") +
                             printable(argument) + "'";
            return parsed;
        }
    }
    return parsed;
}

Parsed parse(int argc, const char* const* argv)
{
    std::vector<std::string_view> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return parse(arguments);
}

std::string usage()
{
    return "Usage: veln [--show | --help | --version]\n"
           "\n"
           "Options:\n"
           "      --show                  run, and open the page with Veln's windows in the browser\n"
           "                              (the running copy's page when Veln already runs) unless\n"
           "                              one is open; the application menu starts Veln this way\n"
           "  -h, --help                  print this help and exit\n"
           "      --version               print the version and exit\n";
}

std::string help()
{
    std::string text = usage();
    text += "\n"
            "Unless asked for this help or its version, Veln runs until it is quit: it predicts the\n"
            "next words where you type and shows them as grey text at the caret (Tab takes the next\n"
            "word, Right arrow the whole suggestion, Esc hides it). It prints the address of the page\n"
            "that shows its windows, \"Veln is running at http://127.0.0.1:...\", and opens it in the\n"
            "browser only with --show. A second start asks the running copy to open its control\n"
            "panel. A window chosen in the tray's menu opens the page when none is open.\n";
    appendVariables(text, "Environment:", kApplicationVariables);
    appendVariables(text, "Developer modes (set one to run it instead of the application):", kModeSwitches);
    appendVariables(text, "Parameters of the developer modes:", kModeParameters);
    return text;
}

std::string versionLine()
{
    return std::string(kProgram) + " " + VELN_VERSION;
}

int answer(const Parsed& parsed, std::FILE* out, std::FILE* err)
{
    switch (parsed.action) {
    case Action::help:
        std::fputs(help().c_str(), out);
        std::fflush(out);
        return 0;
    case Action::version:
        std::fputs((versionLine() + "\n").c_str(), out);
        std::fflush(out);
        return 0;
    case Action::usageError:
        std::fputs((parsed.problem + "\n" + usage()).c_str(), err);
        std::fflush(err);
        return 2;
    case Action::run:
        break;
    }
    return 0;
}

} // namespace veln::CommandLine
