// Composing the context brief the way the coordinator does for every model request: 40 recent
// events of mixed kinds within the 900 s window and 4 KB of text before the caret (which the
// writing-intent classifier reads), then the same before 200 KB of non-ASCII text on one line (a
// long document typed or pasted into a field). The last lines printed are the 99th percentiles of
// one compose.
#include "context/ContextProfile.h"
#include "context/SituationComposer.h"
#include "context/WritingIntentClassifier.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using veln::BehaviorEvent;
using Kind = BehaviorEvent::Kind;

const veln::WallTime kNow = veln::WallTime(std::chrono::seconds(1767603600));

std::string typedText()
{
    const std::string paragraph =
        "Thanks for getting back to me about the harbour project. I read through the revised timetable "
        "and the notes from Tuesday's meeting, and I think the plan for the north quay works, although the "
        "budget for the crane hire still looks tight. Could we go over the numbers on Friday?\n";
    std::string text = "Dear Ann,\n";
    while (text.size() < 4096 - 40)
        text += paragraph;
    text += "Kind regards, and let me know if the quay";
    return text;
}

// About 200 KB of Cyrillic and accented Latin prose without a line break, ending mid-sentence.
std::string longNonAsciiText()
{
    const std::string sentence =
        "Спасибо за ответ по "
        "проекту гавани, "
        "die Überarbeitung des Zeitplans für den Nordkai ist fertig, und das Budget für "
        "den Kran bleibt knapp; давайте обсудим "
        "цифры в пятницу. ";
    std::string text = "Уважаемая Анна, ";
    while (text.size() < 200 * 1024 - 64)
        text += sentence;
    text += "und lass mich wissen, ob der Kai";
    return text;
}

std::vector<BehaviorEvent> events()
{
    const Kind kinds[] = {Kind::appFocus, Kind::browserView, Kind::clipboard, Kind::screen,  Kind::recipient,
                          Kind::docContext, Kind::search,    Kind::intent,    Kind::screen, Kind::browserView};
    const char* texts[] = {
        "Writing an email in Mail",
        "Looking at Harbour works timetable \u2014 port.example.com/timetable",
        "North quay crane hire: 3 weeks at 4,200 per week, operator included, insurance extra",
        "The user is reading a spreadsheet of the harbour budget with crane hire and dredging costs",
        "Replying to Ann Keller about the harbour project budget",
        "Editing harbour-plan.docx: phase two covers the north quay, dredging and the new crane rails",
        "crane hire rates north quay",
        "Pasting from Numbers: budget figures for the crane hire",
        "A chat window with Sam about Friday's meeting time and the agenda for the quay review",
        "Looking at Dredging permits \u2014 gov.example.org/permits/dredging",
    };
    std::vector<BehaviorEvent> out;
    for (int i = 0; i < 40; ++i) {
        BehaviorEvent e;
        e.kind = kinds[i % 10];
        e.text = std::string(texts[i % 10]) + " (" + std::to_string(i) + ")";
        if (i % 7 == 0)
            e.text += " " + std::string(texts[(i + 3) % 10]) + " " + std::string(texts[(i + 5) % 10]);
        e.source = "com.example.app" + std::to_string(i % 4);
        e.t = kNow - std::chrono::seconds(i * 22);
        out.push_back(std::move(e));
    }
    return out;
}

std::string composeOnce(const std::string& typed, const std::vector<BehaviorEvent>& list)
{
    const auto profile = veln::ContextProfile::forModel(veln::ModelChoice::varo);
    return veln::SituationComposer::compose(typed, list, "I'm called Tovi and I manage harbour projects",
                                            profile.briefBudgetChars, kNow, veln::ActivityKind::mail,
                                            profile.recentScreensKept, profile.browserRetentionSec);
}

void BM_Compose(benchmark::State& state)
{
    const std::string typed = typedText();
    const auto list = events();
    for (auto _ : state)
        benchmark::DoNotOptimize(composeOnce(typed, list));
}
BENCHMARK(BM_Compose);

void BM_Compose200k(benchmark::State& state)
{
    const std::string typed = longNonAsciiText();
    const auto list = events();
    for (auto _ : state)
        benchmark::DoNotOptimize(composeOnce(typed, list));
}
BENCHMARK(BM_Compose200k)->Unit(benchmark::kMicrosecond);

void BM_Classify(benchmark::State& state)
{
    const std::string typed = typedText();
    for (auto _ : state)
        benchmark::DoNotOptimize(veln::WritingIntentClassifier::classify(typed, "", veln::ActivityKind::mail));
}
BENCHMARK(BM_Classify);

double composeP99Micros(const std::string& typed)
{
    const auto list = events();
    for (int i = 0; i < 20; ++i)
        benchmark::DoNotOptimize(composeOnce(typed, list));
    std::vector<double> samples;
    samples.reserve(1000);
    for (int i = 0; i < 1000; ++i) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(composeOnce(typed, list));
        samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() * 99 / 100];
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("compose_brief=%s\n", composeOnce(typedText(), events()).c_str());
    std::printf("compose_p99_us=%.1f\n", composeP99Micros(typedText()));
    std::printf("compose_200k_p99_us=%.1f\n", composeP99Micros(longNonAsciiText()));
    return 0;
}
