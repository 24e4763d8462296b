#include "base/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veln::AtomicFile {

namespace fs = std::filesystem;

namespace {

thread_local std::optional<WriteStage> t_fault;
thread_local bool t_readFault = false;

// Closes a descriptor on every exit path.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    // Closes now and reports the result: a failing close can be the first sign of lost data.
    int release()
    {
        int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

Failure failure(FileError error, int osError)
{
    return Failure{error, osError};
}

bool faultAt(WriteStage stage)
{
    if (t_fault == stage) {
        errno = EIO;
        return true;
    }
    return false;
}

bool writeAll(int fd, std::string_view bytes)
{
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string temporaryPrefix(const fs::path& destination)
{
    return "." + destination.filename().string() + ".tmp-";
}

// mkostemp's six characters.
bool isTemporarySuffix(std::string_view suffix)
{
    if (suffix.size() != 6)
        return false;
    for (char c : suffix) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum)
            return false;
    }
    return true;
}

fs::path folderOf(const fs::path& path)
{
    fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

std::optional<Failure> syncFolder(const fs::path& folder)
{
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return failure(FileError::syncFailed, errno);
    // Some file systems cannot sync a folder; the rename itself is then all we can do.
    if (::fsync(dir.get()) != 0 && errno != EINVAL && errno != EROFS)
        return failure(FileError::syncFailed, errno);
    return std::nullopt;
}

} // namespace

std::string_view toString(FileError error)
{
    switch (error) {
    case FileError::createFolderFailed: return "createFolderFailed";
    case FileError::createTempFailed: return "createTempFailed";
    case FileError::writeFailed: return "writeFailed";
    case FileError::syncFailed: return "syncFailed";
    case FileError::renameFailed: return "renameFailed";
    case FileError::openFailed: return "openFailed";
    case FileError::notRegularFile: return "notRegularFile";
    case FileError::readFailed: return "readFailed";
    case FileError::moveAsideFailed: return "moveAsideFailed";
    }
    return "unknown";
}

std::string_view description(FileError error)
{
    switch (error) {
    case FileError::createFolderFailed: return "Could not create the folder.";
    case FileError::createTempFailed: return "Could not create a temporary file next to the file.";
    case FileError::writeFailed: return "Could not write the file.";
    case FileError::syncFailed: return "Could not flush the file to disk.";
    case FileError::renameFailed: return "Could not move the new file into place.";
    case FileError::openFailed: return "Could not open the file.";
    case FileError::notRegularFile: return "The path is not a regular file.";
    case FileError::readFailed: return "Could not read the file.";
    case FileError::moveAsideFailed: return "Could not move the unusable file aside.";
    }
    return "Unknown file error.";
}

std::string Failure::text() const
{
    std::string out(description(error));
    if (osError != 0) {
        out += " (";
        out += std::strerror(osError);
        out += ")";
    }
    return out;
}

std::optional<Failure> ensureFolder(const fs::path& folder)
{
    if (folder.empty())
        return std::nullopt;
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return std::nullopt;
        return failure(FileError::createFolderFailed, ENOTDIR);
    }
    fs::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder) {
        if (auto err = ensureFolder(parent))
            return err;
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return failure(FileError::createFolderFailed, errno);
    return std::nullopt;
}

std::optional<Failure> ensurePrivateFolder(const fs::path& folder)
{
    if (auto err = ensureFolder(folder))
        return err;
    // Judged and tightened through one descriptor of the folder itself: a symbolic link put in its
    // place is refused, never followed, and nothing can be swapped in between the two.
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        return failure(FileError::createFolderFailed, errno == ELOOP ? EACCES : errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return failure(FileError::createFolderFailed, errno);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return failure(FileError::createFolderFailed, EACCES);
    if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0)
        return failure(FileError::createFolderFailed, errno);
    return std::nullopt;
}

std::optional<fs::path> writeNewFile(const fs::path& folder, std::string_view stem, std::string_view extension,
                                     std::string_view bytes, Failure* failureOut)
{
    const auto fail = [&](FileError error, int osError) -> std::optional<fs::path> {
        if (failureOut)
            *failureOut = failure(error, osError);
        return std::nullopt;
    };
    // Enough tries for any number of files a person asks for in one second; past that the folder
    // is being filled by something else.
    constexpr int kMaxTries = 1000;
    for (int n = 1; n <= kMaxTries; ++n) {
        std::string name(stem);
        if (n > 1)
            name += "-" + std::to_string(n);
        name += extension;
        const fs::path path = folder / name;
        Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() < 0) {
            if (errno == EEXIST)
                continue;
            return fail(FileError::openFailed, errno);
        }
        const bool written = !faultAt(WriteStage::write) && writeAll(fd.get(), bytes);
        const bool synced = written && !faultAt(WriteStage::sync) && ::fsync(fd.get()) == 0;
        const int error = errno;
        if (!written || !synced || fd.release() != 0) {
            const int closeError = written && synced ? errno : error;
            ::unlink(path.c_str());
            return fail(written ? FileError::syncFailed : FileError::writeFailed, closeError);
        }
        return path;
    }
    return fail(FileError::openFailed, EEXIST);
}

PendingFile::PendingFile(int fd, fs::path destination, fs::path temporary)
    : m_fd(fd)
    , m_destination(std::move(destination))
    , m_temporary(std::move(temporary))
{
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_writeError(other.m_writeError)
    , m_destination(std::move(other.m_destination))
    , m_temporary(std::move(other.m_temporary))
{
}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept
{
    if (this != &other) {
        abandon();
        m_fd = std::exchange(other.m_fd, -1);
        m_writeError = other.m_writeError;
        m_destination = std::move(other.m_destination);
        m_temporary = std::move(other.m_temporary);
    }
    return *this;
}

std::optional<PendingFile> PendingFile::create(fs::path destination, fs::path temporary, Failure* failureOut)
{
    if (auto err = ensureFolder(folderOf(temporary))) {
        if (failureOut)
            *failureOut = *err;
        return std::nullopt;
    }
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (failureOut)
            *failureOut = failure(FileError::createTempFailed, errno);
        return std::nullopt;
    }
    return PendingFile(fd, std::move(destination), std::move(temporary));
}

std::optional<PendingFile> PendingFile::createBeside(fs::path destination, Failure* failureOut)
{
    const fs::path folder = folderOf(destination);
    if (auto err = ensureFolder(folder)) {
        if (failureOut)
            *failureOut = *err;
        return std::nullopt;
    }
    std::string pattern = (folder / (temporaryPrefix(destination) + "XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        if (failureOut)
            *failureOut = failure(FileError::createTempFailed, errno);
        return std::nullopt;
    }
    // Held until the descriptor closes (after the rename, or when the process dies): it tells a
    // sweep that this file is being written, not left over.
    ::flock(fd, LOCK_EX);
    PendingFile file(fd, std::move(destination), fs::path(name.data()));
    if (::fchmod(fd, 0600) != 0) {
        if (failureOut)
            *failureOut = failure(FileError::createTempFailed, errno);
        return std::nullopt; // `file` removes the temporary file
    }
    return file;
}

bool PendingFile::write(std::string_view bytes)
{
    if (m_fd < 0 || m_writeError != 0)
        return false;
    if (faultAt(WriteStage::write) || !writeAll(m_fd, bytes)) {
        m_writeError = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

std::optional<Failure> PendingFile::commit(const std::function<int(int fd)>& flush)
{
    if (m_fd < 0)
        return failure(FileError::writeFailed, EBADF);
    auto giveUp = [&](FileError error, int osError) {
        abandon();
        return failure(error, osError);
    };
    if (m_writeError != 0)
        return giveUp(FileError::writeFailed, m_writeError);
    if (faultAt(WriteStage::sync) || (flush ? flush(m_fd) : ::fsync(m_fd)) != 0)
        return giveUp(FileError::syncFailed, errno);
    if (::close(std::exchange(m_fd, -1)) != 0)
        return giveUp(FileError::writeFailed, errno);
    if (faultAt(WriteStage::rename) || ::rename(m_temporary.c_str(), m_destination.c_str()) != 0)
        return giveUp(FileError::renameFailed, errno);
    m_temporary.clear();
    return syncFolder(folderOf(m_destination));
}

void PendingFile::abandon()
{
    const int saved = errno;
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (!m_temporary.empty())
        ::unlink(std::exchange(m_temporary, fs::path()).c_str());
    errno = saved;
}

std::optional<Failure> atomicWrite(const fs::path& path, std::string_view bytes)
{
    Failure failed{FileError::createTempFailed, 0};
    auto file = PendingFile::createBeside(path, &failed);
    if (!file)
        return failed;
    file->write(bytes);
    return file->commit();
}

ReadResult read(const fs::path& path, std::size_t maxBytes)
{
    ReadResult result;
    PieceReader reader(path, maxBytes);
    if (reader.status() == ReadStatus::ok)
        result.bytes.reserve(reader.sizeWhenOpened());
    for (std::string_view piece = reader.next(); !piece.empty(); piece = reader.next())
        result.bytes.append(piece);
    result.status = reader.status();
    result.osError = reader.osError();
    if (result.status != ReadStatus::ok)
        result.bytes.clear();
    return result;
}

PieceReader::PieceReader(const fs::path& path, std::size_t maxBytes)
    : m_maxBytes(maxBytes)
{
    if (t_readFault) {
        m_status = ReadStatus::unreadable;
        m_osError = EIO;
        return;
    }
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0) {
        m_status = errno == ENOENT ? ReadStatus::missing : ReadStatus::unreadable;
        m_osError = errno == ENOENT ? 0 : errno;
        return;
    }
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_status = ReadStatus::unreadable;
        m_osError = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close();
        return;
    }
    if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        m_status = ReadStatus::tooLarge;
        m_osError = EFBIG;
        close();
        return;
    }
    m_status = ReadStatus::ok;
    m_size = static_cast<std::size_t>(std::max<off_t>(st.st_size, 0));
    m_buffer = std::make_unique<char[]>(pieceBytes);
}

PieceReader::~PieceReader()
{
    close();
}

PieceReader::PieceReader(PieceReader&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_status(other.m_status)
    , m_osError(other.m_osError)
    , m_maxBytes(other.m_maxBytes)
    , m_size(other.m_size)
    , m_read(other.m_read)
    , m_buffer(std::move(other.m_buffer))
{
}

PieceReader& PieceReader::operator=(PieceReader&& other) noexcept
{
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
        m_status = other.m_status;
        m_osError = other.m_osError;
        m_maxBytes = other.m_maxBytes;
        m_size = other.m_size;
        m_read = other.m_read;
        m_buffer = std::move(other.m_buffer);
    }
    return *this;
}

void PieceReader::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

std::string_view PieceReader::next()
{
    if (m_status != ReadStatus::ok || m_fd < 0)
        return {};
    for (;;) {
        const ssize_t n = ::read(m_fd, m_buffer.get(), pieceBytes);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_status = ReadStatus::unreadable;
            m_osError = errno;
            close();
            return {};
        }
        if (n == 0) {
            close();
            return {};
        }
        // Files whose size says nothing (/proc) or that grow while read stop at the limit too.
        if (m_read + static_cast<std::size_t>(n) > m_maxBytes) {
            m_status = ReadStatus::tooLarge;
            m_osError = EFBIG;
            close();
            return {};
        }
        m_read += static_cast<std::size_t>(n);
        return {m_buffer.get(), static_cast<std::size_t>(n)};
    }
}

std::optional<fs::path> moveAside(const fs::path& path)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    const std::string base = path.string() + ".corrupt-" + std::to_string(seconds);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string target = attempt == 0 ? base : base + "-" + std::to_string(attempt + 1);
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return fs::path(target);
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            return std::nullopt;
        // No atomic no-replace on this file system: check, then rename.
        struct stat st {};
        if (::lstat(target.c_str(), &st) == 0)
            continue;
        if (::rename(path.c_str(), target.c_str()) == 0)
            return fs::path(target);
        return std::nullopt;
    }
    return std::nullopt;
}

std::size_t sweepTemporaries(const fs::path& path)
{
    const std::string prefix = temporaryPrefix(path);
    std::size_t removed = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folderOf(path), error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix) || !isTemporarySuffix(std::string_view(name).substr(prefix.size())))
            continue;
        Fd fd(::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (fd.get() < 0)
            continue;
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        // A live writer holds the lock; a dead one no longer does.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (::unlink(entry.path().c_str()) == 0)
            ++removed;
    }
    return removed;
}

LoadResult readOrMoveAside(const fs::path& path, std::size_t maxBytes,
                           const std::function<bool(const std::string& bytes)>& accept)
{
    sweepTemporaries(path);
    ReadResult read = AtomicFile::read(path, maxBytes);
    if (read.status == ReadStatus::missing)
        return {LoadStatus::missing, {}};
    if (read.status == ReadStatus::ok && accept(read.bytes))
        return {LoadStatus::ok, {}};
    auto kept = moveAside(path);
    return {LoadStatus::movedAside, kept.value_or(fs::path())};
}

std::optional<Failure> appendSecure(const fs::path& path, std::string_view line)
{
    if (auto err = ensureFolder(folderOf(path)))
        return err;
    // O_NONBLOCK keeps a FIFO planted at the path from blocking the open; it is refused below.
    Fd fd(::open(path.c_str(),
                 O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    if (fd.get() < 0)
        return failure(FileError::openFailed, errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return failure(FileError::openFailed, errno);
    if (!S_ISREG(st.st_mode))
        return failure(FileError::notRegularFile, 0);
    // A log left readable by others from an older run is tightened; it may hold typed text.
    if ((st.st_mode & 077) != 0 && st.st_uid == ::geteuid())
        ::fchmod(fd.get(), 0600);
    int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);

    std::string record(line);
    if (record.empty() || record.back() != '\n')
        record.push_back('\n');
    if (!writeAll(fd.get(), record))
        return failure(FileError::writeFailed, errno);
    if (fd.release() != 0)
        return failure(FileError::writeFailed, errno);
    return std::nullopt;
}

ScopedWriteFault::ScopedWriteFault(WriteStage stage)
    : m_previous(t_fault)
{
    t_fault = stage;
}

ScopedWriteFault::~ScopedWriteFault()
{
    t_fault = m_previous;
}

ScopedReadFault::ScopedReadFault()
    : m_previous(t_readFault)
{
    t_readFault = true;
}

ScopedReadFault::~ScopedReadFault()
{
    t_readFault = m_previous;
}

} // namespace veln::AtomicFile
