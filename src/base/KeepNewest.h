// The bounded in-memory stores keep their newest entries at the end of a list and drop the oldest
// first once they hold more than their capacity. Any thread; the caller owns the list.
#pragma once

#include <cstddef>
#include <vector>

namespace veln {

template <typename T>
void keepNewest(std::vector<T>& list, std::size_t cap)
{
    if (list.size() > cap)
        list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(cap));
}

} // namespace veln
