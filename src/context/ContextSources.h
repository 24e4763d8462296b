// The registry of context sources: one registration per kind of behaviour event saying how it is
// named in "events.jsonl", whether it stays in memory only, how the brief weighs, ages, prices and
// renders it, how the activity feed shows it and which switches of the control panel remove it;
// and one registration per switch: its setting and the reader that gathers while it is on.
// Adding a source is its reader, one enumerator and one registration (with a switch: one more
// enumerator and registration, its setting and its row in the context pane). Constant data; any
// thread.
#pragma once

#include "base/Published.h"
#include "context/BehaviorEvent.h"
#include "context/WritingIntent.h"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace veln {

class ContextReader;
class SettingsStore;
struct ContextReaderServices;

// The switches of the control panel that turn context sources on and off, in the order the
// gathering asks their readers: the activity's page line before the screen's capture, which may
// clear it.
enum class ContextSwitch { activity, clipboard, screen };

namespace ContextSources {

// How the activity feed shows an event of the kind.
enum class Feed {
    line,    // one line with the kind's icon
    newPage, // a line only when the page differs from the last one shown
    hidden,  // never shown
};

struct Source {
    BehaviorEvent::Kind kind{};
    // The stored name in "events.jsonl" and the capture log: files already written hold it.
    std::string_view name{};
    // Kept in memory only, never written to the file.
    bool memoryOnly = false;

    // The brief: how much an event is worth, how many seconds it stays eligible (negative: it
    // never ages out) and how many characters of its text are quoted and paid for (0: all).
    double weight = 1.0;
    double window = -1;
    std::size_t quotedChars = 0;
    // What the user is looking at: only the newest event of each surface stays (the key tells
    // two surfaces of the kind apart), and an earlier one is rendered and weighed as past.
    // Null for kinds that are not surfaces.
    std::string (*surfaceKey)(const BehaviorEvent& event) = nullptr;
    // Counted against the screens the brief may hold rather than one of the kind.
    bool countsAsScreen = false;
    // Dropped from the brief when it only repeats what is typed or on screen.
    bool dropsEcho = false;
    // How strongly it supports writing of each intent, in WritingIntent order.
    std::array<SourcePolicy, allWritingIntents.size()> policies{};
    // One sentence of the brief; `isCurrent` is false for a surface that is no longer the newest.
    std::string (*render)(std::string_view text, bool isCurrent) = nullptr;

    // The activity feed: its icon, and the line for a stored text (null: the text itself).
    Feed feed = Feed::line;
    std::string_view icon{};
    std::string (*feedLine)(std::string_view text) = nullptr;
    // Coming from another surface: the next page is shown as a first look, not a switch.
    bool leavesPage = false;

    // Switching either of these off removes the kind's events (none: nothing switches it off).
    std::array<std::optional<ContextSwitch>, 2> switchedOffBy{};
    // Shown as the recent context, so its "Clear" removes them too.
    bool recentContext = false;
};

// A switch of the control panel, the setting it stores and its source's reader.
struct Switch {
    ContextSwitch id;
    std::string_view name{};
    Published<bool>& (*setting)(SettingsStore& settings);
    std::unique_ptr<ContextReader> (*makeReader)(const ContextReaderServices& services);
};

// Every registration, in the order of BehaviorEvent::allKinds.
std::span<const Source> all();
const Source& of(BehaviorEvent::Kind kind);
// The kind stored under exactly this name (case-sensitive).
std::optional<BehaviorEvent::Kind> kindNamed(std::string_view name);

std::span<const Switch> switches();
const Switch& of(ContextSwitch which);
// The kinds whose events go when the switch goes off.
std::span<const BehaviorEvent::Kind> removedBy(ContextSwitch which);
// The kinds the recent context's "Clear" removes.
std::span<const BehaviorEvent::Kind> clearedKinds();

} // namespace ContextSources

std::string_view toString(ContextSwitch which);

} // namespace veln
