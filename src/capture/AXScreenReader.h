// Reads what an application's focused window shows: its visible text in reading order, within a
// time and size budget, and the window's title with the address of the first web page in it.
// Password fields, menus, toolbars and scroll bars are never read. Stateless; main thread (each
// call blocks it for the length of the walk).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace veln::AXScreenReader {

struct Page {
    std::string title;
    std::string url;
    bool operator==(const Page&) const = default;
};

// At most 1000 characters; nothing without a window or text.
std::optional<std::string> visibleText(std::int32_t pid);
// Nothing without a web page, or when the page is not found within the walk's time budget.
std::optional<Page> focusedPage(std::int32_t pid);
// The title of the application's focused window (a few calls, where the page takes a walk).
std::optional<std::string> focusedWindowTitle(std::int32_t pid);

} // namespace veln::AXScreenReader
