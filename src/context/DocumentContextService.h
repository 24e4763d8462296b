// Which document is open in the front window, and what it says: finds the file through the
// "AXDocument" attribute of the frontmost application's focused window (or of the application),
// else through the desktop's recently used files matched against that window's title, and reads each version of a file (path and modification time) once, keeping the snapshots in a
// bounded cache. Process-wide instance: DocumentContextService::shared(); main thread.
//
// For the coordinator: snapshotOfFocusedDocument() is synchronous and cheap for an unchanged
// file; a new or changed file is read and extracted on the spot (bounded by the readers' size
// limits). Drop a snapshot marked `sensitive`; use `title` and the beginning of `summary`.
#pragma once

#include "context/DocumentReader.h"
#include "context/DocumentSnapshot.h"

#include <cstddef>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veln {

class DocumentContextService {
public:
    // Snapshots are kept under two keys each; this bounds the cache to the last 32 versions read.
    static constexpr std::size_t kMaxCacheEntries = 64;

    static DocumentContextService& shared();
    static void resetShared();

    // PlainTextReader, PDFReader, OfficeReader, SpreadsheetReader, ImageReader, VideoReader.
    static std::vector<std::shared_ptr<const DocumentReader>> defaultReaders();

    explicit DocumentContextService(std::vector<std::shared_ptr<const DocumentReader>> readers = defaultReaders());
    DocumentContextService(const DocumentContextService&) = delete;
    DocumentContextService& operator=(const DocumentContextService&) = delete;

    std::optional<DocumentSnapshot> snapshotOfFocusedDocument();
    // The cached snapshot of this version of the file, else the first reader that claims its type
    // reads it (a reader that then finds nothing leaves cache and `latest` alone).
    std::optional<DocumentSnapshot> snapshot(const std::filesystem::path& url);

    // The snapshot most recently returned.
    const std::optional<DocumentSnapshot>& latest() const { return m_latest; }
    std::size_t cacheSize() const { return m_cache.size(); }
    bool isCached(const std::string& key) const { return m_cache.count(key) > 0; }

    // The file behind the front window, or nothing.
    static std::optional<std::filesystem::path> focusedDocumentURL();
    // "file:" URLs become their (percent-decoded) path; any other text is taken as a path.
    static std::filesystem::path documentPath(std::string_view value);

private:
    void store(const std::string& key, const DocumentSnapshot& snapshot);

    std::vector<std::shared_ptr<const DocumentReader>> m_readers;
    std::map<std::string, DocumentSnapshot> m_cache;
    // Keys in the order they were stored, oldest first.
    std::deque<std::string> m_order;
    std::optional<DocumentSnapshot> m_latest;
};

} // namespace veln
