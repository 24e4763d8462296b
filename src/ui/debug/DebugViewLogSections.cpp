// The sections of the debug window that show the live logs and histories (activity, model
// requests, capture attempts, behaviour events, the prediction history, the diagnostic log) with
// the buttons that clear, pause, export or copy them. Newest first everywhere but the diagnostic
// log, which reads like a log: newest last.
#include "ui/debug/DebugView.h"

#include "base/DebugLog.h"
#include "base/Text.h"
#include "capture/TextInserter.h"
#include "context/ActivityStream.h"
#include "context/BehaviorStore.h"
#include "context/CaptureLog.h"
#include "coordinator/PredictionHistory.h"
#include "coordinator/PredictionLog.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "ui/kit/Views.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veln::ui {

namespace {

constexpr std::size_t kActivityRows = 30;
constexpr std::size_t kPredictionRows = 25;
constexpr std::size_t kCaptureRows = 30;
constexpr std::size_t kEventLines = 30;
constexpr std::size_t kHistoryLines = 40;
constexpr std::size_t kLogLines = 60;
constexpr double kLogBlockHeight = 200;

// The newest `count` elements of a list kept oldest first, newest first.
template <typename T>
std::vector<const T*> newestFirst(const std::vector<T>& list, std::size_t count)
{
    std::vector<const T*> rows;
    const std::size_t n = std::min(count, list.size());
    rows.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        rows.push_back(&list[list.size() - 1 - i]);
    return rows;
}

Element logHeaderRow(std::vector<Element> items)
{
    return HStack({.alignment = Alignment::center}, Group(std::move(items)))
        .frame(FrameSpec{.maxWidth = infinity})
        .id("header");
}

Element newestFirstNote()
{
    return Text("newest first").font(Font::caption2()).foreground(Color::tertiary()).id("note");
}

Element emptyLogText(std::string text)
{
    return Text(std::move(text)).font(Font::caption()).foreground(Color::secondary()).id("empty");
}

std::string joinedLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines) {
        if (!out.empty())
            out += '\n';
        out += line;
    }
    return out;
}

// The frame, padding and background shared by a model request's and a capture attempt's row.
Element logCard(Element content)
{
    return std::move(content)
        .padding(8)
        .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading})
        .background(Color::windowBackground().opacity(0.5), 7);
}

// The model's name cut to its first 12 characters. A cut that ends on the separator between the
// tier and its description leaves the tier alone, not a dangling separator before the timing's own.
std::string shortModelName(std::string_view model)
{
    std::string cut = text::singleLine(text::graphemePrefix(model, 12));
    constexpr std::string_view kDot = "\u00B7";
    for (;;) {
        if (!cut.empty() && cut.back() == ' ')
            cut.pop_back();
        else if (cut.ends_with(kDot))
            cut.resize(cut.size() - kDot.size());
        else
            return cut;
    }
}

} // namespace

Element DebugView::predictionRow(const PredictionLog::Record& record)
{
    const bool shown = !record.prediction.empty();
    const Font mono = Font::caption().monospaced();
    return logCard(VStack(
        {.alignment = Alignment::leading, .spacing = 3},
        HStack({.alignment = Alignment::center, .spacing = 6},
               Text(shown ? "\u2713" : "\u00B7").foreground(shown ? Color::green() : Color::secondary()).id("marker"),
               Text("\u2026" + text::singleLine(text::graphemeSuffix(record.typed, 30))).foreground(Color::secondary()).lineLimit(1).id("typed"),
               Text("\u2192").foreground(Color::tertiary()).id("arrow"),
               shown ? Text(text::singleLine(record.prediction)).bold().foreground(Color::primary()).lineLimit(1).id("prediction")
                     : Text("(suppressed)").foreground(Color::secondary()).lineLimit(1).id("prediction"),
               Spacer(),
               Text(shortModelName(record.model) + " \u00B7 " + std::to_string(record.ms) + "ms")
                   .font(Font::caption2())
                   .foreground(Color::tertiary())
                   .lineLimit(1)
                   .id("meta"))
            .font(mono)
            .frame(FrameSpec{.maxWidth = infinity})
            .id("line"),
        Text("brief: " + (record.brief.empty() ? std::string("(empty)") : record.brief))
            .font(Font::caption2())
            .foreground(Color::secondary())
            .selectable()
            .lineLimit(3)
            .id("brief")));
}

Element DebugView::captureRow(const CaptureLog::Record& record)
{
    const bool dropped = record.status == CaptureLog::Status::dropped;
    return logCard(VStack(
        {.alignment = Alignment::leading, .spacing = 3},
        HStack({.alignment = Alignment::center, .spacing = 6},
               Text(dropped ? "\u2717" : "\u2713").foreground(dropped ? Color::red() : Color::green()).id("marker"),
               Text(text::singleLine(record.source)).foreground(Color::secondary()).lineLimit(1).id("source"),
               dropped && record.reason ? Text(*record.reason).bold().foreground(Color::orange()).id("reason") : EmptyView(),
               Spacer(),
               Text(std::to_string(record.chars) + " chars").font(Font::caption2()).foreground(Color::tertiary()).id("chars"))
            .font(Font::caption().monospaced())
            .frame(FrameSpec{.maxWidth = infinity})
            .id("line"),
        Text("sample: " + (record.sample.empty() ? std::string("(empty)") : record.sample))
            .font(Font::caption2())
            .foreground(Color::secondary())
            .selectable()
            .lineLimit(2)
            .id("sample")));
}

std::string DebugView::eventLine(const BehaviorEvent& event)
{
    return "[" + std::string(toString(event.kind)) + "] " + text::graphemePrefix(text::singleLine(event.text), 90);
}

std::string DebugView::historyLine(const PredictionRecord& record)
{
    const std::string_view outcome = record.outcome;
    const char* marker = outcome.starts_with("accepted") ? "\u2713" : outcome == PredictionRecord::dismissed ? "\u2717" : "\u00B7";
    // One line per record: the line breaks of the typed text would split it.
    return std::string(marker) + " \u201C\u2026" + text::singleLine(text::graphemeSuffix(record.left, 28)) + "\u201D \u2192 \u201C" +
        text::singleLine(record.suggestion) + "\u201D";
}

Element DebugView::activitySection()
{
    auto& stream = ActivityStream::shared();
    const auto& entries = stream.entries();
    Element rows = entries.empty()
        ? emptyLogText("(browse / type, your activity narrates here)")
        : VStack({.alignment = Alignment::leading, .spacing = 2},
                 ForEach(newestFirst(entries, kActivityRows), [](const ActivityStream::Entry* e) { return e->id; },
                         [](const ActivityStream::Entry* e) {
                             return HStack({.alignment = Alignment::firstTextBaseline, .spacing = 6},
                                           Text(e->icon).id("icon"),
                                           Text(e->line).font(Font::caption().monospaced()).selectable().lineLimit(2).id("line"),
                                           Spacer())
                                 .frame(FrameSpec{.maxWidth = infinity});
                         }))
              .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading})
              .id("rows");
    return Group({
        logHeaderRow({Button("Clear", [] { ActivityStream::shared().wipe(); }).id("clear"), Spacer(), newestFirstNote()}),
        std::move(rows),
    });
}

Element DebugView::predictionsSection()
{
    const auto& records = PredictionLog::shared().records();
    Element rows = records.empty()
        ? emptyLogText("(type somewhere, each prediction logs here with its context brief)")
        : VStack({.alignment = Alignment::leading, .spacing = 8},
                 ForEach(newestFirst(records, kPredictionRows), [](const PredictionLog::Record* r) { return r->id; },
                         [](const PredictionLog::Record* r) { return predictionRow(*r); }))
              .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading})
              .id("rows");
    return Group({
        logHeaderRow({Button("Clear", [] { PredictionLog::shared().records = std::vector<PredictionLog::Record>{}; }).id("clear"), Spacer(), newestFirstNote()}),
        std::move(rows),
    });
}

Element DebugView::captureSection()
{
    const auto& records = CaptureLog::shared().records();
    const auto dropped = std::count_if(records.begin(), records.end(),
                                       [](const CaptureLog::Record& r) { return r.status == CaptureLog::Status::dropped; });
    Element rows = records.empty()
        ? emptyLogText("(browse / copy / type, every capture attempt logs here, including drops)")
        : VStack({.alignment = Alignment::leading, .spacing = 8},
                 ForEach(newestFirst(records, kCaptureRows), [](const CaptureLog::Record* r) { return r->id; },
                         [](const CaptureLog::Record* r) { return captureRow(*r); }))
              .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading})
              .id("rows");
    return Group({
        logHeaderRow({Button("Clear", [] { CaptureLog::shared().records = std::vector<CaptureLog::Record>{}; }).id("clear"),
                      Spacer(),
                      Text(std::to_string(dropped) + " dropped \u00B7 newest first")
                          .font(Font::caption2())
                          .foreground(Color::tertiary())
                          .id("note")}),
        std::move(rows),
    });
}

Element DebugView::eventSection()
{
    auto& store = BehaviorStore::shared();
    const bool logging = store.enabled();
    std::vector<std::string> lines;
    for (const BehaviorEvent* event : newestFirst(store.events(), kEventLines))
        lines.push_back(eventLine(*event));
    return Group({
        logHeaderRow({Button(logging ? "Pause logging" : "Resume logging",
                             [] {
                                 auto& behavior = BehaviorStore::shared();
                                 behavior.enabled = !behavior.enabled();
                             })
                          .id("pause"),
                      Button("Wipe log", [] { BehaviorStore::shared().wipe(); }).id("wipe"),
                      Spacer(),
                      logging ? EmptyView()
                              : Text("paused, nothing is being recorded")
                                    .font(Font::caption())
                                    .foreground(Color::orange())
                                    .id("paused")}),
        monoBlock(lines.empty() ? std::string("(no events yet)") : joinedLines(lines), kLogBlockHeight).id("block"),
    });
}

Element DebugView::historySection()
{
    auto& history = PredictionHistory::shared();
    const auto& records = history.records();
    std::vector<std::string> lines;
    for (const PredictionRecord* record : newestFirst(records, kHistoryLines))
        lines.push_back(historyLine(*record));
    return Group({
        logHeaderRow({Button("Export JSONL", [] { (void)PredictionHistory::shared().exportJSONL(); })
                          .disabled(records.empty())
                          .id("export"),
                      Button("Clear", [] { PredictionHistory::shared().records = std::vector<PredictionRecord>{}; }).id("clear"),
                      Spacer()}),
        Text("A running log of predictions vs. your text + context, and whether you accepted them, for tuning and "
             "the beta's opt-in telemetry.")
            .font(Font::caption2())
            .foreground(Color::tertiary())
            .id("caption"),
        monoBlock(lines.empty() ? std::string("(no predictions yet, type somewhere)") : joinedLines(lines),
                  kLogBlockHeight)
            .id("block"),
    });
}

Element DebugView::logsSection()
{
    const auto& all = DebugLog::shared().lines();
    const std::size_t first = all.size() > kLogLines ? all.size() - kLogLines : 0;
    const std::vector<std::string> shown(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());
    return Group({
        logHeaderRow({Button("Clear", [] { DebugLog::shared().clear(); }).id("clear"),
                      Button("Copy",
                             [] {
                                 auto board = Platform::current().pasteboard;
                                 if (!board)
                                     return;
                                 board->clearContents();
                                 board->setString(DebugLog::shared().joined(), PasteboardType::string);
                                 // The log quotes typed text: marked as the program's own, so that
                                 // clipboard history keepers and this program's own clipboard
                                 // context never take it in as something the user copied.
                                 board->setString(TextInserter::autoGeneratedValue, TextInserter::autoGeneratedType);
                             })
                          .id("copy"),
                      Spacer()}),
        monoBlock(joinedLines(shown), kLogBlockHeight).id("block"),
    });
}

} // namespace veln::ui
