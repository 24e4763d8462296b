#include "platform/linux/JsonFileDefaultsStore.h"

#include "base/Json.h"

#include <cerrno>
#include <cstdio>

namespace veln::linux_platform {

JsonFileDefaultsStore::JsonFileDefaultsStore(std::filesystem::path file, std::size_t maxFileBytes)
    : m_file(std::move(file))
    , m_maxFileBytes(maxFileBytes)
{
    load();
}

void JsonFileDefaultsStore::load()
{
    nlohmann::json parsed;
    auto result = AtomicFile::readOrMoveAside(m_file, m_maxFileBytes, [&](const std::string& bytes) {
        auto document = Json::parse(bytes);
        if (!document || !document->is_object())
            return false;
        parsed = std::move(*document);
        return true;
    });
    switch (result.status) {
    case AtomicFile::LoadStatus::ok:
        m_values = std::move(parsed);
        break;
    case AtomicFile::LoadStatus::missing:
        break;
    case AtomicFile::LoadStatus::movedAside:
        if (result.keptAt.empty()) {
            m_readOnly = true;
            m_lastWriteFailure = AtomicFile::Failure{AtomicFile::FileError::moveAsideFailed, 0};
            std::fprintf(stderr, "veln: defaults file %s is unusable and could not be moved aside; "
                                 "changes will not be saved\n",
                         m_file.c_str());
        } else {
            std::fprintf(stderr, "veln: defaults file %s was unusable; kept as %s\n",
                         m_file.c_str(), result.keptAt.c_str());
        }
        break;
    }
}

std::optional<nlohmann::json> JsonFileDefaultsStore::get(const std::string& key) const
{
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    return *it;
}

void JsonFileDefaultsStore::set(const std::string& key, nlohmann::json value)
{
    m_values[key] = std::move(value);
    save();
}

void JsonFileDefaultsStore::remove(const std::string& key)
{
    m_values.erase(key);
    save();
}

std::vector<std::string> JsonFileDefaultsStore::keys() const
{
    std::vector<std::string> out;
    out.reserve(m_values.size());
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        out.push_back(it.key());
    return out;
}

void JsonFileDefaultsStore::save()
{
    if (m_readOnly)
        return;
    // Text from outside may carry invalid UTF-8; it is replaced rather than allowed to throw here.
    const std::string text = Json::dump(m_values, 2) + "\n";
    // A file the next launch would refuse must never replace one it can read.
    if (text.size() > m_maxFileBytes) {
        m_lastWriteFailure = AtomicFile::Failure{AtomicFile::FileError::writeFailed, EFBIG};
        std::fprintf(stderr, "veln: defaults not saved to %s: they would pass %zu bytes\n", m_file.c_str(),
                     m_maxFileBytes);
        return;
    }
    m_lastWriteFailure = AtomicFile::atomicWrite(m_file, text);
    if (m_lastWriteFailure)
        std::fprintf(stderr, "veln: could not save defaults to %s: %s\n", m_file.c_str(),
                     m_lastWriteFailure->text().c_str());
}

} // namespace veln::linux_platform
