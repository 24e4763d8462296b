#include "prediction/ModelDownloader.h"

#include "base/AtomicFile.h"
#include "base/MainLoop.h"
#include "base/Paths.h"
#include "base/SerialExecutor.h"
#include "base/Uuid.h"
#include "platform/DefaultsStore.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veln {

std::string ModelDownloadError::description() const
{
    switch (kind) {
    case Kind::badResponse: return "Model download failed (HTTP " + std::to_string(value) + ").";
    case Kind::wroteTooSmall:
        return "Downloaded model is too small (" + std::to_string(value) + " bytes) \u2014 aborting.";
    case Kind::noLocalURL: return "Could not locate Application Support directory.";
    case Kind::network: {
        const bool connection = transport
            && (*transport == HttpError::connectionFailed || *transport == HttpError::timedOut
                || *transport == HttpError::stalled || *transport == HttpError::transferFailed);
        return "Model download failed. " + detail
            + (connection ? " Try again when you're online, or point Veln at a GGUF file with TARNO_GGUF."
                          : " Point Veln at a GGUF file you have with TARNO_GGUF.");
    }
    case Kind::fileSystem: return detail;
    }
    return detail;
}

std::string_view toString(ModelDownloadError::Kind kind)
{
    switch (kind) {
    case ModelDownloadError::Kind::badResponse: return "badResponse";
    case ModelDownloadError::Kind::wroteTooSmall: return "wroteTooSmall";
    case ModelDownloadError::Kind::noLocalURL: return "noLocalURL";
    case ModelDownloadError::Kind::network: return "network";
    case ModelDownloadError::Kind::fileSystem: return "fileSystem";
    }
    return "network";
}

std::optional<ModelDownloadError::Kind> modelDownloadErrorKindFromString(std::string_view name)
{
    using Kind = ModelDownloadError::Kind;
    for (const Kind k : {Kind::badResponse, Kind::wroteTooSmall, Kind::noLocalURL, Kind::network, Kind::fileSystem}) {
        if (toString(k) == name)
            return k;
    }
    return std::nullopt;
}

namespace ModelDownloader {
namespace {

constexpr std::string_view kPartialPrefix = "tarno-dl-";
constexpr std::string_view kPartialSuffix = ".gguf";

// The disk work of every download: one worker for the process, made on first use. A job left
// when the process ends still runs (drain), so a flushed file is never left half-renamed.
SerialExecutor& fileWorker()
{
    static SerialExecutor worker("model-files", SerialExecutor::OnDestroy::drain);
    return worker;
}

std::chrono::seconds staleAge(const Settings& settings)
{
    // Twice the stall window: a live transfer has written, or been ended, long before that.
    return std::max(std::chrono::seconds(1),
                    std::chrono::duration_cast<std::chrono::seconds>(settings.stallWindow * 2));
}

ModelDownloadError fileSystemError(const std::string& what, int code)
{
    return ModelDownloadError{ModelDownloadError::Kind::fileSystem, 0,
                              what + ": " + std::generic_category().message(code)};
}

// Answers on main, like a download would, so callers see one shape of reply. From any thread,
// through the poster taken on main when the request was made: a loop that is gone by then
// hears nothing, and no other loop hears it instead.
void answerLater(const MainLoop::Poster& main, std::function<void(ModelDownloadOutcome)> onDone, ModelDownloadOutcome outcome)
{
    main.post([onDone = std::move(onDone), outcome = std::move(outcome)] { onDone(outcome); });
}

std::int64_t sizeOf(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return -1;
    const auto size = std::filesystem::file_size(path, error);
    return error ? -1 : std::int64_t(size);
}

// On the file worker: check, flush and move the finished partial file into place.
ModelDownloadOutcome finish(AtomicFile::PendingFile& partial, const std::filesystem::path& destination,
                            const HttpResponse& response, const std::function<int(int)>& flush)
{
    auto fail = [&](ModelDownloadError error) {
        partial.abandon();
        return ModelDownloadOutcome{std::nullopt, std::move(error)};
    };
    if (response.error)
        return fail({ModelDownloadError::Kind::network, 0, std::string(description(*response.error)), response.error});
    if (response.status < 200 || response.status > 299)
        return fail({ModelDownloadError::Kind::badResponse, response.status, ""});
    const auto size = std::max<std::int64_t>(sizeOf(partial.temporaryPath()), 0);
    if (size < minimumModelBytes)
        return fail({ModelDownloadError::Kind::wroteTooSmall, size, ""});
    // Replaces an older, smaller copy only now that the new one is complete.
    const auto partialPath = partial.temporaryPath();
    if (auto failed = partial.commit(flush)) {
        const auto what = failed->error == AtomicFile::FileError::renameFailed
                              ? "cannot move the model to " + destination.string()
                              : "cannot write " + partialPath.string();
        return fail(fileSystemError(what, failed->osError));
    }
    return {destination, std::nullopt};
}

} // namespace

std::size_t sweepStalePartials(const std::filesystem::path& folder, std::chrono::seconds maxAge)
{
    std::size_t removed = 0;
    std::error_code error;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const auto name = entry.path().filename().string();
        if (name.size() <= kPartialPrefix.size() + kPartialSuffix.size() || !name.starts_with(kPartialPrefix)
            || !name.ends_with(kPartialSuffix))
            continue;
        std::error_code entryError;
        if (!entry.is_regular_file(entryError))
            continue;
        const auto written = entry.last_write_time(entryError);
        if (entryError || now - written <= maxAge)
            continue;
        if (std::filesystem::remove(entry.path(), entryError))
            ++removed;
    }
    return removed;
}

std::string configuredHubBase()
{
    const auto& defaults = Platform::current().defaults;
    if (auto stored = defaults ? defaults->get("modelHubBaseURL") : std::nullopt; stored && stored->is_string())
        return stored->get<std::string>();
    return std::string(ModelTiers::defaultHubBase);
}

std::optional<std::filesystem::path> modelsDirectory(const Settings& settings, ModelDownloadError* error)
{
    const auto folder = settings.modelsDirectory.empty() ? Paths::models() : settings.modelsDirectory;
    if (folder.empty()) {
        if (error)
            *error = ModelDownloadError{ModelDownloadError::Kind::noLocalURL, 0, ""};
        return std::nullopt;
    }
    std::error_code failure;
    if (std::filesystem::create_directories(folder, failure))
        ::chmod(folder.c_str(), 0700);
    if (failure || !std::filesystem::is_directory(folder, failure)) {
        if (error)
            *error = fileSystemError("cannot create " + folder.string(), failure ? failure.value() : ENOTDIR);
        return std::nullopt;
    }
    return folder;
}

HttpTask ensureAvailable(ModelChoice choice, Settings settings, std::function<void(ModelDownloadOutcome)> onDone)
{
    VELN_ASSERT_MAIN();
    const MainLoop::Poster main = MainLoop::installedPoster();
    ModelDownloadError folderError{ModelDownloadError::Kind::noLocalURL, 0, ""};
    const auto folder = modelsDirectory(settings, &folderError);
    if (!folder) {
        answerLater(main, std::move(onDone), {std::nullopt, folderError});
        return {};
    }
    // Queued before anything else on the worker, so a reply for a copy already in place comes
    // after the folder has been swept.
    fileWorker().submit([folder = *folder, age = staleAge(settings)] { sweepStalePartials(folder, age); });
    const auto destination = *folder / ModelTiers::ggufFileName(choice);
    if (sizeOf(destination) >= minimumModelBytes) {
        fileWorker().submit([main, onDone = std::move(onDone), destination]() mutable {
            answerLater(main, std::move(onDone), {destination, std::nullopt});
        });
        return {};
    }

    auto progress = settings.onProgress ? settings.onProgress : [](double) {};
    progress(0.0);
    // The partial file lives next to its destination, created exclusively and private, so the
    // final rename is atomic and nobody else can read or swap it meanwhile.
    const auto partialPath = *folder / (std::string(kPartialPrefix) + Uuid::make() + std::string(kPartialSuffix));
    AtomicFile::Failure createFailure{AtomicFile::FileError::createTempFailed, 0};
    auto created = AtomicFile::PendingFile::create(destination, partialPath, &createFailure);
    if (!created) {
        answerLater(main, std::move(onDone),
                    {std::nullopt, fileSystemError("cannot create " + partialPath.string(), createFailure.osError)});
        return {};
    }
    // Shared by the completion, which the HTTP client may copy.
    auto partial = std::make_shared<AtomicFile::PendingFile>(std::move(*created));

    std::shared_ptr<HttpClient> http = settings.http;
    if (!http)
        http = Platform::current().http;
    HttpRequest request;
    request.url = ModelTiers::downloadURL(choice, settings.hubBase.empty() ? configuredHubBase() : settings.hubBase);
    request.connectTimeout = settings.connectTimeout;
    request.totalTimeout = Millis(0); // a model takes as long as it takes; stalls end it instead
    request.stall = HttpRequest::Stall{1, settings.stallWindow};
    request.maxResponseBytes = settings.maximumBytes;
    request.redirects = RedirectPolicy::follow;

    DownloadOptions options;
    options.write = DownloadOptions::writeToFd(partial->fd());
    options.progress = [progress](const DownloadProgress& p) {
        if (p.expectedBytes && *p.expectedBytes > 0)
            progress(double(p.receivedBytes) / double(*p.expectedBytes));
    };
    return http->download(
        std::move(request), std::move(options),
        [main, partial, destination, progress, flush = settings.flush,
         onDone = std::move(onDone)](HttpResponse response) mutable {
            fileWorker().submit([=, onDone = std::move(onDone), response = std::move(response)]() mutable {
                auto outcome = finish(*partial, destination, response, flush);
                const bool ok = outcome.ok();
                answerLater(
                    main, [progress, ok, onDone = std::move(onDone)](ModelDownloadOutcome o) {
                        if (ok)
                            progress(1.0);
                        onDone(std::move(o));
                    },
                    std::move(outcome));
            });
        });
}

} // namespace ModelDownloader
} // namespace veln
