// A system log that keeps every entry in memory so tests can read what was written and how.
#pragma once

#include "platform/SystemLog.h"

#include <mutex>
#include <string>
#include <vector>

namespace veln::sim {

class CapturedSystemLog final : public SystemLog {
public:
    struct Entry {
        std::string subsystem;
        std::string category;
        LogLevel level;
        std::string message;
        LogPrivacy privacy;
    };

    void write(std::string_view subsystem, std::string_view category, LogLevel level,
               std::string_view message, LogPrivacy privacy) override
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back({std::string(subsystem), std::string(category), level,
                             std::string(message), privacy});
    }

    std::vector<Entry> entries() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

} // namespace veln::sim
