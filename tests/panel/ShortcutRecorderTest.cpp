#include "PanelFixture.h"

#include "platform/DefaultsStore.h"
#include "platform/SystemInfo.h"
#include "platform/sim/SimApplication.h"
#include "platform/sim/SimulatedSystemInfo.h"
#include "ui/panel/RecorderButton.h"

#include <nlohmann/json.hpp>

namespace veln::ui {
namespace {

using test::PanelFixture;

constexpr std::uint64_t kCaps = 0x10000;
constexpr std::uint64_t kShift = RecorderButton::shiftFlag;
constexpr std::uint64_t kControl = RecorderButton::controlFlag;
constexpr std::uint64_t kOption = RecorderButton::optionFlag;
constexpr std::uint64_t kCommand = RecorderButton::commandFlag;
constexpr std::uint64_t kNumericPad = 0x200000;
constexpr std::uint64_t kFunction = 0x800000;
constexpr std::int64_t kEsc = 53;
constexpr std::int64_t kA = 0;
constexpr std::int64_t kK = 40;
constexpr std::int64_t kRight = 124;

// The recorder as the Apps & General pane hosts it, bound to the two stored settings.
struct ShortcutRecorderTest : PanelFixture {
    std::unique_ptr<ViewDriver> w;

    void openGeneral()
    {
        w = open();
        at(*w, "panes/vstack#0/general").click();
        settle(*w);
    }
    ViewDriver::Handle recorder() { return at(*w, "shortcut/recorder/ShortcutRecorder"); }
    std::string title() { return recorder().text(); }
    bool recording() { return recorder().prop("recording") == "true"; }
    int beeps() { return std::static_pointer_cast<sim::SimApplication>(platform->application)->beepCount(); }
    std::optional<nlohmann::json> stored(const std::string& key) { return platform->defaults->get(key); }
};

struct Step {
    enum Kind { clicked, keyDown, modifiers, changedElsewhere } kind;
    std::int64_t code = 0;
    std::uint64_t bits = 0;
};
Step click() { return {Step::clicked}; }
Step key(std::int64_t code, std::uint64_t flags = 0) { return {Step::keyDown, code, flags}; }
Step held(std::uint64_t flags) { return {Step::modifiers, 0, flags}; }
// The settings change outside the recorder (another window, a restored backup): code, mask.
Step elsewhere(std::int64_t code, std::uint64_t mask) { return {Step::changedElsewhere, code, mask}; }

TEST_F(ShortcutRecorderTest, TheStateTable)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* title;
        bool recording;
        std::int64_t keyCode;
        std::int64_t modifiers;
        int beeps;
    };
    const Case cases[] = {
        {"fresh, bound to the defaults", {}, "⎋", false, kEsc, 0, 0},
        {"a click starts recording", {click()}, "Press keys…", true, kEsc, 0, 0},
        {"Esc alone cancels", {click(), key(kEsc)}, "⎋", false, kEsc, 0, 0},
        {"Esc with Caps Lock is a key without modifiers", {click(), key(kEsc, kCaps)}, "Add ⌘/⌥/⌃/⇧…", true, kEsc, 0, 1},
        {"Esc with Control is recorded", {click(), key(kEsc, kControl)}, "⌃⎋", false, kEsc, 0x40000, 0},
        {"a letter alone beeps and keeps recording", {click(), key(kA)}, "Add ⌘/⌥/⌃/⇧…", true, kEsc, 0, 1},
        {"…and the next key with a modifier is recorded", {click(), key(kA), key(kK, kCommand)}, "⌘K", false, kK, 0x100000, 1},
        {"held modifiers show as they are pressed", {click(), held(kControl), held(kControl | kShift)}, "⌃⇧…", true, kEsc, 0, 0},
        {"Control-Shift-K", {click(), held(kControl | kShift), key(kK, kControl | kShift)}, "⌃⇧K", false, kK, 0x60000, 0},
        {"Shift alone counts as a modifier", {click(), key(kA, kShift)}, "⇧A", false, kA, 0x20000, 0},
        {"all four in their fixed order", {click(), key(kA, kCommand | kShift | kOption | kControl)}, "⌃⌥⇧⌘A", false, kA, 0x1E0000, 0},
        {"a key without a name", {click(), key(105, kOption)}, "⌥key 105", false, 105, 0x80000, 0},
        {"releasing every modifier leaves the ellipsis", {click(), held(kOption), held(0)}, "…", true, kEsc, 0, 0},
        {"Caps Lock held is not a modifier", {click(), held(kCaps)}, "…", true, kEsc, 0, 0},
        {"an arrow's keypad and function bits are no modifiers", {click(), key(kRight, kNumericPad | kFunction)}, "Add ⌘/⌥/⌃/⇧…", true, kEsc, 0, 1},
        {"…nor are they recorded with one", {click(), key(kRight, kNumericPad | kFunction | kCommand)}, "⌘→", false, kRight, 0x100000, 0},
        {"Esc after a change restores the changed title", {click(), key(kK, kCommand), click(), key(kEsc)}, "⌘K", false, kK, 0x100000, 0},
        {"the default cannot be recorded again", {click(), key(kK, kCommand), click(), key(kEsc, 0), click(), key(kEsc, kCaps)}, "Add ⌘/⌥/⌃/⇧…", true, kK, 0x100000, 1},
        {"a second click starts afresh", {click(), held(kShift), click()}, "Press keys…", true, kEsc, 0, 0},
        {"keys and modifier changes while idle are ignored", {key(kK, kCommand), held(kShift)}, "⎋", false, kEsc, 0, 0},
        {"a change elsewhere while recording keeps the title", {click(), elsewhere(kA, kOption)}, "Press keys…", true, kA, 0x80000, 0},
        {"…and shows once recording ends", {click(), elsewhere(kA, kOption), key(kEsc)}, "⌥A", false, kA, 0x80000, 0},
        {"a change elsewhere while idle shows at once", {elsewhere(49, kControl | kOption)}, "⌃⌥Space", false, 49, 0x0C0000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings().forcePredictKeyCode = 53;
        settings().forcePredictModifiers = 0;
        const int beepsBefore = beeps();
        openGeneral();
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case Step::clicked: recorder().click(); break;
            case Step::keyDown: recorder().press(step.code, step.bits); break;
            case Step::modifiers: recorder().flags(step.bits); break;
            case Step::changedElsewhere:
                settings().forcePredictKeyCode = step.code;
                settings().forcePredictModifiers = static_cast<std::int64_t>(step.bits);
                break;
            }
            settle(*w);
        }
        EXPECT_EQ(title(), c.title);
        EXPECT_EQ(recording(), c.recording);
        EXPECT_EQ(settings().forcePredictKeyCode.get(), c.keyCode);
        EXPECT_EQ(settings().forcePredictModifiers.get(), c.modifiers);
        EXPECT_EQ(beeps() - beepsBefore, c.beeps);
        w.reset();
    }
}

TEST_F(ShortcutRecorderTest, ARecordedCombinationIsStoredAsTwoIntegersAssignedTogether)
{
    openGeneral();
    EXPECT_EQ(stored("forcePredictKeyCode"), std::nullopt) << "nothing is written before a recording";
    std::vector<std::pair<std::int64_t, std::int64_t>> seen;
    auto codes = settings().forcePredictKeyCode.subscribe([&](const std::int64_t& v) { seen.push_back({v, -1}); });
    auto masks = settings().forcePredictModifiers.subscribe([&](const std::int64_t& v) { seen.push_back({-1, v}); });

    recorder().click().press(kK, kControl | kShift);
    EXPECT_EQ(seen, (std::vector<std::pair<std::int64_t, std::int64_t>>{{kK, -1}, {-1, 0x60000}}))
        << "the key code first, then the mask, both within the key press";
    EXPECT_EQ(stored("forcePredictKeyCode"), nlohmann::json(40));
    EXPECT_EQ(stored("forcePredictModifiers"), nlohmann::json(0x60000));

    // A cancel writes nothing.
    seen.clear();
    settle(*w);
    recorder().click().press(kEsc);
    EXPECT_TRUE(seen.empty());
}

TEST_F(ShortcutRecorderTest, ANewWindowShowsTheStoredCombinationNotAnUnfinishedRecording)
{
    settings().forcePredictKeyCode = kRight;
    settings().forcePredictModifiers = static_cast<std::int64_t>(kCommand | kOption);
    openGeneral();
    EXPECT_EQ(title(), "⌥⌘→");
    recorder().click().flags(kShift);
    settle(*w);
    EXPECT_EQ(title(), "⇧…");
    w.reset();
    openGeneral();
    EXPECT_EQ(title(), "⌥⌘→");
    EXPECT_FALSE(recording());
}

TEST_F(ShortcutRecorderTest, TitlesOfCombinations)
{
    struct Case {
        std::int64_t keyCode;
        std::int64_t modifiers;
        const char* title;
    };
    const Case cases[] = {
        {53, 0, "⎋"},
        {49, 0x0C0000, "⌃⌥Space"},
        {76, 0x100000, "⌘⌅"},
        {117, 0x20000, "⇧⌦"},
        {119, 0x40000, "⌃↘"},
        {122, 0x80000, "⌥F1"},
        {111, 0x80000, "⌥F12"},
        {50, 0x40000, "⌃`"},
        {42, 0x40000, "⌃\\"},
        {39, 0x40000, "⌃'"},
        {44, 0x40000, "⌃/"},
        {29, 0x100000, "⌘0"},
        {25, 0x100000, "⌘9"},
        {6, 0x100000, "⌘Z"},
        {105, 0, "key 105"},
        {-1, 0, "key -1"},
        // Bits beyond the four modifiers show nothing of their own.
        {0, 0x800000 | 0x20000, "⇧A"},
        // Never written by the recorder: a negative mask shows the key alone.
        {0, -0x40000, "A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecorderButton::title(c.keyCode, c.modifiers), c.title) << c.keyCode << " " << c.modifiers;
}

// Where shortcuts are written with key names (Linux): the modifiers by name in the same order, joined
// by "+", Super where Command stands, and the keys with symbols of their own by name.
TEST_F(ShortcutRecorderTest, TitlesWhereKeysAreWrittenWithNames)
{
    auto info = std::make_shared<sim::SimulatedSystemInfo>();
    auto figures = info->figures();
    figures.keyNotation = SystemInfo::KeyNotation::names;
    info->setFigures(figures);
    platform->systemInfo = info;
    struct Case {
        std::int64_t keyCode;
        std::int64_t modifiers;
        const char* title;
    };
    const Case cases[] = {
        {53, 0, "Esc"},
        {53, 0x40000, "Ctrl+Esc"},
        {40, 0x60000, "Ctrl+Shift+K"},
        {0, 0x1E0000, "Ctrl+Alt+Shift+Super+A"},
        {49, 0x80000, "Alt+Space"},
        {48, 0x100000, "Super+Tab"},
        {36, 0x40000, "Ctrl+Return"},
        {51, 0x40000, "Ctrl+Backspace"},
        {124, 0x40000, "Ctrl+→"},
        {122, 0x80000, "Alt+F1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecorderButton::title(c.keyCode, c.modifiers), c.title) << c.keyCode << " " << c.modifiers;

    openGeneral();
    EXPECT_EQ(title(), "Esc");
    recorder().click().flags(kControl);
    settle(*w);
    EXPECT_EQ(title(), "Ctrl+…");
    recorder().press(kA);
    settle(*w);
    EXPECT_EQ(title(), "Add a modifier…");
}

} // namespace
} // namespace veln::ui
