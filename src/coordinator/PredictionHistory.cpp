#include "coordinator/PredictionHistory.h"

#include "base/SharedInstance.h"
#include "base/DebugLog.h"
#include "base/AtomicFile.h"
#include "base/KeepNewest.h"
#include "base/MainLoop.h"
#include "base/Paths.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"

#include <algorithm>
#include <chrono>
#include <memory>

namespace veln {

namespace {
SharedInstance<PredictionHistory> g_sharedPredictionHistory;
} // namespace

PredictionHistory& PredictionHistory::shared()
{
    return g_sharedPredictionHistory.get([] {
        return std::make_unique<PredictionHistory>();
    });
}

void PredictionHistory::resetShared()
{
    g_sharedPredictionHistory.reset();
}

void PredictionHistory::add(PredictionRecord record)
{
    VELN_ASSERT_MAIN();
    records.update([&](std::vector<PredictionRecord>& list) {
        // Only one suggestion is on screen at a time: a new one means the earlier ones were passed over.
        if (record.outcome == PredictionRecord::shown) {
            for (auto& earlier : list) {
                if (earlier.outcome == PredictionRecord::shown)
                    earlier.outcome = PredictionRecord::ignored;
            }
        }
        list.push_back(std::move(record));
        keepNewest(list, cap);
    });
}

bool PredictionHistory::markOutcome(std::string_view outcome, std::string_view suggestion)
{
    VELN_ASSERT_MAIN();
    if (suggestion.empty() || records().empty() || !PredictionRecord::isFinalOutcome(outcome))
        return false;
    const auto& current = records();
    auto match = std::find_if(current.rbegin(), current.rend(), [&](const PredictionRecord& r) {
        return r.outcome == PredictionRecord::shown && r.suggestion == suggestion;
    });
    if (match == current.rend())
        return false;
    const auto index = static_cast<std::size_t>(std::distance(match, current.rend()) - 1);
    std::vector<PredictionRecord> next = current;
    next[index].outcome = outcome;
    records = std::move(next);
    return true;
}

std::size_t PredictionHistory::acceptedCount() const
{
    return static_cast<std::size_t>(std::count_if(records().begin(), records().end(), [](const PredictionRecord& r) {
        return r.outcome.starts_with("accepted");
    }));
}

std::string PredictionHistory::exportText() const
{
    // Ill-formed UTF-8 (a text read from another app) is repaired rather than losing the record.
    std::string text;
    const auto& all = records();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += toJson(all[i]).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
    return text;
}

std::optional<std::filesystem::path> PredictionHistory::exportJSONL() const
{
    VELN_ASSERT_MAIN();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        MainLoop::main().clock().wallNow().time_since_epoch()).count();
    // The temporary folder is shared with every other user: the file goes into this user's
    // private folder there, under a name nobody held before (a second export in the same second
    // gets "-2"), so nothing planted in advance can catch or redirect it.
    const std::filesystem::path folder = Paths::privateTemp();
    AtomicFile::Failure failure{AtomicFile::FileError::createFolderFailed};
    std::optional<std::filesystem::path> written;
    if (auto folderFailure = AtomicFile::ensurePrivateFolder(folder))
        failure = *folderFailure;
    else
        written = AtomicFile::writeNewFile(folder, "tarno-predictions-" + std::to_string(seconds), ".jsonl",
                                           exportText(), &failure);
    if (!written) {
        logLine("History export failed: " + failure.text());
        return std::nullopt;
    }
    const std::filesystem::path file = *written;
    // The desktop may have no file manager to show it in (the simulated one only records it), so
    // the path also goes to the diagnostic log.
    logLine("History export written to " + file.string());
    if (auto& workspace = Platform::current().workspace)
        workspace->revealInFileViewer(file);
    return file;
}

} // namespace veln
