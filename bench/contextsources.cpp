// Context sources: text recognition of a 1280 by 800 simulated window holding about 300 words,
// rendered with a real font at the capture sizes of the three tiers and at full size (time per
// recognition, and the share of drawn words found again), and document snapshots of a 20-page
// PDF and a 200 KB DOCX. The last lines printed are the word accuracies.
#include "context/DocumentContextService.h"
#include "context/ScreenContextReader.h"
#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "support/FileFormatPlatform.h"
#include "platform/linux/TesseractTextRecognizer.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SceneRenderer.h"
#include "platform/sim/SimScreenCapture.h"
#include "support/DocumentFixtures.h"
#include "support/TempDir.h"
#include "support/TestLoop.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using namespace veln;

const char* kWords[] = {"harbour", "project", "timetable", "meeting", "budget", "crane", "quay", "north",
                        "plan", "works", "review", "numbers", "Friday", "dredging", "permits", "rails",
                        "phase", "insurance", "operator", "weekly", "schedule", "notes", "revised",
                        "account", "summary", "report", "figures", "tight", "hire", "costs", "the",
                        "and", "for", "with", "team", "March", "2026", "delivery", "contract", "site"};

struct Window {
    sim::Scene scene;
    std::vector<std::string> words;
};

// About 300 words in lines that fit the window, drawn in a text area at 14 points.
const Window& window()
{
    static const Window w = [] {
        test::TestLoop loop;
        auto platform = test::simulatedPlatformReadingFiles();
        ScopedPlatform scoped(platform);
        auto& desktop = *platform->desktop;
        const auto pid = desktop.launchApp("com.example.Notes", "Notes");
        auto win = desktop.addWindow(pid, "Harbour notes", Rect(0, 0, 1280, 800));
        Window out;
        std::string text;
        std::string line;
        unsigned seed = 7;
        for (int i = 0; i < 300; ++i) {
            seed = seed * 1103515245 + 12345;
            const std::string word = kWords[(seed >> 16) % (sizeof kWords / sizeof *kWords)];
            out.words.push_back(word);
            const std::string longer = line.empty() ? word : line + " " + word;
            if (sim::SceneRenderer::textWidth(longer, 14) > 1180) {
                text += line + "\n";
                line = word;
            } else {
                line = longer;
            }
        }
        text += line;
        sim::FieldOptions area;
        area.role = "AXTextArea";
        area.fontSize = 14;
        desktop.addTextField(win, Rect(20, 40, 1240, 740), text, area);
        out.scene = *desktop.screenCapture()->windowScene(static_cast<std::uint32_t>(desktop.onScreenWindows()->front().number));
        return out;
    }();
    return w;
}

std::map<int, double> g_accuracy;

double accuracy(const std::string& recognised, const std::vector<std::string>& drawn)
{
    std::map<std::string, int> found;
    std::istringstream in(recognised);
    for (std::string w; in >> w;)
        ++found[w];
    int hits = 0;
    for (const auto& w : drawn)
        if (found[w]-- > 0)
            ++hits;
    return 100.0 * hits / static_cast<double>(drawn.size());
}

void BM_RecogniseWindow(benchmark::State& state)
{
    const int longSide = static_cast<int>(state.range(0));
    const auto [w, h] = ScreenContextReader::renderSize(1280, 800, longSide);
    const auto image = *sim::SceneRenderer::render(window().scene, w, h);
    linux_platform::TesseractTextRecognizer recognizer;
    recognizer.recognize(BitmapImage(64, 64)); // loads the engine outside the timing
    std::string text;
    for (auto _ : state) {
        auto lines = recognizer.recognize(image).value_or(std::vector<TextObservation>{});
        ScreenContextReader::orderLines(lines);
        text.clear();
        for (const auto& l : lines)
            if (!l.candidates.empty())
                text += l.candidates.front() + "\n";
        benchmark::DoNotOptimize(text);
    }
    g_accuracy[longSide] = accuracy(text, window().words);
    state.counters["word_accuracy_pct"] = g_accuracy[longSide];
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h));
}
BENCHMARK(BM_RecogniseWindow)->Arg(512)->Arg(768)->Arg(1024)->Arg(1280)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DocumentSnapshot(benchmark::State& state)
{
    static test::TempDir dir;
    test::TestLoop loop;
    ScopedPlatform scoped(test::simulatedPlatformReadingFiles());
    std::filesystem::path path;
    if (state.range(0) == 0) {
        std::vector<std::string> pages;
        for (int p = 0; p < 20; ++p) {
            std::string page;
            for (int l = 0; l < 50; ++l)
                page += "Page " + std::to_string(p + 1) + " line " + std::to_string(l) + ": the crane hire for the north quay starts on Friday\n";
            pages.push_back(page);
        }
        path = dir.path() / "report.pdf";
        std::ofstream(path, std::ios::binary) << test::makePdf(pages);
    } else {
        // Varied words and numbers, so the archive itself is about 200 KB.
        std::vector<std::string> paragraphs;
        std::string docx;
        unsigned seed = 11;
        while (docx.size() < 200 * 1024) {
            for (int i = 0; i < 500; ++i) {
                std::string p = "Paragraph";
                for (int k = 0; k < 14; ++k) {
                    seed = seed * 1103515245 + 12345;
                    p += " " + std::string(kWords[(seed >> 16) % (sizeof kWords / sizeof *kWords)]) + std::to_string(seed % 997);
                }
                paragraphs.push_back(p + ".");
            }
            docx = test::makeDocx(paragraphs);
        }
        path = dir.path() / "plan.docx";
        std::ofstream(path, std::ios::binary) << docx;
    }
    state.SetLabel(std::to_string(std::filesystem::file_size(path) / 1024) + " KB file");
    for (auto _ : state) {
        // A fresh service each time: a cached snapshot would cost nothing.
        DocumentContextService service;
        benchmark::DoNotOptimize(service.snapshot(path));
    }
}
BENCHMARK(BM_DocumentSnapshot)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [side, pct] : g_accuracy)
        std::printf("ocr_word_accuracy_%d=%.1f%%\n", side, pct);
    return 0;
}
