// The evaluation's aggregates and its three outputs: the Markdown report, the raw CSV and the
// console summary.
#include "eval/Evaluator.h"

#include "base/MainLoop.h"
#include "base/Text.h"
#include "eval/CsvField.h"
#include "eval/ReportFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>

namespace veln::Evaluator {

namespace {

const char* const kReportFolder = "docs/eval";
const char* const kEllipsis = "\xE2\x80\xA6";
const char* const kReturnMark = "\xE2\x8F\x8E";
const char* const kEmptyMark = "\xE2\x88\x85";
const char* const kArrow = "\xE2\x86\x92";
const char* const kEmDash = "\xE2\x80\x94";
constexpr std::size_t kSampleContextCharacters = 70;
constexpr std::size_t kGeneralSamplesPerCategory = 2;

std::string threeDecimals(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    return buffer;
}

std::string wholePercent(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.0f%%", value);
    return buffer;
}

std::string wholeMillis(double value)
{
    return std::to_string(static_cast<long long>(std::trunc(value)));
}

std::string replaceLineFeeds(std::string_view value, std::string_view with)
{
    std::string out;
    for (const char c : value) {
        if (c == '\n')
            out += with;
        else
            out += c;
    }
    return out;
}

std::string sampleOutput(const std::string& output)
{
    return output.empty() ? std::string(kEmptyMark) : replaceLineFeeds(output, kReturnMark);
}

std::string isoUtc(WallTime time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buffer;
}

template <typename T>
std::string joined(const std::vector<T>& values, const char* separator)
{
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += separator;
        if constexpr (std::is_same_v<T, std::string>)
            out += values[i];
        else
            out += std::to_string(values[i]);
    }
    return out;
}

std::string padded(std::string value, std::size_t width)
{
    const std::size_t length = text::graphemeCount(value);
    if (length < width)
        value.append(width - length, ' ');
    return value;
}

// The first (best) aggregate of each tier of the list that has one, in the list's order.
std::vector<const EvalAggregate*> bestPerModel(const std::vector<EvalAggregate>& aggregates,
                                               const std::vector<std::string>& models)
{
    std::vector<const EvalAggregate*> best;
    for (const auto& model : models) {
        const auto it = std::find_if(aggregates.begin(), aggregates.end(),
                                     [&](const EvalAggregate& a) { return a.model == model; });
        if (it != aggregates.end())
            best.push_back(&*it);
    }
    return best;
}

} // namespace

int maxWords(ModelChoice tier)
{
    switch (tier) {
    case ModelChoice::zuvo:
        return 5;
    case ModelChoice::varo:
        return 10;
    case ModelChoice::drume:
        return 15;
    }
    return 5;
}

EvalAggregate aggregate(const std::string& model, int shortCap, const std::vector<EvalRow>& rows)
{
    EvalAggregate a;
    a.model = model;
    a.shortCap = shortCap;
    a.count = static_cast<int>(rows.size());
    if (rows.empty())
        return a;
    const double n = static_cast<double>(rows.size());
    const auto share = [&](auto passed) {
        return 100.0 * static_cast<double>(std::count_if(rows.begin(), rows.end(), passed)) / n;
    };
    a.pctShown = share([](const EvalRow& r) { return r.shown; });
    a.pctNonEmpty = share([](const EvalRow& r) { return r.score.nonEmpty; });
    a.pctNoEcho = share([](const EvalRow& r) { return r.score.noEcho; });
    a.pctNoMeta = share([](const EvalRow& r) { return r.score.noMeta; });
    a.pctWithinCap = share([](const EvalRow& r) { return r.score.withinCap; });
    a.pctNotProfileEcho = share([](const EvalRow& r) { return r.score.notProfileEcho; });
    a.pctEndsOk = share([](const EvalRow& r) { return r.score.endsOk; });
    a.pctNoExampleLeak = share([](const EvalRow& r) { return r.score.noExampleLeak; });
    a.pctNoRestate = share([](const EvalRow& r) { return r.score.noRestate; });

    double withContext = 0;
    double onTopic = 0;
    double quality = 0;
    double latency = 0;
    double shown = 0;
    double words = 0;
    double confidence = 0;
    for (const auto& r : rows) {
        if (!text::trimmed(r.context).empty()) {
            ++withContext;
            onTopic += r.score.onTopic ? 1 : 0;
        }
        quality += r.score.quality;
        latency += r.score.latencyMs;
        if (r.shown) {
            ++shown;
            words += r.score.words;
            confidence += r.score.confidence;
        }
    }
    a.pctOnTopicCtx = withContext > 0 ? 100.0 * onTopic / withContext : 0;
    a.meanQuality = quality / n;
    a.meanLatencyMs = latency / n;
    a.meanWords = shown > 0 ? words / shown : 0;
    a.meanConfidence = shown > 0 ? confidence / shown : 0;
    return a;
}

std::string renderReport(const std::vector<EvalAggregate>& aggregates, const std::vector<EvalRow>& allRows,
                         const std::vector<std::string>& models, const std::vector<int>& shortCaps,
                         double extendConfidence, WallTime generatedAt)
{
    std::string r;
    r += "# Tarno Evaluation Report\n\n";
    r += "_Generated " + isoUtc(generatedAt) + "_\n\n";
    r += "Rows: " + std::to_string(allRows.size()) + ". Models: " + joined(models, ", ") + ". shortCap sweep: "
         + joined(shortCaps, ", ") + " (extendConfidence=" + threeDecimals(extendConfidence) + ").\n\n";

    r += "## Summary (sorted by mean quality)\n\n";
    r += "| Model | shortCap | n | quality | shown% | avgWords | avgConf | onTopic(ctx) | noEcho | noMeta | noRestate | "
         "endsOk | latency(ms) |\n";
    r += "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    for (const auto& a : aggregates) {
        r += "| " + a.model + " | " + std::to_string(a.shortCap) + " | " + std::to_string(a.count) + " | "
             + threeDecimals(a.meanQuality) + " | " + wholePercent(a.pctShown) + " | " + threeDecimals(a.meanWords)
             + " | " + threeDecimals(a.meanConfidence) + " | " + wholePercent(a.pctOnTopicCtx) + " | "
             + wholePercent(a.pctNoEcho) + " | " + wholePercent(a.pctNoMeta) + " | " + wholePercent(a.pctNoRestate)
             + " | " + wholePercent(a.pctEndsOk) + " | " + wholeMillis(a.meanLatencyMs) + " |\n";
    }
    r += "\n";

    const auto best = bestPerModel(aggregates, models);
    r += "## Best shortCap per model (by quality)\n\n";
    for (const auto* a : best) {
        r += "- **" + a->model + "**: shortCap **" + std::to_string(a->shortCap) + "** (quality "
             + threeDecimals(a->meanQuality) + ", shown " + wholePercent(a->pctShown) + ", avgWords "
             + threeDecimals(a->meanWords) + ", avgConf " + threeDecimals(a->meanConfidence) + ", latency "
             + wholeMillis(a->meanLatencyMs) + "ms).\n";
    }
    r += "\n";

    const auto heading = [](const EvalAggregate& a) {
        return "### " + a.model + " " + kEmDash + " shortCap " + std::to_string(a.shortCap) + "\n\n";
    };
    r += std::string("## Samples ") + kEmDash + " context-grounded cases (best shortCap per model)\n\n";
    for (const auto* a : best) {
        r += heading(*a);
        std::set<std::string> seenPrefixes;
        for (const auto& row : allRows) {
            if (row.model != a->model || row.shortCap != a->shortCap || text::trimmed(row.context).empty())
                continue;
            if (!seenPrefixes.insert(row.prefix).second)
                continue;
            r += "- _[" + row.category + "]_ ctx:`"
                 + text::graphemePrefix(replaceLineFeeds(row.context, " "), kSampleContextCharacters) + kEllipsis
                 + "` `" + replaceLineFeeds(row.prefix, kReturnMark) + "` " + kArrow + " **" + sampleOutput(row.output)
                 + "** (q=" + threeDecimals(row.score.quality)
                 + ", onTopic=" + (row.score.onTopic ? "\xE2\x9C\x93" : "\xE2\x9C\x97") + ")\n";
        }
        r += "\n";
    }

    r += std::string("## Samples ") + kEmDash + " general (best shortCap per model)\n\n";
    for (const auto* a : best) {
        r += heading(*a);
        std::map<std::string, std::vector<const EvalRow*>> byCategory;
        for (const auto& row : allRows) {
            if (row.model != a->model || row.shortCap != a->shortCap)
                continue;
            auto& rows = byCategory[row.category];
            if (rows.size() < kGeneralSamplesPerCategory)
                rows.push_back(&row);
        }
        for (const auto& [category, rows] : byCategory) {
            for (const auto* row : rows) {
                r += "- _[" + category + "]_ `" + replaceLineFeeds(row->prefix, kReturnMark) + "` " + kArrow + " **"
                     + sampleOutput(row->output) + "** (q=" + threeDecimals(row->score.quality) + ")\n";
            }
        }
        r += "\n";
    }
    return r;
}

std::string renderCSV(const std::vector<EvalRow>& rows)
{
    std::string csv = "model,shortCap,category,shown,nonEmpty,noEcho,noMeta,withinCap,notProfileEcho,endsOk,"
                      "noExampleLeak,noRestate,onTopic,words,confidence,latencyMs,quality,prefix,context,output\n";
    const auto flag = [](bool value) { return value ? "1" : "0"; };
    for (const auto& row : rows) {
        const auto& s = row.score;
        csv += CsvField::label(row.model) + "," + std::to_string(row.shortCap) + "," + CsvField::label(row.category)
               + "," + flag(row.shown) + "," + flag(s.nonEmpty) + "," + flag(s.noEcho) + "," + flag(s.noMeta) + ","
               + flag(s.withinCap) + "," + flag(s.notProfileEcho) + "," + flag(s.endsOk) + "," + flag(s.noExampleLeak)
               + "," + flag(s.noRestate) + "," + flag(s.onTopic) + "," + std::to_string(s.words) + ","
               + threeDecimals(s.confidence) + "," + wholeMillis(s.latencyMs) + "," + threeDecimals(s.quality) + ","
               + CsvField::text(row.prefix) + "," + CsvField::text(row.context) + "," + CsvField::text(row.output)
               + "\n";
    }
    return csv;
}

std::string renderSummary(const std::vector<EvalAggregate>& aggregates)
{
    std::string s = "\nModel        cap  n     quality  shown   words  conf   latency\n";
    s += std::string(66, '-') + "\n";
    for (const auto& a : aggregates) {
        s += padded(a.model, 12) + " " + std::to_string(a.shortCap) + "    " + padded(std::to_string(a.count), 5) + " "
             + threeDecimals(a.meanQuality) + "    " + wholePercent(a.pctShown) + "  " + threeDecimals(a.meanWords)
             + "  " + threeDecimals(a.meanConfidence) + "  " + wholeMillis(a.meanLatencyMs) + "ms\n";
    }
    s += "\n";
    return s;
}

namespace {

bool writeEvalFile(const HarnessSetup& setup, const char* name, const std::string& contents)
{
    const auto path = ReportFile::resolve(setup.workingDirectory, std::filesystem::path(kReportFolder) / name);
    if (const auto error = ReportFile::write(path, contents)) {
        *setup.out << "EVAL ERROR: could not write " << path.string() << ": " << *error << "\n" << std::flush;
        return false;
    }
    *setup.err << "Wrote " << path.string() << "\n" << std::flush;
    return true;
}

} // namespace

bool writeReport(const HarnessSetup& setup, const std::vector<EvalAggregate>& aggregates,
                 const std::vector<EvalRow>& allRows, const std::vector<std::string>& models,
                 const std::vector<int>& shortCaps, double extendConfidence)
{
    const WallTime now = MainLoop::installed() ? MainLoop::main().clock().wallNow() : std::chrono::system_clock::now();
    return writeEvalFile(setup, "eval-report.md",
                         renderReport(aggregates, allRows, models, shortCaps, extendConfidence, now));
}

bool writeCSV(const HarnessSetup& setup, const std::vector<EvalRow>& rows)
{
    return writeEvalFile(setup, "eval-raw.csv", renderCSV(rows));
}

void printSummary(std::ostream& out, const std::vector<EvalAggregate>& aggregates)
{
    out << renderSummary(aggregates);
}

} // namespace veln::Evaluator
