// Where painting the ghost worked lately (the newest 60 placements, oldest first), summarised per
// application for issue reports. Holds no typed text; not observable; never saved.
// Process-wide instance GhostDiag::shared(); main thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace veln {

class GhostDiag {
public:
    struct Entry {
        // Bundle identifier.
        std::string app;
        // The field's accessibility role; "?" when it could not be read.
        std::string role = "?";
        bool painted = false;
        // The field was read through web text markers.
        bool web = false;

        bool operator==(const Entry&) const = default;
    };

    static constexpr std::size_t cap = 60;

    static GhostDiag& shared();
    // Tests: drops the instance so the next shared() builds a fresh one.
    static void resetShared();

    GhostDiag() = default;
    GhostDiag(const GhostDiag&) = delete;
    GhostDiag& operator=(const GhostDiag&) = delete;

    const std::vector<Entry>& entries() const { return m_entries; }

    // Appends and drops the oldest until at most `cap` remain.
    void add(Entry entry);

    // One line per application in ascending order of identifier: "<app> — painted <n>/<total> ·
    // <role> · web:yes|no", role and web flag of that application's newest entry; the lines
    // joined by line feeds. "(no recent predictions captured)" when there are no entries.
    std::string summary() const;

private:
    std::vector<Entry> m_entries;
};

} // namespace veln
