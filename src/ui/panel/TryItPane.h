// The Try it pane of the control panel: an editor to type in, served by the normal prediction
// pipeline like any application's field (the desktop sees it as a text area of this program and
// sends it keys through the keyboard's event stream), the last model suggestion painted anywhere,
// and the keys to accept or dismiss. The editor's text is the panel's view state. Main thread.
#pragma once

#include "platform/Geometry.h"
#include "ui/kit/Binding.h"
#include "ui/kit/Element.h"
#include "ui/kit/ViewContext.h"

#include <string>
#include <vector>

namespace veln::ui {

class TryItPane {
public:
    static constexpr const char* instruction = "Type below, the ghost suggestion appears inline, just like in any app.";
    static constexpr const char* keysLine = "Tab one word · → whole phrase · Esc dismiss";
    static constexpr const char* privacyLine =
        "Predictions run on this computer. No account; a launch ping, and anonymous outcomes only if you opt in.";
    static constexpr double editorHeight = 70;
    static constexpr double editorFontSize = 13;
    // Where the editor's text area lies in the panel's content, until the window that shows it
    // measures it: right of the sidebar, under the card's title and instruction.
    static Rect editorFrame() { return Rect(219, 96, 381, editorHeight); }

    // The card and the footer, top to bottom; observes what it shows in `ctx`.
    static std::vector<Element> content(ViewContext& ctx, const Binding<std::string>& tryItText);
    // The card's content; the editor's desktop field lives in `ctx` (while the pane is shown).
    static Element tryItSection(ViewContext& ctx, const Binding<std::string>& tryItText);
    static Element footer();
    // "Last suggestion: " and the suggestion.
    static std::string lastSuggestionLine(const std::string& suggestion);
};

} // namespace veln::ui
