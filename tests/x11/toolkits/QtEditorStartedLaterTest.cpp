// A Qt editor started while the application runs, in a session whose bus launcher did not put the
// accessibility bus's address on the root window: the application names it there, so the editor
// joins the bus and its typing is read.
#include "coordinator/AppCoordinator.h"
#include "x11/HeadlessDesktop.h"
#include "x11/e2e/DesktopApp.h"
#include "x11/toolkits/ToolkitEditor.h"

// Before Xlib, whose macros (None) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <optional>
#include <string>

namespace veln::test {
namespace {

using namespace std::chrono_literals;

// Takes the root window's AT_SPI_BUS away, and puts back what it was when the value goes.
class RootAddressRemoved {
public:
    explicit RootAddressRemoved(const std::string& display) : m_display(XOpenDisplay(display.c_str()))
    {
        if (!m_display)
            return;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, DefaultRootWindow(m_display), atom(), 0, 4096, False, XA_STRING, &type,
                               &format, &items, &after, &data)
                == Success
            && type == XA_STRING)
            m_saved = std::string(reinterpret_cast<const char*>(data), items);
        if (data)
            XFree(data);
        XDeleteProperty(m_display, DefaultRootWindow(m_display), atom());
        XSync(m_display, False);
    }
    ~RootAddressRemoved()
    {
        if (!m_display)
            return;
        if (m_saved)
            XChangeProperty(m_display, DefaultRootWindow(m_display), atom(), XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(m_saved->data()), static_cast<int>(m_saved->size()));
        XCloseDisplay(m_display);
    }
    RootAddressRemoved(const RootAddressRemoved&) = delete;
    RootAddressRemoved& operator=(const RootAddressRemoved&) = delete;

    bool done() const { return m_display != nullptr; }

private:
    Atom atom() { return XInternAtom(m_display, "AT_SPI_BUS", False); }
    Display* m_display;
    std::optional<std::string> m_saved;
};

TEST(QtEditorStartedLaterTest, JoinsTheBusAndItsTypingIsRead)
{
    if (!ToolkitEditor::program(ToolkitEditor::Kind::qt5))
        GTEST_SKIP() << "the Qt 5 editor was not built (toolkit not found)";
    auto* session = HeadlessDesktop::shared();
    ASSERT_TRUE(session) << HeadlessDesktop::failure();
    RootAddressRemoved removed(session->display());
    ASSERT_TRUE(removed.done());

    std::string failure;
    auto app = DesktopApp::launch({}, failure);
    ASSERT_TRUE(app) << failure;
    auto editor = ToolkitEditor::start(ToolkitEditor::Kind::qt5, failure);
    ASSERT_TRUE(editor) << failure;

    // Only the Qt editor has the keyboard: what the application reads came from it.
    const std::string typed = "It was a";
    app->type(typed);
    ASSERT_EQ(editor->textBecomes(typed), typed);
    EXPECT_TRUE(app->runUntil(
        [&] {
            const auto& context = app->coordinator().latestContext();
            return context && context->leftText == typed;
        },
        10s))
        << "the Qt editor's text was not read: it is not on the accessibility bus";
}

} // namespace
} // namespace veln::test
