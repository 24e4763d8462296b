// Makes sure a tier's GGUF file is in the models folder before the llama.cpp engine loads it:
// answers a plausible existing copy at once, otherwise downloads it from the model hub with
// progress, checks the answer and the size, and moves the complete file into place atomically.
// Stateless; main thread. The transfer runs on the HTTP client's thread, and the file work that
// can take seconds (flushing a multi-gigabyte file, sweeping dead partial files) on a worker of
// its own, so the main loop never waits on the disk.
#pragma once

#include "base/Clock.h"
#include "platform/HttpClient.h"
#include "state/ModelChoice.h"
#include "prediction/ModelTiers.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace veln {

struct ModelDownloadError {
    enum class Kind {
        badResponse,   // value: the HTTP status
        wroteTooSmall, // value: the downloaded size in bytes
        noLocalURL,
        network,       // detail: the transport's description; transport: its error
        fileSystem,    // detail: the system's description
    };

    Kind kind;
    std::int64_t value = 0;
    std::string detail;
    std::optional<HttpError> transport = std::nullopt;

    // The text the model state shows. A network failure names the download and the way out: try
    // again once online (when the connection was what failed), or name a GGUF file the user has.
    std::string description() const;
};

std::string_view toString(ModelDownloadError::Kind kind);
std::optional<ModelDownloadError::Kind> modelDownloadErrorKindFromString(std::string_view name);

struct ModelDownloadOutcome {
    std::optional<std::filesystem::path> path;
    std::optional<ModelDownloadError> error;

    bool ok() const { return path.has_value(); }
};

namespace ModelDownloader {

// A file smaller than this is an error page or a broken transfer, never a model.
inline constexpr std::int64_t minimumModelBytes = 1'000'000;
// The largest tier's file is about 5 GB. A hub that sends more than this is sending something
// else, and would otherwise fill the disk before the download ends.
inline constexpr std::int64_t maximumModelBytes = std::int64_t(16) << 30;

struct Settings {
    // Empty: the user default "modelHubBaseURL" when it is a text, else ModelTiers::defaultHubBase.
    // The HTTP client accepts only HTTPS, or plain HTTP to a loopback address.
    std::string hubBase;
    // Empty: Paths::models().
    std::filesystem::path modelsDirectory;
    // Null: the installed platform's client.
    std::shared_ptr<HttpClient> http;
    // 0 at the start of a download, then received / expected, 1.0 once the file is in place.
    // Hears 0 to 1 on main while the file arrives (the coordinator shows it in the runtime
    // status); empty: nobody listens.
    std::function<void(double)> onProgress;
    Millis connectTimeout{15000};
    // A transfer that brings less than one byte a second over this window has died.
    Millis stallWindow{60000};
    // A larger file, announced or arriving, ends the download with nothing kept.
    std::int64_t maximumBytes = maximumModelBytes;
    // Flushes the finished file to disk, like fsync (0, or -1 with errno set). Called on the file
    // worker, never on the main loop. Empty: fsync.
    std::function<int(int fd)> flush;
};

// The hub base that an empty Settings::hubBase stands for.
std::string configuredHubBase();

// The models folder, created (0700) when missing; nothing when it cannot be made.
std::optional<std::filesystem::path> modelsDirectory(const Settings& settings, ModelDownloadError* error = nullptr);

// Answers on the main loop, exactly once. The returned task cancels a running download. Every
// call first sweeps dead partial files out of the models folder (see sweepStalePartials).
HttpTask ensureAvailable(ModelChoice choice, Settings settings, std::function<void(ModelDownloadOutcome)> onDone);

// Removes the partial files ("tarno-dl-*.gguf") of downloads that died with their process: those
// untouched for longer than `maxAge`. A live download writes far more often than that (it is
// ended after one stall window without data), so a concurrent one is never touched. Answers how
// many were removed. Any thread; blocking.
std::size_t sweepStalePartials(const std::filesystem::path& folder, std::chrono::seconds maxAge);

} // namespace ModelDownloader
} // namespace veln
