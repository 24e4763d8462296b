#include "capture/TextInserter.h"

#include "base/DebugLog.h"
#include "platform/Accessibility.h"
#include "platform/Platform.h"
#include "platform/x11/AtspiAccessibility.h"
#include "platform/x11/X11EventSystem.h"
#include "platform/x11/X11Pasteboard.h"
#include "support/TestLoop.h"
#include "x11/HeadlessDesktop.h"

#include <gtest/gtest.h>

#include <chrono>

namespace veln::x11 {
namespace {

using test::HeadlessDesktop;
using namespace std::chrono_literals;

// The session's keyboard, except that it cannot make the key that carries typed text: the inserter
// then falls back to pasting.
class NoTypingEvents final : public EventSystem {
public:
    explicit NoTypingEvents(std::shared_ptr<EventSystem> real) : m_real(std::move(real)) {}
    std::shared_ptr<EventTap> createTap(TapLocation l, TapPlacement p, TapOptions o, std::uint64_t mask, TapCallback cb) override
    {
        return m_real->createTap(l, p, o, mask, std::move(cb));
    }
    std::optional<KeyEvent> createKeyboardEvent(EventSourceState source, std::int64_t keyCode, bool keyDown) override
    {
        if (keyCode == KeyCode::a)
            return std::nullopt;
        return m_real->createKeyboardEvent(source, keyCode, keyDown);
    }
    void post(TapLocation location, const KeyEvent& event) override { m_real->post(location, event); }
    bool listenAccessGranted() override { return true; }
    bool requestListenAccess() override { return true; }

private:
    std::shared_ptr<EventSystem> m_real;
};

std::string editorFingerprintOf(std::string_view bytes)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (const char c : bytes)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return "data " + std::to_string(bytes.size()) + " " + hex;
}

class TextInserterX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        session = HeadlessDesktop::shared();
        ASSERT_NE(session, nullptr) << HeadlessDesktop::failure();
        ax = AtspiAccessibility::connect();
        ASSERT_TRUE(ax);
        events = X11EventSystem::open();
        ASSERT_TRUE(events);
        pasteboard = X11Pasteboard::open();
        ASSERT_TRUE(pasteboard);
        auto platform = std::make_shared<Platform>();
        platform->accessibility = ax;
        platform->events = events;
        platform->pasteboard = pasteboard;
        scoped.emplace(platform);
        DebugLog::shared().clear();
    }

    void TearDown() override
    {
        scoped.reset();
        DebugLog::resetShared();
    }

    // Focuses a widget of the editor with `text` and the caret at code point `caret`; its element.
    AXElement prepare(const std::string& widget, const std::string& text, int caret)
    {
        EXPECT_EQ(session->editor("focus " + widget), "ok");
        EXPECT_EQ(session->editor("set " + text), "ok");
        EXPECT_EQ(session->editor("caret " + std::to_string(caret)), "ok");
        return ax->copyAttribute(ax->systemWide(), "AXFocusedUIElement").value.asElement();
    }

    // The element's value read through the accessibility bus once it is `expected`.
    std::optional<std::string> valueBecomes(const AXElement& element, const std::string& expected)
    {
        std::optional<std::string> value;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        do {
            value = ax->copyAttribute(element, "AXValue").value.asString();
        } while (value != expected && std::chrono::steady_clock::now() < deadline);
        return value;
    }

    bool logged(std::string_view line)
    {
        loop.loop.runPending();
        for (const auto& l : DebugLog::shared().lines()) {
            if (l.find(line) != std::string::npos)
                return true;
        }
        return false;
    }

    test::TestLoop loop;
    HeadlessDesktop* session = nullptr;
    std::shared_ptr<AtspiAccessibility> ax;
    std::shared_ptr<X11EventSystem> events;
    std::shared_ptr<X11Pasteboard> pasteboard;
    std::optional<ScopedPlatform> scoped;
};

TEST_F(TextInserterX11Test, TheAccessibilityWriteInsertsAtTheCaretOfTheTextViewAndTheEntry)
{
    // An emoji before the caret: the caret after the insertion counts UTF-16 units.
    const std::string before = "ab\U0001F600cd";
    for (const char* widget : {"text", "search"}) {
        SCOPED_TRACE(widget);
        DebugLog::shared().clear();
        const AXElement field = prepare(widget, before, 3);
        ASSERT_TRUE(field);
        TextInserter::insert("X\U0001F600", field, TextInserter::Target::native);
        EXPECT_EQ(valueBecomes(field, "ab\U0001F600X\U0001F600cd"), "ab\U0001F600X\U0001F600cd");
        EXPECT_EQ(ax->copyAttribute(field, "AXSelectedTextRange").value.asRange(), (AXRange{7, 0}));
        EXPECT_TRUE(logged("insert: AX setSelectedText OK"));
    }
}

TEST_F(TextInserterX11Test, TheAccessibilityWriteReplacesTheSelection)
{
    const AXElement field = prepare("text", "one two three", 0);
    ASSERT_EQ(ax->setAttribute(field, "AXSelectedTextRange", AXValue(AXRange{4, 3})), AXError::success);
    TextInserter::insert("2", field, TextInserter::Target::native);
    EXPECT_EQ(valueBecomes(field, "one 2 three"), "one 2 three");
    EXPECT_EQ(ax->copyAttribute(field, "AXSelectedTextRange").value.asRange(), (AXRange{5, 0}));
}

TEST_F(TextInserterX11Test, WebTargetsGetTypedKeystrokes)
{
    const AXElement field = prepare("text", "Thanks for the ", 15);
    ASSERT_TRUE(field);
    TextInserter::insert("quick \u00fcber \U0001F680", field, TextInserter::Target::web);
    EXPECT_EQ(valueBecomes(field, "Thanks for the quick \u00fcber \U0001F680"), "Thanks for the quick \u00fcber \U0001F680");
    EXPECT_TRUE(logged("insert: synthetic keystrokes (web)"));
}

TEST_F(TextInserterX11Test, APastePutsTheUsersClipboardBackAfterwards)
{
    ASSERT_EQ(session->editor("copy the user's own clipboard"), "ok");
    const AXElement field = prepare("text", "see you ", 8);
    ASSERT_TRUE(field);
    auto noTyping = std::make_shared<NoTypingEvents>(events);
    auto platform = std::make_shared<Platform>(Platform::current());
    platform->events = noTyping;
    ScopedPlatform pasting(platform);

    TextInserter::insert("tomorrow", field, TextInserter::Target::web);
    EXPECT_TRUE(logged("insert: pasteboard fallback"));
    EXPECT_EQ(valueBecomes(field, "see you tomorrow"), "see you tomorrow");
    const auto typesDuringPaste = pasteboard->types();
    EXPECT_NE(std::find(typesDuringPaste.begin(), typesDuringPaste.end(), TextInserter::autoGeneratedType),
              typesDuringPaste.end());

    loop.loop.advance(200ms);
    EXPECT_EQ(pasteboard->string(PasteboardType::string), "the user's own clipboard");
    EXPECT_EQ(session->editor("clipboard UTF8_STRING"), editorFingerprintOf("the user's own clipboard"));
}

} // namespace
} // namespace veln::x11
