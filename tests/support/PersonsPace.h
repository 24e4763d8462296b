// Typing at a person's pace: a key, then a pause of 40 to 80 ms before the next, the pauses varied
// but the same in every run. The session's own key functions type; the caller's runs the
// application through each pause. Test thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string_view>

namespace veln::test {

inline std::chrono::milliseconds personsPause(std::size_t keyIndex)
{
    return std::chrono::milliseconds(40 + (keyIndex * 17) % 41);
}

// Types each character of `text` with `typeKey` (a line feed being Return), running `pause` after it.
inline void typeAtAPersonsPace(std::string_view text, const std::function<void(char)>& typeKey,
                               const std::function<void(std::chrono::milliseconds)>& pause)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        typeKey(text[i]);
        pause(personsPause(i));
    }
}

} // namespace veln::test
