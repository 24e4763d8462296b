// Whole-file writes that never leave a half-written file, the matching read that keeps an unusable
// file aside instead of letting it be overwritten, and the create-or-append used by log files.
// Stateless free functions; safe from any thread. Files are created 0600, missing folders 0700.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace veln::AtomicFile {

enum class FileError {
    createFolderFailed,
    createTempFailed,
    writeFailed,
    syncFailed,
    renameFailed,
    openFailed,
    notRegularFile,
    readFailed,
    moveAsideFailed,
};

std::string_view toString(FileError error);
// One human-readable sentence per case.
std::string_view description(FileError error);

// What went wrong and the operating system's errno at that point (0 when there was none).
struct Failure {
    FileError error;
    int osError = 0;
    // description() followed by the system's text for osError.
    std::string text() const;
};

// Replaces the file at `path` with `bytes`: a temp file with an unpredictable name in the same
// folder (".<name>.tmp-XXXXXX", locked while it is written), fsync, rename over the target, fsync
// of the folder. Missing folders are created 0700.
// On failure before the rename the old file is untouched and the temp file removed. Nothing on
// success.
std::optional<Failure> atomicWrite(const std::filesystem::path& path, std::string_view bytes);

// A file written in pieces (a download) that appears at its destination whole or not at all. It
// lives under a temporary name in the destination's folder, created exclusively and private
// (0600); commit() flushes it, moves it over the destination and flushes the folder. Dropped or
// abandoned uncommitted, the temporary file is removed. Move-only; one thread at a time.
class PendingFile {
public:
    // Creates `temporary` (which must not exist) for a file that will become `destination`;
    // missing folders are created 0700.
    static std::optional<PendingFile> create(std::filesystem::path destination, std::filesystem::path temporary,
                                             Failure* failure = nullptr);
    // The same under an unpredictable hidden name next to the destination.
    static std::optional<PendingFile> createBeside(std::filesystem::path destination, Failure* failure = nullptr);

    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&& other) noexcept;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile() { abandon(); }

    // Where to write; -1 once committed or abandoned.
    int fd() const { return m_fd; }
    const std::filesystem::path& temporaryPath() const { return m_temporary; }
    // Appends all of `bytes`; false on a write error (errno is kept for commit's report).
    bool write(std::string_view bytes);
    // Flush (fsync unless `flush` is given; it answers like fsync), close, rename over the
    // destination, fsync of the folder. On failure before the rename the destination is untouched
    // and the temporary file removed. Nothing on success.
    std::optional<Failure> commit(const std::function<int(int fd)>& flush = {});
    // Closes and removes the temporary file; the destination is untouched.
    void abandon();

private:
    PendingFile(int fd, std::filesystem::path destination, std::filesystem::path temporary);

    int m_fd = -1;
    int m_writeError = 0;
    std::filesystem::path m_destination;
    std::filesystem::path m_temporary;
};

// A file larger than its reader's limit is "tooLarge": a stored file written by this program never
// comes near its limit, so anything larger was not written by it and is not worth the time (a
// multi-megabyte file parsed at launch delays everything, even a request to quit).
enum class ReadStatus { ok, missing, unreadable, tooLarge };

struct ReadResult {
    ReadStatus status = ReadStatus::missing;
    std::string bytes;
    int osError = 0;
};

// The file's bytes (at most `maxBytes`), "missing" when there is no such file, "unreadable" (with
// errno), or "tooLarge" (nothing read past the limit).
ReadResult read(const std::filesystem::path& path, std::size_t maxBytes);

// The same file read piece by piece, with read()'s checks and limit, for a reader that keeps less
// than the file (a streaming parser): no more than one piece of it is ever held. Move-only; one
// thread at a time.
class PieceReader {
public:
    static constexpr std::size_t pieceBytes = 65536;

    PieceReader(const std::filesystem::path& path, std::size_t maxBytes);
    ~PieceReader();
    PieceReader(PieceReader&& other) noexcept;
    PieceReader& operator=(PieceReader&& other) noexcept;
    PieceReader(const PieceReader&) = delete;
    PieceReader& operator=(const PieceReader&) = delete;

    // ok while the file reads, its end included; missing, unreadable or tooLarge once it does not
    // (a file that passes the limit while it is read turns tooLarge then).
    ReadStatus status() const { return m_status; }
    int osError() const { return m_osError; }
    // The file's size when it was opened (0 when not known).
    std::size_t sizeWhenOpened() const { return m_size; }
    // The next piece, valid until the next call; empty at the end of the file and whenever
    // status() is not ok.
    std::string_view next();

private:
    void close();

    int m_fd = -1;
    ReadStatus m_status = ReadStatus::missing;
    int m_osError = 0;
    std::size_t m_maxBytes = 0;
    std::size_t m_size = 0;
    std::size_t m_read = 0;
    std::unique_ptr<char[]> m_buffer;
};

// Renames an unusable file to "<name>.corrupt-<Unix seconds>" next to it (never replacing an
// earlier copy) and answers the new path.
std::optional<std::filesystem::path> moveAside(const std::filesystem::path& path);

enum class LoadStatus { ok, missing, movedAside };

struct LoadResult {
    LoadStatus status = LoadStatus::missing;
    // Where the unusable file now lies; empty when it could not be moved (it is then left alone).
    std::filesystem::path keptAt;
};

// Reads the file and hands its bytes to `accept`, which answers whether it could use them (a
// parser stores what it parsed). An unreadable file, one larger than `maxBytes`, or one `accept`
// refuses, is moved aside so that the next write cannot silently destroy it. Temporary files that
// interrupted writes of this file left beside it are removed first (sweepTemporaries).
LoadResult readOrMoveAside(const std::filesystem::path& path, std::size_t maxBytes,
                           const std::function<bool(const std::string& bytes)>& accept);

// Removes the temporary files of atomicWrite() and PendingFile::createBeside() for `path` that no
// live writer holds (a writer keeps its temporary file locked until the rename; the lock dies with
// its process). Answers how many were removed. A store calls it when it loads.
std::size_t sweepTemporaries(const std::filesystem::path& path);

// Appends `line` and a newline (unless it already ends with one) to the file, creating it 0600
// (folders 0700). Refuses a symbolic link or anything but a regular file at `path`.
std::optional<Failure> appendSecure(const std::filesystem::path& path, std::string_view line);

// Creates the folder and any missing parents with mode 0700; existing folders keep their mode.
std::optional<Failure> ensureFolder(const std::filesystem::path& folder);

// Creates `folder` (0700, parents as ensureFolder does) and makes sure it is this user's alone: a
// real folder, not a symbolic link, owned by this user, which nobody else may enter (a looser mode
// of the user's own folder is tightened). A folder someone else holds at that path is refused.
std::optional<Failure> ensurePrivateFolder(const std::filesystem::path& folder);

// Writes `bytes` to a file that did not exist before in `folder` (which must exist): `stem` +
// `extension`, or when that is taken `stem` + "-2" + `extension`, "-3"…; created exclusively, 0600,
// never through a symbolic link, and synced. A failed write removes the file. Answers its path.
std::optional<std::filesystem::path> writeNewFile(const std::filesystem::path& folder, std::string_view stem,
                                                  std::string_view extension, std::string_view bytes,
                                                  Failure* failure = nullptr);

enum class WriteStage { write, sync, rename };

// Test aid: while alive, atomicWrite() on this thread fails at the given stage with EIO, as a full
// disk or a failing device would.
class ScopedWriteFault {
public:
    explicit ScopedWriteFault(WriteStage stage);
    ~ScopedWriteFault();
    ScopedWriteFault(const ScopedWriteFault&) = delete;
    ScopedWriteFault& operator=(const ScopedWriteFault&) = delete;

private:
    std::optional<WriteStage> m_previous;
};

// Test aid: while alive, read() on this thread answers "unreadable" with EIO, as a failing device
// or a transient error would.
class ScopedReadFault {
public:
    ScopedReadFault();
    ~ScopedReadFault();
    ScopedReadFault(const ScopedReadFault&) = delete;
    ScopedReadFault& operator=(const ScopedReadFault&) = delete;

private:
    bool m_previous;
};

} // namespace veln::AtomicFile
