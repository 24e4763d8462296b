// Names the calling thread for debuggers and /proc. Linux keeps at most 15 bytes of a thread name
// and refuses longer ones outright, so the name is cut to fit (never inside a UTF-8 character)
// and the system's answer is returned instead of being ignored. Any thread.
#pragma once

#include <string>
#include <string_view>
#include <thread>

namespace veln::ThreadName {

inline constexpr std::size_t kMaxBytes = 15;

// The name as it will be stored: at most 15 bytes, cut at a character boundary.
std::string fitted(std::string_view name);
// Names the calling thread with fitted(name); false when the system refused.
bool setCurrent(std::string_view name);
// Names another thread (e.g. right after creating it, before it runs any work).
bool set(std::thread& thread, std::string_view name);
// The calling thread's name; empty when it cannot be read.
std::string current();
// Another thread's name; empty when it cannot be read.
std::string of(std::thread& thread);

} // namespace veln::ThreadName
