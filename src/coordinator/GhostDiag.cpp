#include "coordinator/GhostDiag.h"

#include "base/SharedInstance.h"
#include "base/KeepNewest.h"
#include "base/MainLoop.h"

#include <map>
#include <memory>

namespace veln {

namespace {
SharedInstance<GhostDiag> g_sharedGhostDiag;
} // namespace

GhostDiag& GhostDiag::shared()
{
    return g_sharedGhostDiag.get([] {
        return std::make_unique<GhostDiag>();
    });
}

void GhostDiag::resetShared()
{
    g_sharedGhostDiag.reset();
}

void GhostDiag::add(Entry entry)
{
    VELN_ASSERT_MAIN();
    m_entries.push_back(std::move(entry));
    keepNewest(m_entries, cap);
}

std::string GhostDiag::summary() const
{
    if (m_entries.empty())
        return "(no recent predictions captured)";
    struct PerApp {
        std::size_t painted = 0;
        std::size_t total = 0;
        const Entry* newest = nullptr;
    };
    // Byte order of the identifiers, the same for every locale.
    std::map<std::string, PerApp> apps;
    for (const auto& entry : m_entries) {
        PerApp& app = apps[entry.app];
        app.painted += entry.painted ? 1 : 0;
        ++app.total;
        app.newest = &entry;
    }
    std::string text;
    for (const auto& [id, app] : apps) {
        if (!text.empty())
            text += '\n';
        text += id + " \u2014 painted " + std::to_string(app.painted) + "/" + std::to_string(app.total) + " \u00b7 "
            + app.newest->role + " \u00b7 web:" + (app.newest->web ? "yes" : "no");
    }
    return text;
}

} // namespace veln
