#include "platform/x11/AtspiAccessibility.h"

#include "support/TestLoop.h"
#include "x11/HeadlessDesktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace veln::x11 {
namespace {

using test::HeadlessDesktop;

const std::string grinning = "\xF0\x9F\x98\x80";

class AtspiAccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session = HeadlessDesktop::shared();
        ASSERT_NE(session, nullptr) << HeadlessDesktop::failure();
        ax = AtspiAccessibility::connect();
        ASSERT_TRUE(ax) << "the accessibility bus does not answer";
    }

    // Focuses one of the editor's widgets and gives it `text` with the caret at code point `caret`
    // (at the end when negative), through the editor itself.
    void prepare(const std::string& widget, const std::string& text, int caret = -1)
    {
        ASSERT_EQ(session->editor("focus " + widget), "ok");
        ASSERT_EQ(session->editor("set " + text), "ok");
        if (caret >= 0) {
            ASSERT_EQ(session->editor("caret " + std::to_string(caret)), "ok");
        }
    }

    AXElement focused() { return ax->copyAttribute(ax->systemWide(), "AXFocusedUIElement").value.asElement(); }
    std::optional<std::string> string(const AXElement& e, const char* attribute)
    {
        return ax->copyAttribute(e, attribute).value.asString();
    }
    std::optional<Rect> bounds(const AXElement& e, std::int64_t location, std::int64_t length)
    {
        return ax->copyParameterizedAttribute(e, "AXBoundsForRange", AXValue(AXRange{location, length})).value.asRect();
    }

    test::TestLoop loop;
    HeadlessDesktop* session = nullptr;
    std::shared_ptr<AtspiAccessibility> ax;
};

TEST_F(AtspiAccessibilityTest, TheFocusedElementReadsAsTheCaptureLayerExpects)
{
    struct Case {
        const char* widget;
        const char* role;
        std::optional<std::string> subrole;
        std::string value;
    };
    const Case cases[] = {
        {"text", "AXTextArea", std::nullopt, "hello world"},
        {"search", "AXTextField", "AXSearchField", "hello world"},
        // The password is never read: its length stands in for it.
        {"password", "AXTextField", "AXSecureTextField", "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.widget);
        prepare(c.widget, "hello world");
        AXElement e = focused();
        ASSERT_TRUE(e);
        EXPECT_EQ(string(e, "AXRole"), c.role);
        EXPECT_EQ(string(e, "AXSubrole"), c.subrole);
        EXPECT_EQ(string(e, "AXValue"), c.value);
        EXPECT_EQ(ax->copyAttribute(e, "AXFocused").value.asBool(), true);
        EXPECT_EQ(ax->pid(e), session->editorPid());
        AXElement window = ax->copyAttribute(e, "AXWindow").value.asElement();
        ASSERT_TRUE(window);
        EXPECT_EQ(string(window, "AXTitle"), "Test Editor");
        // The same element is the same reference, whichever way it was reached.
        EXPECT_EQ(focused(), e);
    }
    EXPECT_FALSE(string(focused(), "AXSelectedText")) << "a secure field's selection is never read";

    AXElement app = ax->application(session->editorPid());
    EXPECT_EQ(string(app, "AXRole"), "AXApplication");
    EXPECT_EQ(ax->copyAttribute(app, "AXFocusedUIElement").value.asElement(), focused());
    EXPECT_EQ(ax->copyAttribute(ax->systemWide(), "AXFocusedApplication").value.asElement(), app);
    EXPECT_EQ(ax->copyAttribute(ax->application(999999), "AXRole").error, AXError::invalidUIElement);
}

TEST_F(AtspiAccessibilityTest, TheFocusedElementFollowsFocusChangesAndForgetsAGoneElement)
{
    struct Step {
        const char* widget;
        const char* role;
        std::optional<std::string> subrole;
    };
    // Each answer comes right after the editor moved its focus, with no turn of the loop between:
    // an element remembered from an earlier answer would show here.
    const Step steps[] = {
        {"text", "AXTextArea", std::nullopt},          {"password", "AXTextField", "AXSecureTextField"},
        {"search", "AXTextField", "AXSearchField"},    {"text", "AXTextArea", std::nullopt},
        {"search", "AXTextField", "AXSearchField"},    {"password", "AXTextField", "AXSecureTextField"},
    };
    AXElement before;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.widget);
        ASSERT_EQ(session->editor(std::string("focus ") + step.widget), "ok");
        AXElement e = focused();
        ASSERT_TRUE(e);
        EXPECT_NE(e, before);
        EXPECT_EQ(string(e, "AXRole"), step.role);
        EXPECT_EQ(string(e, "AXSubrole"), step.subrole);
        EXPECT_EQ(ax->copyAttribute(e, "AXFocused").value.asBool(), true);
        EXPECT_EQ(ax->copyAttribute(ax->application(session->editorPid()), "AXFocusedUIElement").value.asElement(), e);
        before = e;
    }

    // The focused search entry goes away; the one that replaces it takes the focus only when asked.
    ASSERT_EQ(session->editor("focus search"), "ok");
    AXElement gone = focused();
    ASSERT_TRUE(gone);
    ASSERT_EQ(session->editor("renew-search"), "ok");
    EXPECT_NE(focused(), gone);
    ASSERT_EQ(session->editor("focus search"), "ok");
    AXElement renewed = focused();
    ASSERT_TRUE(renewed);
    EXPECT_NE(renewed, gone);
    EXPECT_EQ(string(renewed, "AXSubrole"), "AXSearchField");
}

TEST_F(AtspiAccessibilityTest, CaretAndSelectionCountUtf16Units)
{
    struct Case {
        const char* name;
        std::string text;
        int caret; // code points, as the editor counts
        AXRange expected;
    };
    const Case cases[] = {
        {"after an emoji at the end", "ab" + grinning, -1, {4, 0}},
        {"before the emoji", "ab" + grinning, 2, {2, 0}},
        {"after an emoji in the middle", grinning + "xy", 1, {2, 0}},
        {"two emoji before", grinning + grinning + "z", 2, {4, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prepare("text", c.text, c.caret);
        AXElement e = focused();
        EXPECT_EQ(ax->copyAttribute(e, "AXSelectedTextRange").value.asRange(), c.expected);
    }
    AXElement e = focused();
    EXPECT_EQ(ax->copyAttribute(e, "AXNumberOfCharacters").value.asInteger(), 5);
    EXPECT_EQ(ax->copyParameterizedAttribute(e, "AXStringForRange", AXValue(AXRange{2, 2})).value.asString(), grinning);

    // A selection written in UTF-16 units lands on the same characters in the editor.
    prepare("text", "ab" + grinning + "cd");
    e = focused();
    ASSERT_EQ(ax->setAttribute(e, "AXSelectedTextRange", AXValue(AXRange{2, 3})), AXError::success);
    EXPECT_EQ(ax->copyAttribute(e, "AXSelectedTextRange").value.asRange(), (AXRange{2, 3}));
    EXPECT_EQ(string(e, "AXSelectedText"), grinning + "c");
    ASSERT_EQ(ax->setAttribute(e, "AXSelectedText", AXValue("X")), AXError::success);
    EXPECT_EQ(session->editor("text"), "text abXd");
}

TEST_F(AtspiAccessibilityTest, OffsetsReadRightAfterTheTextCountInATextThatGrewMeanwhile)
{
    // The value and the caret read one after the other share one reading of the text, as do the
    // caret and the bounds at it: a text that grew in between (no turn of the loop) is read again.
    prepare("text", "ab");
    AXElement e = focused();
    ASSERT_EQ(string(e, "AXValue"), "ab");
    ASSERT_EQ(session->editor("set " + grinning + "abcd"), "ok");
    EXPECT_EQ(ax->copyAttribute(e, "AXSelectedTextRange").value.asRange(), (AXRange{6, 0}));

    ASSERT_EQ(session->editor("set " + grinning + "ab"), "ok");
    ASSERT_EQ(ax->copyAttribute(e, "AXSelectedTextRange").value.asRange(), (AXRange{4, 0}));
    ASSERT_EQ(session->editor("set " + grinning + "abcdefgh"), "ok");
    const auto atEnd = bounds(e, 10, 0);
    ASSERT_TRUE(atEnd) << "the bounds at the end of the longer text";
    EXPECT_EQ(atEnd->width(), 0);
    EXPECT_GT(atEnd->minX(), bounds(e, 0, 1).value_or(Rect()).maxX());
}

TEST_F(AtspiAccessibilityTest, CaretBoundsComeFromTheCharactersAroundIt)
{
    prepare("text", "hello" + grinning);
    AXElement e = focused();
    const auto field = Rect(*ax->copyAttribute(e, "AXPosition").value.asPoint(), *ax->copyAttribute(e, "AXSize").value.asSize());
    const auto h = bounds(e, 0, 1);
    const auto emoji = bounds(e, 5, 2);
    ASSERT_TRUE(h && emoji);
    EXPECT_GT(h->height(), 0);
    EXPECT_GT(emoji->minX(), h->maxX() - 1);
    EXPECT_TRUE(field.intersects(*h)) << "a character lies inside its field";

    // Half of a surrogate pair measures the whole emoji.
    EXPECT_EQ(bounds(e, 6, 1), emoji);
    EXPECT_EQ(bounds(e, 5, 1), emoji);
    // At the end of the text the caret stands at the trailing edge of the character before it.
    const auto atEnd = bounds(e, 7, 0);
    ASSERT_TRUE(atEnd);
    EXPECT_EQ(atEnd->minX(), emoji->maxX());
    EXPECT_EQ(atEnd->width(), 0);
    EXPECT_EQ(atEnd->height(), emoji->height());
    // Inside the text an empty range is the leading edge of the character after it.
    const auto atStart = bounds(e, 0, 0);
    ASSERT_TRUE(atStart);
    EXPECT_EQ(atStart->minX(), h->minX());
    EXPECT_EQ(ax->copyParameterizedAttribute(e, "AXBoundsForRange", AXValue(AXRange{8, 0})).error, AXError::illegalArgument);

    prepare("text", "");
    EXPECT_FALSE(bounds(focused(), 0, 0)) << "an empty text has no character to measure";
}

TEST_F(AtspiAccessibilityTest, AHungApplicationCostsOnlyTheMessagingTimeout)
{
    prepare("text", "frozen");
    AXElement e = focused();
    ASSERT_EQ(ax->setMessagingTimeout(e, 0.3), AXError::success);
    session->pauseEditor(true);
    const auto started = std::chrono::steady_clock::now();
    const AXResult r = ax->copyAttribute(e, "AXValue");
    const auto waited = std::chrono::steady_clock::now() - started;
    session->pauseEditor(false);
    EXPECT_EQ(r.error, AXError::cannotComplete);
    EXPECT_LT(waited, std::chrono::seconds(3)) << "the default time-out (6 s) was used instead of the element's";
    EXPECT_EQ(string(e, "AXValue"), "frozen") << "the application answers again once it runs";
}

TEST_F(AtspiAccessibilityTest, ObserversHearFocusValueAndCaretChangesOfTheirProcess)
{
    prepare("text", "start");
    std::vector<std::pair<std::string, std::string>> heard; // notification, role of its element
    auto observer = ax->createObserver(session->editorPid(), [&](const AXElement& element, const std::string& notification) {
        heard.emplace_back(notification, ax->copyAttribute(element, "AXRole").value.asString().value_or("?"));
    });
    ASSERT_TRUE(observer);
    EXPECT_FALSE(ax->createObserver(999999, [](const AXElement&, const std::string&) {}));
    AXElement app = ax->application(session->editorPid());
    for (const char* n : {"AXFocusedUIElementChanged", "AXValueChanged", "AXSelectedTextChanged"})
        ASSERT_EQ(observer->addNotification(app, n), AXError::success) << n;
    EXPECT_EQ(observer->addNotification(app, "AXValueChanged"), AXError::notificationAlreadyRegistered);
    // A call to the editor after registering: it has taken note of the new listener by then.
    ASSERT_TRUE(string(app, "AXRole"));

    auto hear = [&](const std::string& notification, const std::string& role) {
        return loop.loop.runUntil([&] {
            for (const auto& h : heard) {
                if (h.first == notification && h.second == role)
                    return true;
            }
            return false;
        }, std::chrono::milliseconds(5000));
    };
    ASSERT_EQ(session->editor("focus search"), "ok");
    EXPECT_TRUE(hear("AXFocusedUIElementChanged", "AXTextField"));
    ASSERT_EQ(session->editor("set typed"), "ok");
    EXPECT_TRUE(hear("AXValueChanged", "AXTextField"));
    ASSERT_EQ(session->editor("caret 2"), "ok");
    EXPECT_TRUE(hear("AXSelectedTextChanged", "AXTextField"));

    // Once removed, a notification is no longer delivered.
    ASSERT_EQ(observer->removeNotification(app, "AXValueChanged"), AXError::success);
    heard.clear();
    ASSERT_EQ(session->editor("set again"), "ok");
    ASSERT_EQ(session->editor("caret 1"), "ok");
    EXPECT_TRUE(hear("AXSelectedTextChanged", "AXTextField"));
    for (const auto& h : heard)
        EXPECT_NE(h.first, "AXValueChanged");
}

// An application busy when it is first observed (one just started on a busy machine) answers no
// call in time: its observer still hears its fields once it runs again, not only the application.
TEST_F(AtspiAccessibilityTest, AnApplicationBusyWhenObservedIsHeardOnceItRunsAgain)
{
    prepare("text", "start");
    std::vector<std::string> heard; // the role of each changed element
    auto observer = ax->createObserver(session->editorPid(), [&](const AXElement& element, const std::string& notification) {
        if (notification == "AXValueChanged")
            heard.push_back(ax->copyAttribute(element, "AXRole").value.asString().value_or("?"));
    });
    ASSERT_TRUE(observer);
    AXElement app = ax->application(session->editorPid());
    ASSERT_EQ(ax->setMessagingTimeout(app, 0.3), AXError::success);
    session->pauseEditor(true);
    const AXError registered = observer->addNotification(app, "AXValueChanged");
    session->pauseEditor(false);
    EXPECT_EQ(registered, AXError::success);
    // A call to the editor: it has taken note of the new listener by then.
    ASSERT_TRUE(string(app, "AXRole"));
    ASSERT_EQ(session->editor("set typed"), "ok");
    EXPECT_TRUE(loop.loop.runUntil([&] { return std::find(heard.begin(), heard.end(), "AXTextArea") != heard.end(); },
                                   std::chrono::milliseconds(5000)))
        << heard.size() << " changes heard";
}

TEST_F(AtspiAccessibilityTest, AnObserverKeepsTheElementItWasGivenAsATemporary)
{
    prepare("text", "start");
    std::vector<std::string> heard;
    auto observer = ax->createObserver(session->editorPid(), [&](const AXElement&, const std::string& notification) {
        heard.push_back(notification);
    });
    ASSERT_TRUE(observer);
    // Nobody but the observer holds the application's element afterwards.
    ASSERT_EQ(observer->addNotification(ax->application(session->editorPid()), "AXSelectedTextChanged"), AXError::success);
    ASSERT_TRUE(string(ax->application(session->editorPid()), "AXRole"));
    ASSERT_EQ(session->editor("caret 2"), "ok");
    EXPECT_TRUE(loop.loop.runUntil([&] { return !heard.empty(); }, std::chrono::milliseconds(5000)));
}

} // namespace
} // namespace veln::x11
