// Focus tracking against the simulated desktop: what one reading delivers for native, secure and
// web fields, when readings happen (focus moves, activation, the browser re-read) and the two
// diagnostic lines.
#include "capture/FocusMonitor.h"

#include "capture/CaptureFixture.h"
#include "platform/sim/SimText.h"

namespace veln {
namespace {

struct Delivery {
    TypingContext context;
    AXElement element;
};

class FocusMonitorTest : public test::CaptureFixture {
protected:
    FocusMonitorTest()
    {
        bringToFront(pid, field);
        loop.loop.runPending();
        // The coordinator passes the browser table; here one browser is enough.
        monitor = FocusMonitor::create([](std::string_view bundleID) { return bundleID == "com.google.Chrome"; });
        monitor->onContext = [this](const TypingContext& c, const AXElement& e) { deliveries.push_back({c, e}); };
    }

    // A browser in front with a page whose caret sits after `left`.
    std::shared_ptr<sim::SimElement> openBrowserPage(const std::string& left, const std::string& right)
    {
        browserPid = desktop.launchApp("com.google.Chrome", "Google Chrome");
        auto w = desktop.addWindow(browserPid, "Inbox", Rect(0, 25, 1200, 800));
        auto page = desktop.addWebArea(w, Rect(0, 100, 1200, 700), "https://mail.example.com", left + right);
        desktop.select(page, AXRange{static_cast<std::int64_t>(sim::SimText::fromUtf8(left).size()), 0});
        desktop.activateApp(browserPid);
        desktop.focus(page);
        return page;
    }

    int countLogged(const std::string& prefix)
    {
        int n = 0;
        for (const auto& m : logMessages())
            n += m.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    std::shared_ptr<FocusMonitor> monitor;
    std::vector<Delivery> deliveries;
    std::int32_t browserPid = 0;
};

TEST_F(FocusMonitorTest, NativeReadingCutsAroundTheCaret)
{
    struct Case {
        const char* name;
        std::string value;
        std::int64_t caret;
        std::string left;
        std::int64_t offset;
        std::string right;
        // The value as the application answers it, bytes and all, instead of the field's text.
        bool raw = false;
    };
    const std::string twoHundred = std::string(100, 'a') + std::string(100, 'b');
    const std::vector<Case> cases = {
        {"caret in the middle", "Hello world", 5, "Hello", 5, " world"},
        {"caret past the end is clamped", "Hello", 9, "Hello", 5, ""},
        {"negative caret is clamped to 0", "Hello", -3, "", 0, "Hello"},
        {"200 units, caret at 150: 50 units to the right", twoHundred, 150, std::string(100, 'a') + std::string(50, 'b'), 150, std::string(50, 'b')},
        {"200 units, caret at 100: 80 units to the right", twoHundred, 100, std::string(100, 'a'), 100, std::string(80, 'b')},
        {"emoji counts two units", "a😀b", 3, "a😀", 3, "b"},
        {"caret inside a surrogate pair gives U+FFFD", "a😀b", 2, "a\xEF\xBF\xBD", 2, "\xEF\xBF\xBD" "b"},
        {"empty field", "", 0, "", 0, ""},
        {"caret at the end after every width", "\u00e9\u8a08😀", 99, "\u00e9\u8a08😀", 4, ""},
        {"ill-formed bytes before the caret at the end are repaired", "ab\xff", 3, "ab\xEF\xBF\xBD", 3, "", true},
        {"ill-formed bytes around the caret", "a\xff" "b", 1, "a", 1, "\xEF\xBF\xBD" "b", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        deliveries.clear();
        desktop.setFieldText(field, c.value);
        if (c.raw)
            field->fixed["AXValue"] = AXValue(c.value);
        else
            field->fixed.erase("AXValue");
        field->fixed["AXSelectedTextRange"] = AXValue(AXRange{c.caret, 0});
        monitor->emitCurrent();
        ASSERT_EQ(deliveries.size(), 1u);
        const TypingContext expected{c.left, c.offset, "com.example.Notes", c.right, false};
        EXPECT_EQ(deliveries[0].context, expected);
        EXPECT_EQ(deliveries[0].element, field);
        EXPECT_FALSE(monitor->lastWebCaretRect());
    }
}

// Each case starts from its own application and field that deliver a reading, then breaks one
// thing: a case cannot pass because an earlier one broke something else.
TEST_F(FocusMonitorTest, NothingIsDeliveredWithoutFocusValueOrCaret)
{
    struct Case {
        const char* name;
        std::function<void(std::int32_t app, sim::SimElement& caseField)> breakIt;
    };
    const std::vector<Case> cases = {
        {"caret cannot be read",
         [](std::int32_t, sim::SimElement& f) { f.failures["AXSelectedTextRange"] = AXError::noValue; }},
        {"value is not a string", [](std::int32_t, sim::SimElement& f) { f.fixed["AXValue"] = AXValue(std::int64_t(4)); }},
        {"no frontmost application", [this](std::int32_t app, sim::SimElement&) { desktop.quitApp(app); }},
        // An embedded object (a rich editor's paragraph) left as its stand-in is not the text the
        // user sees, before the caret or after it.
        {"an object's stand-in before the caret",
         [](std::int32_t, sim::SimElement& f) {
             f.fixed["AXValue"] = AXValue(std::string("Dear Sam,\xEF\xBF\xBCSee you"));
             f.fixed["AXSelectedTextRange"] = AXValue(AXRange{17, 0});
         }},
        {"an object's stand-in after the caret",
         [](std::int32_t, sim::SimElement& f) {
             f.fixed["AXValue"] = AXValue(std::string("See you\xEF\xBF\xBC"));
             f.fixed["AXSelectedTextRange"] = AXValue(AXRange{7, 0});
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto app = desktop.launchApp("com.example.Case" + std::to_string(++n), "Case");
        const auto caseWindow = desktop.addWindow(app, "Untitled", Rect(100, 100, 600, 400));
        const auto caseField = desktop.addTextField(caseWindow, Rect(120, 140, 400, 24), "Hello");
        bringToFront(app, caseField);
        loop.loop.runPending();
        deliveries.clear();
        monitor->emitCurrent();
        ASSERT_EQ(deliveries.size(), 1u) << "the case's own field reads before it is broken";
        EXPECT_EQ(deliveries[0].element, caseField);

        deliveries.clear();
        c.breakIt(app, *caseField);
        monitor->emitCurrent();
        EXPECT_TRUE(deliveries.empty());
    }
}

TEST_F(FocusMonitorTest, SecureFieldsAreDeliveredEmptyWithoutReadingTheirValue)
{
    for (const char* which : {"role", "subrole"}) {
        SCOPED_TRACE(which);
        deliveries.clear();
        sim::FieldOptions options;
        if (std::string(which) == "role")
            options.role = "AXSecureTextField";
        else
            options.subrole = "AXSecureTextField";
        auto secure = desktop.addTextField(window, Rect(120, 200, 200, 24), "hunter2", options);
        secure->fixed["AXValue"] = AXValue("hunter2"); // an application that leaks it
        desktop.focus(secure);
        monitor->emitCurrent();
        ASSERT_EQ(deliveries.size(), 1u);
        EXPECT_EQ(deliveries[0].context, (TypingContext{"", 0, "com.example.Notes", "", false}));
    }
}

TEST_F(FocusMonitorTest, ReadingsFollowFocusAndActivation)
{
    monitor->start();
    EXPECT_EQ(deliveries.size(), 1u) << "attaching reads once";
    EXPECT_EQ(monitor->observedPID(), pid);

    auto second = desktop.addTextField(window, Rect(120, 200, 400, 24), "Second");
    desktop.focus(second);
    loop.loop.runPending();
    ASSERT_EQ(deliveries.size(), 2u) << "focus moved inside the observed app";
    EXPECT_EQ(deliveries[1].context.leftText, "Second");

    const auto other = desktop.launchApp("com.example.Mail", "Mail");
    auto otherWindow = desktop.addWindow(other, "New", Rect(0, 0, 500, 500));
    auto otherField = desktop.addTextField(otherWindow, Rect(10, 10, 300, 24), "Dear");
    desktop.focus(otherField);
    desktop.activateApp(other);
    loop.loop.runPending();
    ASSERT_EQ(deliveries.size(), 3u) << "activation attaches and reads once";
    EXPECT_EQ(deliveries[2].context.appBundleID, "com.example.Mail");
    EXPECT_EQ(monitor->observedPID(), other);
    EXPECT_EQ(platform->desktop->simAccessibility()->liveObservers(), 1) << "the old observer is gone";

    desktop.activateApp(other);
    loop.loop.runPending();
    EXPECT_EQ(deliveries.size(), 3u) << "re-activating the observed app reads nothing";

    desktop.focus(second);
    loop.loop.runPending();
    EXPECT_EQ(deliveries.size(), 3u) << "focus changes in apps behind are not observed";
}

TEST_F(FocusMonitorTest, OwnWindowsMoveTheObserverToo)
{
    monitor->start();
    ASSERT_TRUE(monitor->frontApp());
    EXPECT_EQ(monitor->frontApp()->pid, pid);
    const auto own = desktop.launchApp("app.tarno.Tarno", "Veln");
    desktop.addWindow(own, "Control Panel", Rect(0, 0, 500, 500));
    desktop.activateApp(own);
    loop.loop.runPending();
    EXPECT_EQ(monitor->observedPID(), own);
    EXPECT_EQ(monitor->frontApp()->pid, pid) << "the system's own windows are not a front app";
}

TEST_F(FocusMonitorTest, ObserverFailureLeavesOnDemandReadings)
{
    platform->desktop->simAccessibility()->failObserverCreation(true);
    monitor->start();
    EXPECT_TRUE(deliveries.empty());
    EXPECT_FALSE(monitor->observedPID());
    monitor->emitCurrent();
    EXPECT_EQ(deliveries.size(), 1u);
}

TEST_F(FocusMonitorTest, AnApplicationNotReadableAsItComesToTheFrontIsReadOnceItIs)
{
    monitor->start();
    const auto other = desktop.launchApp("com.example.Mail", "Mail");
    auto otherWindow = desktop.addWindow(other, "New", Rect(0, 0, 500, 500));
    auto otherField = desktop.addTextField(otherWindow, Rect(10, 10, 300, 24), "Dear");
    struct Case {
        const char* name;
        std::function<void()> breakIt;
        std::function<void()> mendIt;
    };
    auto& sim = *platform->desktop->simAccessibility();
    const std::vector<Case> cases = {
        // Its caret is not told yet (still taking the focus, or busy), and nothing says when it is.
        {"not readable", [&] { otherField->failures["AXSelectedTextRange"] = AXError::cannotComplete; },
         [&] { otherField->failures.erase("AXSelectedTextRange"); }},
        // Its accessibility cannot be reached yet: neither observed nor read.
        {"not observable", [&] { sim.failObserverCreation(true); }, [&] { sim.failObserverCreation(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bringToFront(pid, field);
        loop.loop.runPending();
        deliveries.clear();
        c.breakIt();
        bringToFront(other, otherField);
        loop.loop.runPending();
        EXPECT_TRUE(deliveries.empty());
        loop.loop.advance(Millis(100));
        c.mendIt();
        loop.loop.advance(Millis(700));
        ASSERT_EQ(deliveries.size(), 1u) << "read again without a notification once it answers";
        EXPECT_EQ(deliveries[0].context.leftText, "Dear");
        EXPECT_EQ(monitor->observedPID(), other);
        loop.loop.advance(FocusMonitor::settleBound);
        EXPECT_EQ(deliveries.size(), 1u) << "nothing more once read";
    }

    // One that never answers is asked a few times, and no more after the bound.
    bringToFront(pid, field);
    loop.loop.runPending();
    otherField->failures["AXSelectedTextRange"] = AXError::cannotComplete;
    deliveries.clear();
    bringToFront(other, otherField);
    const int before = sim.messagesSent();
    loop.loop.runPending();
    loop.loop.advance(FocusMonitor::settleBound);
    const int asked = sim.messagesSent();
    EXPECT_GT(asked, before);
    loop.loop.advance(FocusMonitor::settleBound);
    EXPECT_EQ(sim.messagesSent(), asked);
    EXPECT_TRUE(deliveries.empty());
}

TEST_F(FocusMonitorTest, AFocusThatMovedToAFieldNotReadableYetIsReadOnceItIs)
{
    monitor->start();
    deliveries.clear();
    auto second = desktop.addTextField(window, Rect(120, 200, 400, 24), "Second");
    second->failures["AXSelectedTextRange"] = AXError::cannotComplete;
    desktop.focus(second);
    loop.loop.runPending();
    EXPECT_TRUE(deliveries.empty());
    loop.loop.advance(Millis(60));
    second->failures.erase("AXSelectedTextRange");
    loop.loop.advance(Millis(500));
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].context.leftText, "Second");
}

TEST_F(FocusMonitorTest, BrowserGivesAReadingAtOnceAndOneMore400msLater)
{
    monitor->start();
    deliveries.clear();
    auto page = openBrowserPage("Dear Sam, ", "see you");
    loop.loop.runPending();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].context, (TypingContext{"Dear Sam, ", 10, "com.google.Chrome", "see you", true}));
    EXPECT_EQ(deliveries[0].element, page);
    ASSERT_TRUE(monitor->lastWebCaretRect());
    EXPECT_EQ(monitor->lastWebCaretRect()->width(), 0);
    EXPECT_EQ(countLogged("web AX asserted for pid " + std::to_string(browserPid)), 1)
        << "the reading's own switch within 1 s is skipped";
    EXPECT_TRUE(desktop.appElement(browserPid)->enhancedUserInterface);

    loop.loop.advance(Millis(399));
    EXPECT_EQ(deliveries.size(), 1u);
    loop.loop.advance(Millis(1));
    EXPECT_EQ(deliveries.size(), 2u) << "the re-read after the switch";
    loop.loop.advance(Millis(2000));
    EXPECT_EQ(deliveries.size(), 2u) << "the re-read schedules nothing more";

    desktop.setFieldText(field, "native");
    desktop.activateApp(pid);
    loop.loop.runPending();
    EXPECT_FALSE(monitor->lastWebCaretRect()) << "a native reading clears the web caret";
}

TEST_F(FocusMonitorTest, WebAreaWithoutTextBeforeTheCaret)
{
    auto page = openBrowserPage("", "rest of page");
    loop.loop.runPending();
    monitor->emitCurrent();
    EXPECT_TRUE(deliveries.empty()) << "no text before the caret and no string value";
    EXPECT_FALSE(monitor->lastWebCaretRect());

    page->fixed["AXValue"] = AXValue("");
    page->fixed["AXSelectedTextRange"] = AXValue(AXRange{0, 0});
    monitor->emitCurrent();
    ASSERT_EQ(deliveries.size(), 1u) << "falls through to the native reading";
    EXPECT_EQ(deliveries[0].context, (TypingContext{"", 0, "com.google.Chrome", "", false}));
}

TEST_F(FocusMonitorTest, FocusedDescendantOfAWebArea)
{
    auto page = openBrowserPage("Hi Ann", "");
    page->failures["AXSelectedTextMarkerRange"] = AXError::noValue;
    auto editor = desktop.addWebField(page, Rect(10, 200, 600, 100));
    editor->focused = true;
    loop.loop.runPending();
    monitor->emitCurrent();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].element, editor);
    EXPECT_EQ(deliveries[0].context.leftText, "Hi Ann");
    EXPECT_TRUE(deliveries[0].context.isWeb);
    EXPECT_TRUE(logged("web AX: resolved focused descendant (AXTextArea)"));
}

TEST_F(FocusMonitorTest, ProcessesWithoutWebContentAreNotSearchedAgain)
{
    monitor->emitCurrent(); // the native field: this process is remembered as non-web
    auto page = desktop.addWebArea(window, Rect(100, 300, 500, 100), "about:blank", "typed");
    auto inner = desktop.addWebField(page, Rect(100, 300, 500, 100));
    desktop.focus(inner);
    monitor->emitCurrent();
    EXPECT_EQ(countLogged("web AX asserted"), 0);

    const auto other = desktop.launchApp("com.example.WebViewApp", "Web View App");
    auto w = desktop.addWindow(other, "Main", Rect(0, 0, 500, 500));
    auto otherPage = desktop.addWebArea(w, Rect(0, 0, 500, 500), "about:blank", "typed");
    auto otherInner = desktop.addWebField(otherPage, Rect(0, 0, 500, 500));
    desktop.activateApp(other);
    desktop.focus(otherInner);
    loop.loop.runPending();
    monitor->emitCurrent();
    EXPECT_EQ(countLogged("web AX asserted for pid " + std::to_string(other)), 1) << "an element inside a web area";
}

TEST_F(FocusMonitorTest, UnchangedFieldGivesEqualContexts)
{
    monitor->emitCurrent();
    monitor->emitCurrent();
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[0].context, deliveries[1].context);
    TypingContext web = deliveries[0].context;
    web.isWeb = true;
    EXPECT_NE(web, deliveries[0].context);
}

} // namespace
} // namespace veln
