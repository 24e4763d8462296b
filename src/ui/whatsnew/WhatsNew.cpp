#include "ui/whatsnew/WhatsNew.h"

#include "platform/DefaultsStore.h"
#include "platform/Platform.h"
#include "ui/whatsnew/ReleaseNotes.h"

namespace veln {

namespace {
constexpr const char* kLastSeenReleaseNotes = "lastSeenReleaseNotesVersion";
}

bool WhatsNew::shouldShow()
{
    auto seen = Platform::current().defaults->get(kLastSeenReleaseNotes);
    // A value of another kind was not written by us: treat it as never seen.
    return !seen || !seen->is_string() || seen->get<std::string>() != ReleaseNotes::currentVersion();
}

void WhatsNew::markSeen()
{
    Platform::current().defaults->set(kLastSeenReleaseNotes, ReleaseNotes::currentVersion());
}

} // namespace veln
