#include "base/Environment.h"

#include <cstdlib>
#include <mutex>

namespace veln::Environment {

namespace {
std::mutex g_mutex;
std::optional<std::map<std::string, std::string>> g_override;
} // namespace

std::optional<std::string> value(const std::string& name)
{
    {
        std::lock_guard lock(g_mutex);
        if (g_override) {
            auto it = g_override->find(name);
            if (it == g_override->end())
                return std::nullopt;
            return it->second;
        }
    }
    const char* raw = std::getenv(name.c_str());
    if (!raw)
        return std::nullopt;
    return std::string(raw);
}

bool isPresent(const std::string& name)
{
    return value(name).has_value();
}

Override::Override(std::map<std::string, std::string> variables)
{
    std::lock_guard lock(g_mutex);
    m_previous = std::move(g_override);
    g_override = std::move(variables);
}

Override::~Override()
{
    std::lock_guard lock(g_mutex);
    g_override = std::move(m_previous);
}

} // namespace veln::Environment
