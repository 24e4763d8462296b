// Whether the notes of the running version are still due, and remembering that they were seen,
// in the user default "lastSeenReleaseNotesVersion". No instances; main thread.
#pragma once

namespace veln {

class WhatsNew final {
public:
    WhatsNew() = delete;

    // True until the notes window of the running version has closed once.
    static bool shouldShow();
    // Records the running version as seen, replacing any earlier one.
    static void markSeen();
};

} // namespace veln
