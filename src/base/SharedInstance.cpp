#include "base/SharedInstance.h"

#include <algorithm>
#include <vector>

namespace veln::SharedInstances {

namespace {
struct Entry {
    void* slot;
    std::function<void()> drop;
};

std::vector<Entry>& entries()
{
    static std::vector<Entry> list;
    return list;
}
} // namespace

void made(void* slot, std::function<void()> drop)
{
    entries().push_back({slot, std::move(drop)});
}

void dropped(void* slot)
{
    std::erase_if(entries(), [slot](const Entry& e) { return e.slot == slot; });
}

void resetAll()
{
    // A dying instance may make another one (its destructor logs, say); that one goes too.
    while (!entries().empty()) {
        Entry newest = std::move(entries().back());
        entries().pop_back();
        newest.drop();
    }
}

} // namespace veln::SharedInstances
