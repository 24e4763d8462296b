#include "context/ContextSources.h"

#include "base/Text.h"
#include "context/ActivitySource.h"
#include "context/ClipboardSource.h"
#include "context/DocumentContextService.h"
#include "context/ScreenSource.h"
#include "state/SettingsStore.h"

#include <algorithm>
#include <vector>

namespace veln::ContextSources {

namespace {

using Kind = BehaviorEvent::Kind;

constexpr SourcePolicy S = SourcePolicy::supporting;
constexpr SourcePolicy P = SourcePolicy::primary;
constexpr SourcePolicy N = SourcePolicy::neutral;
constexpr SourcePolicy U = SourcePolicy::unrelated;

constexpr std::string_view kPageLead = "Looking at";
constexpr std::size_t kClipboardQuotedChars = 160;
constexpr std::size_t kClipboardFeedChars = 60;

std::string sentenceForm(std::string_view text)
{
    return text.ends_with('.') ? std::string(text) : std::string(text) + ".";
}

std::string renderSentence(std::string_view text, bool /*isCurrent*/)
{
    return sentenceForm(text);
}

std::string renderPage(std::string_view text, bool isCurrent)
{
    if (isCurrent)
        return text.starts_with(kPageLead) ? sentenceForm(text) : "Looking at " + std::string(text) + ".";
    // A text of just "Looking at" leaves nothing rather than a cut past its end.
    return "Was just looking at "
           + (text.starts_with(kPageLead) ? text::dropFirstGraphemes(text, kPageLead.size() + 1) : std::string(text))
           + ".";
}

std::string renderCopy(std::string_view text, bool /*isCurrent*/)
{
    return "Clipboard: \"" + text::graphemePrefix(text, kClipboardQuotedChars) + "\".";
}

std::string renderSearch(std::string_view text, bool /*isCurrent*/)
{
    return "Searched: " + std::string(text) + ".";
}

std::string renderProfile(std::string_view text, bool /*isCurrent*/)
{
    return text.starts_with("About the user") ? sentenceForm(text) : "About the user: " + std::string(text);
}

// Pages of one site are one surface: the part after the title's dash, at most 60 characters.
std::string pageKey(const BehaviorEvent& event)
{
    static const std::string marker = "\u2014 ";
    auto at = event.text.find(marker);
    if (at == std::string::npos)
        return event.text;
    return text::graphemePrefix(std::string_view(event.text).substr(at + marker.size()), 60);
}

// Each application's screen is its own surface.
std::string sourceKey(const BehaviorEvent& event)
{
    return event.source;
}

// Application switches form one surface.
std::string sameKey(const BehaviorEvent&)
{
    return {};
}

std::string feedCopy(std::string_view text)
{
    return "Copied \"" + text::graphemePrefix(text, kClipboardFeedChars) + "\"";
}

std::string feedSearch(std::string_view text)
{
    return "Searched " + std::string(text);
}

constexpr std::array kSources{
    Source{.kind = Kind::appFocus,
           .name = "appFocus",
           .weight = 0.6,
           .window = 120,
           .surfaceKey = sameKey,
           .policies = {N, N, N, N, N, N, N, N, N, N},
           .render = renderSentence,
           .icon = "\U0001FA9F",
           .leavesPage = true,
           .switchedOffBy = {ContextSwitch::activity}},
    Source{.kind = Kind::browserView,
           .name = "browserView",
           .weight = 1.1,
           .window = 360,
           .surfaceKey = pageKey,
           .countsAsScreen = true,
           .policies = {U, N, U, S, N, N, N, U, S, N},
           .render = renderPage,
           .feed = Feed::newPage,
           .icon = "\U0001F310",
           .switchedOffBy = {ContextSwitch::activity},
           .recentContext = true},
    Source{.kind = Kind::clipboard,
           .name = "clipboard",
           .memoryOnly = true,
           .weight = 1.4,
           .window = 150,
           .quotedChars = kClipboardQuotedChars,
           .dropsEcho = true,
           .policies = {U, N, U, N, P, N, N, N, S, N},
           .render = renderCopy,
           .icon = "\U0001F4CB",
           .feedLine = feedCopy,
           .switchedOffBy = {ContextSwitch::clipboard},
           .recentContext = true},
    Source{.kind = Kind::screen,
           .name = "screen",
           .memoryOnly = true,
           .weight = 0.9,
           .window = 90,
           .surfaceKey = sourceKey,
           .countsAsScreen = true,
           .policies = {U, S, U, S, N, N, N, U, S, N},
           .render = renderSentence,
           .icon = "\U0001F5A5",
           .switchedOffBy = {ContextSwitch::screen},
           .recentContext = true},
    Source{.kind = Kind::recipient,
           .name = "recipient",
           .weight = 1.2,
           .window = 600,
           .policies = {U, S, U, N, N, U, U, U, N, N},
           .render = renderSentence,
           .icon = "\U0001F4AC"},
    // Read with the screen (the selection) and with the activity (the open document), which an
    // event does not tell apart: both switches take it.
    Source{.kind = Kind::docContext,
           .name = "docContext",
           .memoryOnly = true,
           .weight = 1.0,
           .window = 90,
           .dropsEcho = true,
           .policies = {U, N, S, N, U, U, N, P, N, N},
           .render = renderSentence,
           .icon = "\u270D\uFE0F",
           .switchedOffBy = {ContextSwitch::screen, ContextSwitch::activity},
           .recentContext = true},
    Source{.kind = Kind::search,
           .name = "search",
           .weight = 1.3,
           .window = 300,
           .policies = {U, U, U, N, U, P, U, U, N, N},
           .render = renderSearch,
           .icon = "\U0001F50E",
           .feedLine = feedSearch},
    // An intent quotes a copy and is noticed from an application switch: both switches take it.
    Source{.kind = Kind::intent,
           .name = "intent",
           .memoryOnly = true,
           .weight = 1.6,
           .window = 150,
           .dropsEcho = true,
           .policies = {U, N, U, N, P, N, N, N, S, N},
           .render = renderSentence,
           .icon = "\U0001F3AF",
           .switchedOffBy = {ContextSwitch::clipboard, ContextSwitch::activity},
           .recentContext = true},
    // Made by the composer from the user's self-description at each request, never stored.
    Source{.kind = Kind::profile,
           .name = "profile",
           .weight = 1.0,
           .window = -1,
           .policies = {S, N, U, U, P, U, U, U, P, N},
           .render = renderProfile,
           .feed = Feed::hidden},
};

// A kind is its registration's index.
constexpr bool registeredInKindOrder()
{
    if (kSources.size() != BehaviorEvent::allKinds.size())
        return false;
    for (std::size_t i = 0; i < kSources.size(); ++i) {
        if (kSources[i].kind != BehaviorEvent::allKinds[i] || static_cast<std::size_t>(kSources[i].kind) != i
            || kSources[i].name.empty() || kSources[i].render == nullptr)
            return false;
    }
    return true;
}
static_assert(registeredInKindOrder(), "one registration per event kind, in the order of the enumeration");

constexpr std::array kSwitches{
    Switch{ContextSwitch::activity, "activity",
           [](SettingsStore& s) -> Published<bool>& { return s.useActivityContext; },
           [](const ContextReaderServices& services) -> std::unique_ptr<ContextReader> {
               return std::make_unique<ActivitySource>(services, DocumentContextService::shared());
           }},
    Switch{ContextSwitch::clipboard, "clipboard",
           [](SettingsStore& s) -> Published<bool>& { return s.useClipboardContext; },
           [](const ContextReaderServices& services) -> std::unique_ptr<ContextReader> {
               return std::make_unique<ClipboardSource>(services);
           }},
    Switch{ContextSwitch::screen, "screen",
           [](SettingsStore& s) -> Published<bool>& { return s.useScreenContext; },
           [](const ContextReaderServices& services) -> std::unique_ptr<ContextReader> {
               return std::make_unique<ScreenSource>(services);
           }},
};

constexpr bool switchesInOrder()
{
    for (std::size_t i = 0; i < kSwitches.size(); ++i) {
        if (static_cast<std::size_t>(kSwitches[i].id) != i || kSwitches[i].makeReader == nullptr)
            return false;
    }
    return true;
}
static_assert(switchesInOrder(), "one switch per ContextSwitch, in the order of the enumeration");

template <typename Wanted>
std::vector<Kind> kindsWhere(Wanted wanted)
{
    std::vector<Kind> out;
    for (const Source& source : kSources) {
        if (wanted(source))
            out.push_back(source.kind);
    }
    return out;
}

} // namespace

std::span<const Source> all()
{
    return kSources;
}

const Source& of(Kind kind)
{
    return kSources[static_cast<std::size_t>(kind)];
}

std::optional<Kind> kindNamed(std::string_view name)
{
    for (const Source& source : kSources) {
        if (source.name == name)
            return source.kind;
    }
    return std::nullopt;
}

std::span<const Switch> switches()
{
    return kSwitches;
}

const Switch& of(ContextSwitch which)
{
    return kSwitches[static_cast<std::size_t>(which)];
}

std::span<const Kind> removedBy(ContextSwitch which)
{
    static const std::array<std::vector<Kind>, kSwitches.size()> lists = [] {
        std::array<std::vector<Kind>, kSwitches.size()> out;
        for (const Switch& entry : kSwitches) {
            out[static_cast<std::size_t>(entry.id)] = kindsWhere([&](const Source& source) {
                return std::find(source.switchedOffBy.begin(), source.switchedOffBy.end(), entry.id)
                       != source.switchedOffBy.end();
            });
        }
        return out;
    }();
    return lists[static_cast<std::size_t>(which)];
}

std::span<const Kind> clearedKinds()
{
    static const std::vector<Kind> list = kindsWhere([](const Source& source) { return source.recentContext; });
    return list;
}

} // namespace veln::ContextSources

namespace veln {

std::string_view toString(ContextSwitch which)
{
    return ContextSources::of(which).name;
}

} // namespace veln
