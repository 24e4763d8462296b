// What a context source's reader is handed and what the gathering asks of it. Each switch of the
// control panel has one reader, made by its registration (ContextSources::Switch::makeReader) with
// the stores it writes; the gathering asks every reader the same questions, in the order of the
// switches, so a new source plugs in without a case of its own anywhere else. Main thread.
#pragma once

#include "base/Clock.h"
#include "base/Completion.h"
#include "capture/Activity.h"
#include "capture/TypingContext.h"
#include "platform/AXValue.h"
#include "platform/Workspace.h"

#include <functional>
#include <optional>
#include <string>

namespace veln {

class BehaviorStore;
class ContextStore;
class MainLoop;
class SettingsStore;

// What the sources of one gathering share.
struct GatheringState {
    // The last copy the clipboard watcher saw: its text, the application it came from (as the
    // watcher names it) and when.
    struct Copy {
        std::string text;
        std::string app;
        WallTime at;
    };
    // Noted by the clipboard's source, quoted once by the activity's when the user switches away.
    std::optional<Copy> lastCopy;
    // Whether the recent-context store's screen line is the screen's summary (else a page line):
    // each of the two sources clears it only while it is its own.
    bool screenLineFromCapture = false;
};

// The services a reader works with, fetched once by the gathering.
struct ContextReaderServices {
    MainLoop& loop;
    SettingsStore& settings;
    ContextStore& store;
    BehaviorStore& behavior;
    GatheringState& state;
    // One phrase of what the screen's text shows the user doing, answered on main.
    std::function<void(std::string text, Completion<std::string>::Handler done)> summarize;
    // The focused field as last read.
    std::function<std::optional<TypingContext>()> latestContext;
    // Runs a tick of every source now (see ContextReader::tick).
    std::function<void(bool force)> tickNow;
};

// One tick of the screen context: its timer, an application activated, a new activity, a switch
// turned, or the user's "capture now" (forced). Not sent for this application itself (unless
// forced) nor for a sensitive one.
struct ContextTick {
    std::optional<RunningApplication> front;
    // The front application's bundle identifier, "" when there is none.
    std::string bundle;
    Activity activity;
    // Kept even when another application came to the front meanwhile.
    bool force = false;
};

class ContextReader {
public:
    virtual ~ContextReader() = default;

    // At launch, with the switch's stored value.
    virtual void start(bool /*on*/) {}
    // The switch moved; called before the settings hold the new value. Off: what the source
    // gathered leaves the recent-context store and the behaviour store at once.
    virtual void switched(bool on) = 0;
    // Another application came to the front, described as `activity`.
    virtual void activityChanged(const std::string& /*bundleID*/, const Activity& /*activity*/) {}
    // Each reading of the focused field.
    virtual void reading(const TypingContext& /*context*/, const AXElement& /*element*/) {}
    virtual void tick(const ContextTick& /*tick*/) {}
};

} // namespace veln
