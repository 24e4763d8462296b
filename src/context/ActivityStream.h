// The activity feed: one human-readable line with an icon for each kept behaviour event, each
// finished prediction and each learned correction, shown live by the debug window and, with the
// developer diagnostics switch on, appended to "tarno_activity.log". Process-wide instance, main thread.
#pragma once

#include "base/Clock.h"
#include "base/Published.h"
#include "context/BehaviorEvent.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace veln {

class ActivityStream {
public:
    struct Entry {
        std::string id; // a new UUID per entry
        WallTime at;
        std::string icon;
        std::string line; // trimmed
    };

    static constexpr std::size_t cap = 300;
    // The log file is moved to "tarno_activity.log.1" (replacing an older one) once it reaches
    // this size, so a long debugging session cannot fill the disk.
    static constexpr std::uintmax_t maxFileBytes = 2 * 1024 * 1024;

    // Logs folder from Paths::logs(); mirrors to the file when TARNO_DEBUG_TAP was present.
    static ActivityStream& shared();
    static void resetShared();

    // Creates `logFolder` (0700) at once, whether or not the file is ever written.
    ActivityStream(std::filesystem::path logFolder, bool mirrorToFile);
    ActivityStream(const ActivityStream&) = delete;
    ActivityStream& operator=(const ActivityStream&) = delete;

    // Oldest first.
    Published<std::vector<Entry>> entries;

    // A kept behaviour event and its stored text.
    void noteEvent(BehaviorEvent::Kind kind, std::string_view text);
    // A finished prediction: the end of the text before the caret and the suggestion (empty when
    // nothing was shown).
    void notePrediction(std::string_view typed, std::string_view prediction);
    void noteCorrection(std::string_view wrong, std::string_view right);
    // Clears the feed and deletes the log file; the last page shown is still remembered.
    void wipe();

    const std::filesystem::path& fileURL() const { return m_fileURL; }
    const std::string& lastBrowser() const { return m_lastBrowser; }

private:
    void note(std::string_view icon, std::string_view line);
    void appendToFile(const std::string& bytes);

    std::filesystem::path m_fileURL;
    bool m_mirrorToFile = false;
    std::string m_lastBrowser;
};

} // namespace veln
