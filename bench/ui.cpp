// The view layer: re-rendering a window of about 200 nodes after one state change (build the tree,
// diff it against the last, produce the patch, drop stale state), and drawing the same window
// whole as HTML and as an outline. The goal for the re-render is under 1 ms.
#include "base/Published.h"
#include "support/TestLoop.h"
#include "ui/kit/HtmlRenderer.h"
#include "ui/kit/OutlineRenderer.h"
#include "ui/kit/Views.h"
#include "ui/kit/WindowHost.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace veln;
using namespace veln::ui;

// A pane of cards like the control panel's: 20 rows of a switch, two texts and an icon in ten
// cards, a sidebar of six rows and a status line: about 200 nodes.
Element pane(ViewContext& ctx, Published<int>& counter, const std::vector<std::string>& rows)
{
    ctx.observe(counter);
    auto sidebar = VStack({.alignment = Alignment::leading, .spacing = 2},
                          ForEach(std::vector<std::string>{"home", "models", "context", "general", "beta", "tryIt"},
                                  [](const std::string& s) { return s; },
                                  [](const std::string& s) {
                                      return Button([] {}, HStack({.spacing = 9}, Image("cpu").frame({.width = 18}),
                                                                  Text(s).font(Font::callout()), Spacer()))
                                          .buttonStyle(ButtonStyle::plain);
                                  }))
                       .frame({.width = 178});
    std::vector<Element> cards;
    for (int card = 0; card < 10; ++card) {
        std::vector<Element> lines;
        for (int r = 0; r < 2; ++r) {
            const std::string& name = rows[static_cast<std::size_t>(card * 2 + r)];
            lines.push_back(HStack({.spacing = 8}, Image("sparkles").foreground(Color::tint()),
                                   VStack({.alignment = Alignment::leading, .spacing = 1}, Text(name).font(Font::caption()),
                                          Text("Detail of " + name).font(Font::caption2()).foreground(Color::secondary())),
                                   Spacer(), Toggle("", Binding<bool>::constant(r == 0)).labelsHidden())
                                .id(name));
        }
        cards.push_back(VStack({.alignment = Alignment::leading, .spacing = 10},
                               Text("Card " + std::to_string(card)).font(Font::caption2()).textCase(TextCase::upper),
                               Group(std::move(lines)))
                            .padding(16)
                            .frame({.maxWidth = infinity, .alignment = Alignment::leading})
                            .background(Material::regular, 18)
                            .id("card" + std::to_string(card)));
    }
    return HStack({.spacing = 0}, std::move(sidebar), Divider(),
                  ScrollView(VStack({.alignment = Alignment::leading, .spacing = 14}, Group(std::move(cards)),
                                    Text("Count " + std::to_string(counter.get())).id("status"))));
}

struct Fixture {
    test::TestLoop t;
    Published<int> counter{0};
    std::vector<std::string> rows;
    std::shared_ptr<WindowHost> host;

    Fixture()
    {
        for (int i = 0; i < 20; ++i)
            rows.push_back("row" + std::to_string(i));
        host = WindowHost::create("Bench", {640, 640}, [this](ViewContext& ctx) { return pane(ctx, counter, rows); });
    }
};

void BM_RerenderAfterOneChange(benchmark::State& state)
{
    Fixture f;
    std::size_t patches = 0;
    auto sub = f.host->onUpdate([&](const ViewUpdate& u) { patches += u.patches.size(); });
    int i = 0;
    for (auto _ : state) {
        f.counter = ++i;
        f.host->flush();
    }
    state.counters["nodes"] = static_cast<double>(f.host->tree().count());
    state.counters["patches_per_render"] = static_cast<double>(patches) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RerenderAfterOneChange)->Unit(benchmark::kMicrosecond);

void BM_WholeWindowAsHtml(benchmark::State& state)
{
    Fixture f;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string html = HtmlRenderer::render(f.host->tree());
        bytes = html.size();
        benchmark::DoNotOptimize(html);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WholeWindowAsHtml)->Unit(benchmark::kMicrosecond);

void BM_WholeWindowAsOutline(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state)
        benchmark::DoNotOptimize(OutlineRenderer::render(f.host->tree()));
}
BENCHMARK(BM_WholeWindowAsOutline)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
