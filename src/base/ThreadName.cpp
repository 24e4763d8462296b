#include "base/ThreadName.h"

#include <pthread.h>

namespace veln::ThreadName {

std::string fitted(std::string_view name)
{
    // The kernel also stops at the first NUL byte.
    name = name.substr(0, name.find('\0'));
    if (name.size() <= kMaxBytes)
        return std::string(name);
    std::size_t cut = kMaxBytes;
    // Step back over continuation bytes so the name stays valid UTF-8.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(name.substr(0, cut));
}

bool setCurrent(std::string_view name)
{
    const std::string stored = fitted(name);
    return pthread_setname_np(pthread_self(), stored.c_str()) == 0;
}

bool set(std::thread& thread, std::string_view name)
{
    if (!thread.joinable())
        return false;
    const std::string stored = fitted(name);
    return pthread_setname_np(thread.native_handle(), stored.c_str()) == 0;
}

namespace {
std::string nameOf(pthread_t thread)
{
    char buffer[kMaxBytes + 1] = {};
    if (pthread_getname_np(thread, buffer, sizeof buffer) != 0)
        return {};
    return buffer;
}
} // namespace

std::string current()
{
    return nameOf(pthread_self());
}

std::string of(std::thread& thread)
{
    return thread.joinable() ? nameOf(thread.native_handle()) : std::string();
}

} // namespace veln::ThreadName
