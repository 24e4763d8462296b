// The accessibility API on the session's accessibility bus (AT-SPI, through libatspi): elements,
// attributes in the names the capture layer reads, text offsets in UTF-16 units, observers of
// focus, value and caret changes. Every call waits for its application at most the element's
// messaging time-out, so a hung application costs a bounded wait, never the main loop. Main thread.
#pragma once

#include "platform/Accessibility.h"
#include "platform/x11/AtspiElement.h"
#include "platform/x11/WindowOrigins.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <unordered_map>

namespace veln::x11 {

class GlibPump;

class AtspiAccessibility final : public Accessibility, public std::enable_shared_from_this<AtspiAccessibility> {
public:
    // Nothing when the session has no accessibility bus that answers within `timeoutSeconds`.
    // Needs an installed main loop: the bus's events are dispatched on it.
    static std::shared_ptr<AtspiAccessibility> connect(double timeoutSeconds = 2.0);
    ~AtspiAccessibility() override;

    AXElement systemWide() override;
    AXElement application(std::int32_t pid) override;
    AXResult copyAttribute(const AXElement& element, std::string_view attribute) override;
    AXResult copyParameterizedAttribute(const AXElement& element, std::string_view attribute,
                                        const AXValue& parameter) override;
    AXError setAttribute(const AXElement& element, std::string_view attribute, const AXValue& value) override;
    AXResult attributeNames(const AXElement& element) override;
    AXError setMessagingTimeout(const AXElement& element, double seconds) override;
    std::optional<std::int32_t> pid(const AXElement& element) override;
    std::unique_ptr<AXObserver> createObserver(std::int32_t pid, ObserverCallback callback) override;
    bool isProcessTrusted() override;
    bool isProcessTrustedWithPrompt(bool prompt) override;

    // The element for one of libatspi's proxies; takes over one reference to `object`.
    std::shared_ptr<AtspiElement> wrap(AtspiAccessible* object);
    // The process of the application that `object` belongs to; asked of the bus once per
    // application.
    std::optional<std::int32_t> processOf(AtspiAccessible* object);
    // Whether the element is gone: its application says it is defunct, or no longer knows it. An
    // application that does not answer in time leaves it in doubt: not gone.
    bool isGone(const AXElement& element);

private:
    AtspiAccessibility();

    std::shared_ptr<AtspiElement> resolve(const AXElement& element) const;
    // Bounds the calls that follow by the element's time-out (or the default).
    void limitCalls(const AtspiElement* element);
    AXResult systemWideAttribute(std::string_view attribute);
    AXResult applicationAttribute(AtspiElement& app, std::string_view attribute);
    AXResult elementAttribute(AtspiElement& element, std::string_view attribute);
    AXResult textAttribute(AtspiElement& element, std::string_view attribute, bool secure);
    // The bounds of the characters [from, to) (code points) of an element whose text holds
    // `count` of them; an empty range is the caret's place there.
    AXResult characterBounds(AtspiElement& element, AtspiText* text, std::int64_t from, std::int64_t to,
                             std::int64_t count);

    // Rich editors: an editable element whose text holds its paragraphs and links as embedded
    // objects answers with the text the user sees (AtspiRichText), read once per task.
    std::shared_ptr<const RichTextReading> currentRichReading(AtspiElement& element);
    // The reading of an element whose text `value` was just read (and its caret, when read too);
    // null when it is no rich editor (`error` success) or cannot be read (`error` set).
    std::shared_ptr<const RichTextReading> richReading(AtspiElement& element, AtspiText* text, const std::string& value,
                                                       std::optional<std::int64_t> caret, AXError& error);
    AXResult richTextAttribute(const RichTextReading& rich, std::string_view attribute);
    AXResult richRangeAttribute(AtspiElement& element, const RichTextReading& rich, std::string_view attribute,
                                AXRange range);
    AXError setRichSelection(AtspiElement& element, AtspiText* text, const std::string& value, AXRange range);
    // The focused element of the application whose window is active (a new reference), or null.
    AtspiAccessible* focusedAccessible(AtspiAccessible* onlyInApp = nullptr);
    AtspiAccessible* searchFocused(AtspiAccessible* onlyInApp);
    // The element the focus events last named, once the events its application sent before now
    // are in; null when they no longer name one.
    AtspiAccessible* followedFocus(AtspiAccessible* onlyInApp);
    void onBusEvent(const AtspiEvent& event);
    // The screen rectangle of a component; a position and a size read in one task share one call.
    std::optional<Rect> extentsOf(AtspiElement& element, AXError& error);
    // The task of the main loop that runs now, whose end drops what was kept for it; 0 without a
    // main loop.
    std::uint64_t thisTask();
    AtspiAccessible* applicationOf(std::int32_t pid);

    // What is added to an element's answers to reach the screen: nothing where its toolkit answers
    // screen positions as they are shown; the window's and the root pane's moves below otherwise.
    Point screenOffset(AtspiElement& element);
    // Positions relative to a window: some toolkits (GTK 4 on X11) answer them even when asked for
    // the screen's. The origin of the window's content for those, nothing for the others.
    struct Toplevel;
    Point windowOffset(Toplevel& toplevel);
    // What moves the answers below an application's own root pane, drawn inside another toolkit's
    // container (LibreOffice's under GTK's menu bar), to where they are shown.
    Point rootPaneShift(AtspiElement& pane);
    // The element that holds a root pane (not a window), or null.
    std::shared_ptr<AtspiElement> paneContainer(AtspiElement& pane);
    // The origin of the content of the element's top-level window on the screen, from the server.
    std::optional<Point> windowContentOrigin(AtspiElement& element);
    struct Toplevel {
        std::shared_ptr<AtspiElement> element;
        std::string title;
        // Unknown while its window is shown at the screen's corner, where both readings agree.
        std::optional<bool> answersRelativeToWindow;
    };
    // The top-level window the element is in (the topmost element under its application).
    Toplevel* toplevelOf(AtspiElement& element);
    Toplevel* toplevelEntry(std::shared_ptr<AtspiElement> toplevel);
    // The nearest ancestor that is a window, or null.
    std::shared_ptr<AtspiElement> windowOf(AtspiElement& element);
    // The window's own rectangle as its toolkit answers it, and the origin of its content as the
    // server shows it.
    std::optional<Point> contentOrigin(Toplevel& toplevel, std::optional<Rect>& answered);

    std::unique_ptr<GlibPump> m_pump;
    std::shared_ptr<AtspiElement> m_systemWide;
    std::unordered_map<AtspiAccessible*, std::weak_ptr<AtspiElement>> m_elements;
    double m_defaultTimeout = 6.0;
    // The focus as the bus's events tell it; unset when a window or the element changed since.
    std::shared_ptr<AtspiElement> m_focus;
    AtspiEventListener* m_listener = nullptr;
    std::vector<std::string> m_listenedTypes;
    std::uint64_t m_task = 1;
    bool m_taskEndPosted = false;
    std::vector<Toplevel> m_toplevels; // the latest few, newest last
    // Counts the windows' activations, deactivations and ends: an element's window and top-level
    // window found before the last one are looked for again.
    std::uint64_t m_ancestryLayout = 1;
    // The process behind each application's unique name on the bus (never reused while it runs).
    std::unordered_map<std::string, std::int32_t> m_busProcesses;
    std::unique_ptr<WindowOrigins> m_origins;
    bool m_originsTried = false;
};

} // namespace veln::x11
