// The user defaults on Linux: one JSON object in a file, loaded once at construction and rewritten
// whole through atomicWrite on every change. A file that cannot be read or parsed gives empty
// defaults and is kept aside, never overwritten. Owned by the Platform bundle; main thread.
#pragma once

#include "base/AtomicFile.h"
#include "platform/DefaultsStore.h"

#include <filesystem>

namespace veln::linux_platform {

class JsonFileDefaultsStore final : public DefaultsStore {
public:
    // The file holds settings and a few hundred day counts: kilobytes. A larger file is set aside
    // like an unreadable one, and a change that would make it larger is not written (the value
    // stays in memory), so the file on disk always loads.
    static constexpr std::size_t kMaxFileBytes = 4 << 20;

    explicit JsonFileDefaultsStore(std::filesystem::path file, std::size_t maxFileBytes = kMaxFileBytes);

    std::optional<nlohmann::json> get(const std::string& key) const override;
    void set(const std::string& key, nlohmann::json value) override;
    void remove(const std::string& key) override;
    std::vector<std::string> keys() const override;

    const std::filesystem::path& file() const { return m_file; }
    // Why the last write did not reach the disk; nothing after a successful write. The values stay
    // in memory either way, so the running system keeps working.
    const std::optional<AtomicFile::Failure>& lastWriteFailure() const { return m_lastWriteFailure; }

private:
    void load();
    void save();

    std::filesystem::path m_file;
    std::size_t m_maxFileBytes;
    nlohmann::json m_values = nlohmann::json::object();
    // Set when an unusable file could not be moved aside: writing would destroy it.
    bool m_readOnly = false;
    std::optional<AtomicFile::Failure> m_lastWriteFailure;
};

} // namespace veln::linux_platform
