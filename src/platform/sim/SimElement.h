// One node of the simulated accessibility tree: the system-wide element, an application, a window,
// a text field, a web area or any other control. Scripts and tests shape it through its public
// fields; the simulated accessibility API answers from them. Main thread.
#pragma once

#include "platform/Accessibility.h"
#include "platform/AXValue.h"
#include "platform/sim/LineTable.h"
#include "platform/sim/Utf8Copy.h"
#include "platform/sim/WebDocument.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veln::sim {

enum class ElementKind { systemWide, application, window, control, textField, webArea };

// What a field does with a write of its selected text.
enum class SelectedTextWrite { applies, ignoredButClaimsSuccess, rejected };

class SimElement final : public AXElementObject {
public:
    ElementKind kind = ElementKind::control;
    std::int32_t pid = 0;
    std::string role;
    std::string subrole;
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<AXURL> url;
    // Quartz (top-left origin) frame; none when the element reports no position or size.
    std::optional<Rect> frame;
    std::weak_ptr<SimElement> parent;
    std::vector<std::shared_ptr<SimElement>> children;
    bool focused = false;
    bool alive = true;

    // Text fields.
    std::u16string text;
    AXRange selection;
    bool multiline = false;
    double fontSize = 13;
    bool reportsFont = true;
    bool reportsCharacterCount = true;
    SelectedTextWrite selectedTextWrite = SelectedTextWrite::applies;
    // When set, answers "AXBoundsForRange" instead of the laid-out text (nothing: use the layout).
    std::function<std::optional<AXResult>(const AXRange&)> boundsOverride;
    // The drawn lines of the text (or of the web document's) from earlier bounds queries; each
    // query checks them against the text, so the text may change freely.
    mutable LineTable lines;
    // The text as UTF-8 for reads of the value, checked against the text on each.
    mutable Utf8Copy utf8;

    // Web areas and the editable elements inside them.
    std::shared_ptr<WebDocument> web;
    // A web area that names itself as its own focused element.
    bool reportsSelfAsFocused = false;

    // Applications.
    std::weak_ptr<SimElement> focusedElement;
    bool enhancedUserInterface = false;
    bool manualAccessibility = false;
    int enhancedUserInterfaceWrites = 0;
    int manualAccessibilityWrites = 0;

    // Messaging: how long the owning application takes to answer, and the time-out set on this
    // reference (none: the system-wide default).
    double latencySeconds = 0;
    std::optional<double> messagingTimeout;

    // Fixed answers and failures set by scripts; they win over everything computed above. A failure
    // also applies to the parameterized attribute of that name.
    std::map<std::string, AXValue, std::less<>> fixed;
    std::map<std::string, AXError, std::less<>> failures;

    bool isTextual() const { return kind == ElementKind::textField || (web && kind != ElementKind::webArea); }
    bool isSecure() const { return role == "AXSecureTextField" || subrole == "AXSecureTextField"; }
};

} // namespace veln::sim
