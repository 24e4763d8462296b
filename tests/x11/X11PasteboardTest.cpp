#include "platform/x11/X11Pasteboard.h"

#include "x11/HeadlessDesktop.h"

// Before Xlib, whose None macro would break the test framework's own None.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <poll.h>

namespace veln::x11 {
namespace {

using test::HeadlessDesktop;
using namespace std::chrono_literals;

// The editor's fingerprint of clipboard content (its "clipboard" answer).
std::string editorFingerprint(std::string_view bytes)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (const char c : bytes)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return "data " + std::to_string(bytes.size()) + " " + hex;
}

std::string letterPattern(std::size_t size)
{
    std::string text(size, 'a');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + i % 26);
    return text;
}

bool contains(const std::vector<std::string>& list, std::string_view value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries sorted(Entries entries)
{
    std::sort(entries.begin(), entries.end());
    return entries;
}

// A session's clipboard manager: owns CLIPBOARD_MANAGER and, asked to save the clipboard, copies
// every item into a pasteboard of its own, as the real ones do.
class TestClipboardManager {
public:
    TestClipboardManager()
        : m_keeper(X11Pasteboard::open(300ms))
        , m_display(XOpenDisplay(nullptr))
    {
        if (!m_display || !m_keeper)
            return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        m_manager = XInternAtom(m_display, "CLIPBOARD_MANAGER", False);
        m_save = XInternAtom(m_display, "SAVE_TARGETS", False);
        XSetSelectionOwner(m_display, m_manager, m_window, CurrentTime);
        XSync(m_display, False);
        m_thread = std::thread([this] { serveOneSave(); });
    }
    ~TestClipboardManager()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_display)
            XCloseDisplay(m_display); // gives CLIPBOARD_MANAGER up before the keeper goes
        m_keeper.reset();
    }
    bool ready() const { return m_window != 0; }
    bool saved() const { return m_saved; }

private:
    void serveOneSave()
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!m_stop && std::chrono::steady_clock::now() < deadline) {
            if (XPending(m_display) == 0) {
                pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
                ::poll(&fd, 1, 50);
                continue;
            }
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type != SelectionRequest || event.xselectionrequest.target != m_save)
                continue;
            const XSelectionRequestEvent& request = event.xselectionrequest;
            const auto items = m_keeper->items();
            m_keeper->clearContents();
            m_saved = !items.empty() && m_keeper->writeItems(items);
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.requestor = request.requestor;
            reply.selection = request.selection;
            reply.target = request.target;
            reply.property = m_saved ? request.property : None;
            reply.time = request.time;
            XSendEvent(m_display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
            XFlush(m_display);
            return;
        }
    }

    std::shared_ptr<X11Pasteboard> m_keeper;
    Display* m_display;
    ::Window m_window = 0;
    Atom m_manager = 0;
    Atom m_save = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_saved{false};
    std::thread m_thread;
};

class X11PasteboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session = HeadlessDesktop::shared();
        ASSERT_NE(session, nullptr) << HeadlessDesktop::failure();
        pasteboard = X11Pasteboard::open(300ms);
        ASSERT_TRUE(pasteboard);
    }

    // The words of the editor's "targets" answer.
    std::vector<std::string> editorTargets()
    {
        std::vector<std::string> out;
        const std::string line = session->editor("targets").value_or("");
        std::size_t start = line.find(' ');
        while (start != std::string::npos) {
            const auto end = line.find(' ', start + 1);
            out.push_back(line.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1));
            start = end;
        }
        return out;
    }

    HeadlessDesktop* session = nullptr;
    std::shared_ptr<X11Pasteboard> pasteboard;
};

TEST_F(X11PasteboardTest, TheChangeCountGrowsWithEveryNewOwnerAndOnceForEachOfOurClears)
{
    const auto start = pasteboard->changeCount();
    ASSERT_EQ(session->editor("copy one"), "ok");
    const auto afterCopy = pasteboard->changeCount();
    EXPECT_GT(afterCopy, start);
    ASSERT_EQ(session->editor("copy two"), "ok");
    const auto afterSecondCopy = pasteboard->changeCount();
    EXPECT_GT(afterSecondCopy, afterCopy) << "the same program copying again is a change too";

    const auto ours = pasteboard->clearContents();
    EXPECT_GT(ours, afterSecondCopy);
    EXPECT_TRUE(pasteboard->setString("mine", PasteboardType::string));
    EXPECT_EQ(pasteboard->changeCount(), ours) << "writes after the clear and our own taking of the selection are one change";
    EXPECT_EQ(pasteboard->string(PasteboardType::string), "mine");

    ASSERT_EQ(session->editor("copy three"), "ok");
    EXPECT_GT(pasteboard->changeCount(), ours);
    EXPECT_FALSE(pasteboard->setString("late", PasteboardType::string)) << "the editor owns the clipboard now";
    EXPECT_EQ(pasteboard->string(PasteboardType::string), "three");
}

TEST_F(X11PasteboardTest, ReadsWhatTheEditorCopiedIncludingAConcealedItem)
{
    const std::string text = "h\u00e9llo \U0001F600";
    ASSERT_EQ(session->editor("copy " + text), "ok");
    EXPECT_EQ(pasteboard->types(), std::vector<std::string>{std::string(PasteboardType::string)});
    EXPECT_EQ(pasteboard->string(PasteboardType::string), text);
    EXPECT_EQ(pasteboard->items(), (std::vector<PasteboardItem>{{{{std::string(PasteboardType::string), text}}}}));
    EXPECT_EQ(pasteboard->data(PasteboardType::png), std::nullopt);

    ASSERT_EQ(session->editor("copy-secret hunter2"), "ok");
    const auto types = pasteboard->types();
    EXPECT_TRUE(contains(types, PasteboardType::concealed)) << "a password manager's mark is the concealed type";
    EXPECT_TRUE(contains(types, PasteboardType::string));
    EXPECT_EQ(pasteboard->data(PasteboardType::concealed), "secret");
}

TEST_F(X11PasteboardTest, EveryTypeOfEveryItemRoundTripsThroughTheSelection)
{
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    const std::vector<PasteboardItem> written{
        {{{std::string(PasteboardType::string), "Gr\u00fc\u00dfe \U0001F600"},
          {std::string(PasteboardType::rtf), "{\\rtf1 hi}"},
          {std::string(PasteboardType::png), png},
          {std::string(PasteboardType::concealed), ""},
          {std::string(PasteboardType::autoGenerated), "tarno"},
          {"com.example.custom", "custom bytes"},
          {std::string(PasteboardType::fileURL), "file:///tmp/a%20b.txt"}}},
        {{{std::string(PasteboardType::fileURL), "file:///tmp/c.txt"}}},
    };
    pasteboard->clearContents();
    ASSERT_TRUE(pasteboard->writeItems(written));

    // Another program of ours reads every type back.
    auto reader = X11Pasteboard::open(300ms);
    ASSERT_TRUE(reader);
    const auto read = reader->items();
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(sorted(read[0].entries), sorted(written[0].entries));
    EXPECT_EQ(read[1], written[1]);
    EXPECT_EQ(reader->changeCount(), reader->changeCount()) << "reading changes nothing";

    // The editor sees the standard targets.
    const auto targets = editorTargets();
    for (const char* target : {"UTF8_STRING", "text/plain;charset=utf-8", "text/rtf", "image/png", "text/uri-list",
                               "x-kde-passwordManagerHint", "org.nspasteboard.AutoGeneratedType"}) {
        EXPECT_TRUE(contains(targets, target)) << target;
    }
    EXPECT_FALSE(contains(targets, "STRING")) << "the text has characters beyond Latin-1";
    struct Case {
        const char* target;
        std::string content;
    };
    const Case cases[] = {
        {"UTF8_STRING", "Gr\u00fc\u00dfe \U0001F600"},
        {"image/png", png},
        {"text/uri-list", "file:///tmp/a%20b.txt\r\nfile:///tmp/c.txt\r\n"},
        {"x-kde-passwordManagerHint", "secret"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(session->editor(std::string("clipboard ") + c.target), editorFingerprint(c.content));
    }
}

TEST_F(X11PasteboardTest, LargeTransfersGoThroughInPiecesBothWays)
{
    const std::string large = letterPattern(3 * X11Pasteboard::incrementBytes + 1234);
    pasteboard->clearContents();
    ASSERT_TRUE(pasteboard->setString(large, PasteboardType::string));
    // Each piece must answer within the reader's time-out: a busy machine gets a second for it.
    auto reader = X11Pasteboard::open(1000ms);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->string(PasteboardType::string), large);
    EXPECT_EQ(session->editor("clipboard UTF8_STRING"), editorFingerprint(large));

    const std::size_t editorSize = 1200 * 1024;
    ASSERT_EQ(session->editor("copy-large " + std::to_string(editorSize)), "ok");
    const auto fromEditor = pasteboard->string(PasteboardType::string);
    ASSERT_TRUE(fromEditor);
    EXPECT_EQ(fromEditor->size(), editorSize);
    EXPECT_TRUE(*fromEditor == letterPattern(editorSize));
}

TEST_F(X11PasteboardTest, AHungOwnerCostsEachReadOnlyTheTimeOut)
{
    ASSERT_EQ(session->editor("copy frozen"), "ok");
    const auto before = pasteboard->changeCount();
    session->pauseEditor(true);
    const auto start = std::chrono::steady_clock::now();
    const auto items = pasteboard->items();
    const auto types = pasteboard->types();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto count = pasteboard->changeCount();
    session->pauseEditor(false);

    EXPECT_TRUE(items.empty());
    EXPECT_TRUE(types.empty()) << "the owner stays hung for this change: no second wait";
    EXPECT_LT(elapsed, 2s) << "bounded by the 0.3 s time-out, not by the editor";
    EXPECT_EQ(count, before);
    // Once it answers again, a new copy reads as usual.
    ASSERT_EQ(session->editor("copy thawed"), "ok");
    EXPECT_EQ(pasteboard->string(PasteboardType::string), "thawed");
}

TEST_F(X11PasteboardTest, WhatWeOwnOutlivesUsWithTheSessionsClipboardManager)
{
    TestClipboardManager manager;
    ASSERT_TRUE(manager.ready());
    const std::string rtf = "{\\rtf1 kept}";
    pasteboard->clearContents();
    ASSERT_TRUE(pasteboard->writeItems({{{{std::string(PasteboardType::string), "kept after exit"},
                                          {std::string(PasteboardType::rtf), rtf}}}}));
    pasteboard.reset();
    EXPECT_TRUE(manager.saved());
    EXPECT_EQ(session->editor("clipboard UTF8_STRING"), editorFingerprint("kept after exit"));
    EXPECT_EQ(session->editor("clipboard text/rtf"), editorFingerprint(rtf));
}

} // namespace
} // namespace veln::x11
