// The bounded in-memory stores keep their newest entries at the end of a list and drop the oldest
// first once they hold more than their capacity. keepNewest: any thread, the caller owns the list;
// appendKeepingNewest: on a published list, main thread.
#pragma once

#include "base/Published.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace veln {

template <typename T>
void keepNewest(std::vector<T>& list, std::size_t cap)
{
    if (list.size() > cap)
        list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(cap));
}

// Appends one entry; observers hear the new list once, already cut to `cap`.
template <typename T>
void appendKeepingNewest(Published<std::vector<T>>& list, T entry, std::size_t cap)
{
    list.update([&](std::vector<T>& entries) {
        entries.push_back(std::move(entry));
        keepNewest(entries, cap);
    });
}

} // namespace veln
