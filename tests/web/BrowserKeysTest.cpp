#include "platform/KeyEvent.h"
#include "platform/web/BrowserKeys.h"

#include <gtest/gtest.h>

namespace veln::web {
namespace {

// The keys the event tap acts on must arrive with the codes and flags a hardware keyboard gives.
TEST(BrowserKeysTest, PhysicalKeysAndModifiersBecomeVirtualCodesAndFlags)
{
    struct Case {
        const char* code;
        BrowserKeys::Modifiers mods;
        std::optional<std::int64_t> keyCode;
        std::uint64_t flags;
    };
    const Case cases[] = {
        {"Tab", {}, KeyCode::tab, 0},
        {"Escape", {}, KeyCode::escape, 0},
        {"ArrowRight", {}, KeyCode::rightArrow, EventFlags::numericPad | EventFlags::secondaryFn},
        {"KeyA", {.shift = true}, KeyCode::a, EventFlags::shift},
        {"Space", {.control = true, .option = true}, KeyCode::space, EventFlags::control | EventFlags::option},
        {"KeyK", {.shift = true, .control = true}, 40, EventFlags::control | EventFlags::shift},
        {"Backspace", {.command = true}, KeyCode::deleteBackward, EventFlags::command},
        {"KeyV", {.capsLock = true}, KeyCode::v, EventFlags::alphaShift},
        {"F5", {}, 96, EventFlags::secondaryFn},
        {"Enter", {}, KeyCode::returnKey, 0},
        {"MediaPlayPause", {}, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const auto code = BrowserKeys::keyCode(c.code);
        EXPECT_EQ(code, c.keyCode);
        EXPECT_EQ(BrowserKeys::flags(c.mods, code), c.flags);
    }
}

} // namespace
} // namespace veln::web
