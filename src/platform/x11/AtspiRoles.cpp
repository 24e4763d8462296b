#include "platform/x11/AtspiRoles.h"

namespace veln::x11 {

AXRoles axRoles(const AtspiRoleFacts& f)
{
    switch (f.role) {
    case ATSPI_ROLE_PASSWORD_TEXT:
        return {"AXTextField", "AXSecureTextField"};
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_SPIN_BUTTON:
        if (f.multiLine)
            return {"AXTextArea", ""};
        return {"AXTextField", f.searchField ? "AXSearchField" : ""};
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_DOCUMENT_TEXT:
        return {"AXTextArea", ""};
    case ATSPI_ROLE_TERMINAL:
        // The subrole keeps the one clue that this text is a terminal's.
        return {"AXTextArea", "AXTerminal"};
    case ATSPI_ROLE_DOCUMENT_WEB:
        return {"AXWebArea", ""};
    case ATSPI_ROLE_APPLICATION:
        return {"AXApplication", ""};
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
        return {"AXWindow", "AXStandardWindow"};
    case ATSPI_ROLE_DIALOG:
    case ATSPI_ROLE_FILE_CHOOSER:
    case ATSPI_ROLE_ALERT:
        return {"AXWindow", "AXDialog"};
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_TOGGLE_BUTTON:
        return {"AXButton", ""};
    case ATSPI_ROLE_CHECK_BOX:
        return {"AXCheckBox", ""};
    case ATSPI_ROLE_RADIO_BUTTON:
        return {"AXRadioButton", ""};
    case ATSPI_ROLE_COMBO_BOX:
        return {"AXComboBox", ""};
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
    case ATSPI_ROLE_CAPTION:
        return {"AXStaticText", ""};
    case ATSPI_ROLE_HEADING:
        return {"AXHeading", ""};
    case ATSPI_ROLE_LINK:
        return {"AXLink", ""};
    case ATSPI_ROLE_IMAGE:
    case ATSPI_ROLE_ICON:
        return {"AXImage", ""};
    case ATSPI_ROLE_MENU_BAR:
        return {"AXMenuBar", ""};
    case ATSPI_ROLE_MENU:
        return {"AXMenu", ""};
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
        return {"AXMenuItem", ""};
    case ATSPI_ROLE_TOOL_BAR:
        return {"AXToolbar", ""};
    case ATSPI_ROLE_SCROLL_BAR:
        return {"AXScrollBar", ""};
    case ATSPI_ROLE_SCROLL_PANE:
        return {"AXScrollArea", ""};
    case ATSPI_ROLE_SLIDER:
        return {"AXSlider", ""};
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX:
        return {"AXList", ""};
    case ATSPI_ROLE_TABLE:
    case ATSPI_ROLE_TREE_TABLE:
        return {"AXTable", ""};
    case ATSPI_ROLE_PAGE_TAB_LIST:
        return {"AXTabGroup", ""};
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_FORM:
        return {"AXGroup", ""};
    default:
        return {"AXUnknown", ""};
    }
}

} // namespace veln::x11
