// The window text and selection readers against the simulated desktop: what a window's walk
// collects and in which order, the page of a browser window, and when a selection becomes context.
#include "capture/AXContentReader.h"
#include "capture/AXScreenReader.h"

#include "capture/CaptureFixture.h"

#include <functional>

namespace veln {
namespace {

class WindowReadersTest : public test::CaptureFixture {
protected:
    WindowReadersTest()
    {
        desktop.removeElement(field);
        appWindow = desktop.addWindow(pid, "Notes", Rect(0, 0, 800, 600));
        bringToFront(pid, desktop.addTextField(appWindow, Rect(10, 500, 300, 24), ""));
    }

    std::shared_ptr<sim::SimElement> label(const std::shared_ptr<sim::SimElement>& parent, const std::string& text,
                                           std::optional<Rect> frame, const std::string& role = "AXStaticText")
    {
        auto e = desktop.addElement(parent, role, frame);
        e->fixed["AXValue"] = AXValue(text);
        return e;
    }

    std::shared_ptr<sim::SimElement> appWindow;
};

TEST_F(WindowReadersTest, VisibleTextWalk)
{
    struct Case {
        const char* name;
        std::function<void(const std::shared_ptr<sim::SimElement>&)> build;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"same row ordered by x, next row below", [this](const auto& w) {
             label(w, "right", Rect(300, 107, 50, 10));
             label(w, "left", Rect(10, 100, 50, 10));
             label(w, "below", Rect(5, 110, 50, 10));
         }, "left\nright\nbelow"},
        {"elements without a frame follow in collection order", [this](const auto& w) {
             label(w, "floating", std::nullopt);
             label(w, "placed", Rect(10, 300, 50, 10));
         }, "placed\nfloating"},
        {"a password field and everything under it is skipped", [this](const auto& w) {
             sim::FieldOptions secure;
             secure.subrole = "AXSecureTextField";
             auto pw = desktop.addTextField(w, Rect(10, 100, 100, 20), "hunter22", secure);
             label(pw, "inside password", Rect(10, 100, 50, 10));
             auto pw2 = desktop.addElement(w, "AXSecureTextField", Rect(10, 130, 100, 20));
             pw2->fixed["AXValue"] = AXValue("hunter33");
             label(w, "visible", Rect(10, 160, 50, 10));
         }, "visible"},
        {"one character is no snippet, its children are read", [this](const auto& w) {
             auto x = label(w, " x ", Rect(10, 100, 50, 10));
             label(x, "child text", Rect(10, 120, 50, 10));
         }, "child text"},
        {"off the window: no snippet, children still read", [this](const auto& w) {
             auto off = label(w, "offscreen", Rect(2000, 100, 50, 10));
             label(off, "inner", Rect(10, 100, 50, 10));
         }, "inner"},
        {"a repeated label right after itself once, separated twice", [this](const auto& w) {
             label(w, "Title", Rect(10, 12, 50, 10));
             label(w, "Title", Rect(10, 24, 50, 10), "AXHeading");
             label(w, "Body", Rect(10, 36, 50, 10));
             label(w, "Title", Rect(10, 48, 50, 10));
         }, "Title\nBody\nTitle"},
        {"links by title, else description", [this](const auto& w) {
             auto link = desktop.addElement(w, "AXLink", Rect(10, 100, 50, 10));
             link->title = "";
             link->description = "Read more";
             auto menu = desktop.addElement(w, "AXMenuBar", Rect(10, 0, 50, 10));
             label(menu, "File", Rect(10, 0, 50, 10));
         }, "Read more"},
        {"a web area is one snippet and is not entered", [this](const auto& w) {
             auto page = desktop.addWebArea(w, Rect(0, 100, 800, 500), "https://example.com", "  " + std::string(1200, 'p') + "  ");
             label(page, "inside page", Rect(10, 120, 50, 10));
         }, std::string(1000, 'p')},
        {"a window showing credentials gives nothing", [this](const auto& w) {
             label(w, "Sign in to your bank", Rect(10, 100, 50, 10));
         }, std::nullopt},
        {"no text at all", [](const auto&) {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = desktop.addWindow(pid, "Case", Rect(0, 0, 800, 600));
        desktop.focus(desktop.addTextField(w, Rect(0, 590, 0, 0), ""));
        c.build(w);
        EXPECT_EQ(AXScreenReader::visibleText(pid), c.expected);
        desktop.removeElement(w);
    }
}

TEST_F(WindowReadersTest, VisibleTextStopsAtItsDeadline)
{
    for (int i = 0; i < 5; ++i) {
        auto l = label(appWindow, "slow label " + std::to_string(i), Rect(10, 12.0 * i, 50, 10));
        l->latencySeconds = 0.2;
    }
    const auto start = loop.clock->now();
    EXPECT_EQ(AXScreenReader::visibleText(pid), "slow label 0");
    EXPECT_LT(loop.clock->now() - start, Millis(1500)) << "a 0.3 s budget, plus at most the calls of one element";
}

TEST_F(WindowReadersTest, FocusedPageStopsAtItsDeadline)
{
    // A browser that answers slowly, with its chrome before the page in the tree.
    auto w = desktop.addWindow(pid, "Harbour works", Rect(0, 0, 800, 600));
    for (int i = 0; i < 20; ++i)
        desktop.addElement(w, "AXGroup")->latencySeconds = 0.2;
    auto page = desktop.addWebArea(w, Rect(0, 50, 800, 550), "", "text");
    page->url.reset();
    page->fixed["AXURL"] = AXValue("https://news.example.com");
    desktop.focus(desktop.addTextField(w, Rect(10, 10, 100, 20), ""));
    const auto start = loop.clock->now();
    EXPECT_FALSE(AXScreenReader::focusedPage(pid));
    EXPECT_LT(loop.clock->now() - start, Millis(1500)) << "a 1 s budget, plus at most the calls of one element";

    // Once it answers in time, the same tree gives its page.
    for (const auto& group : w->children)
        group->latencySeconds = 0;
    EXPECT_EQ(AXScreenReader::focusedPage(pid), (AXScreenReader::Page{"Harbour works", "https://news.example.com"}));
}

TEST_F(WindowReadersTest, NoWindowNoText)
{
    const auto bare = desktop.launchApp("com.example.Bare", "Bare");
    EXPECT_FALSE(AXScreenReader::visibleText(bare));
    EXPECT_FALSE(AXScreenReader::focusedPage(bare));
}

TEST_F(WindowReadersTest, FocusedPageTakesThePagesOwnNameOverTheWindowTitle)
{
    // Browsers on Linux title their windows "<page> — <browser>"; the web area names the page alone.
    auto w = desktop.addWindow(pid, "Release notes \xE2\x80\x94 Mozilla Firefox", Rect(0, 0, 800, 600));
    auto focus = desktop.addTextField(w, Rect(10, 10, 100, 20), "");
    auto page = desktop.addWebArea(w, Rect(0, 50, 800, 550), "", "text");
    page->url.reset();
    page->fixed["AXURL"] = AXValue("file:///tmp/notes.html");
    page->fixed["AXTitle"] = AXValue("Release notes");
    desktop.focus(focus);
    EXPECT_EQ(AXScreenReader::focusedPage(pid), (AXScreenReader::Page{"Release notes", "file:///tmp/notes.html"}));
}

TEST_F(WindowReadersTest, FocusedPage)
{
    struct Case {
        const char* name;
        std::string title;
        bool webArea;
        std::optional<AXValue> url;
        std::optional<AXScreenReader::Page> expected;
    };
    const std::vector<Case> cases = {
        {"title and address", "Inbox", true, AXValue(AXURL{"https://mail.example.com/u/0"}), AXScreenReader::Page{"Inbox", "https://mail.example.com/u/0"}},
        {"address given as a string", "Inbox", true, AXValue("https://a.example"), AXScreenReader::Page{"Inbox", "https://a.example"}},
        {"no address: the title alone", "Inbox", true, std::nullopt, AXScreenReader::Page{"Inbox", ""}},
        {"no address and no title", "", true, std::nullopt, std::nullopt},
        {"no web area, even with a title", "Inbox", false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = desktop.addWindow(pid, c.title, Rect(0, 0, 800, 600));
        if (c.title.empty())
            w->title.reset();
        auto group = desktop.addElement(w, "AXGroup");
        auto focus = desktop.addTextField(group, Rect(10, 10, 100, 20), "");
        if (c.webArea) {
            auto page = desktop.addWebArea(group, Rect(0, 50, 800, 550), "", "text");
            page->url.reset();
            if (c.url)
                page->fixed["AXURL"] = *c.url;
        }
        desktop.focus(focus);
        EXPECT_EQ(AXScreenReader::focusedPage(pid), c.expected);
        desktop.removeElement(w);
    }
}

TEST_F(WindowReadersTest, SelectionExtract)
{
    auto editor = desktop.addTextField(appWindow, Rect(10, 100, 500, 300), "");
    struct Case {
        const char* name;
        std::string bundle;
        std::string subrole;
        std::optional<std::string> selection;
        std::string surrounding;
        bool extracted;
    };
    const std::vector<Case> cases = {
        {"a sentence", "com.example.Notes", "", "The quarterly numbers look good", "", true},
        {"two words, one with a dot, is not an address", "com.example.Notes", "", "version 2.0 shipped", "", true},
        {"one word with a dot is an address", "com.example.Notes", "", "release-2.0.1", "", false},
        {"an address", "com.example.Notes", "", "https://example.com/a b", "", false},
        {"fewer than 8 characters after trimming", "com.example.Notes", "", "   short  ", "", false},
        {"part of the text being edited", "com.example.Notes", "", "looks good", "I think it looks good today", false},
        {"a banking app", "com.example.mybank", "", "The quarterly numbers look good", "", false},
        {"a password field", "com.example.Notes", "AXSecureTextField", "The quarterly numbers look good", "", false},
        {"sensitive text", "com.example.Notes", "", "my account number is 1234", "", false},
        {"no selection", "com.example.Notes", "", std::nullopt, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor->subrole = c.subrole;
        editor->fixed.erase("AXSelectedText");
        editor->failures.erase("AXSelectedText");
        if (c.selection)
            editor->fixed["AXSelectedText"] = AXValue(*c.selection);
        else
            editor->failures["AXSelectedText"] = AXError::noValue;
        auto extract = AXContentReader::extract(editor, c.bundle, ActivityKind::notes, c.surrounding);
        EXPECT_EQ(extract.has_value(), c.extracted);
        if (extract && c.selection) {
            EXPECT_EQ(extract->text, "Selected text: " + *c.selection);
        }
    }

    editor->subrole.clear();
    editor->failures.clear();
    const std::string long1500 = std::string(1500, 'w');
    editor->fixed["AXSelectedText"] = AXValue(" " + long1500 + " ");
    auto extract = AXContentReader::extract(editor, "com.example.Notes", ActivityKind::notes, "");
    ASSERT_TRUE(extract);
    const std::string capped(1000, 'w');
    EXPECT_EQ(extract->text, "Selected text: " + capped);
    EXPECT_EQ(extract->key, "sel:1000:" + std::to_string(std::hash<std::string>{}(capped)));
}

TEST_F(WindowReadersTest, LooksLikeURL)
{
    struct Case {
        const char* text;
        bool url;
    };
    const std::vector<Case> cases = {
        {"https://a b", true}, {"app/#/route x", true}, {"two words.", false}, {"example.com", true},
        {"a/b", true}, {"plainword", false}, {"2.0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AXContentReader::looksLikeURL(c.text), c.url);
    }
}

} // namespace
} // namespace veln
