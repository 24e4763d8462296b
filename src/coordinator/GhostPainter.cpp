#include "coordinator/GhostPainter.h"

#include "base/Text.h"
#include "capture/AXTextReader.h"
#include "capture/CaretPlacement.h"
#include "capture/FocusMonitor.h"
#include "capture/WebTextReader.h"
#include "context/BrowserContextReader.h"
#include "coordinator/GhostOverlayController.h"
#include "platform/Accessibility.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"

namespace veln {

GhostPainter::GhostPainter(Platform& platform, GhostOverlayController& overlay, const FocusMonitor& monitor)
    : m_platform(platform)
    , m_overlay(overlay)
    , m_monitor(monitor)
{
}

GhostPainter::~GhostPainter() = default;

void GhostPainter::followFrontWindow(const AXElement& element)
{
    auto workspace = m_platform.workspace;
    if (!workspace || !element || !m_platform.accessibility)
        return;
    const auto pid = m_platform.accessibility->pid(element);
    if (!pid)
        return;
    if (m_frontWatch && !m_frontWatch->ended() && m_frontWatchPid == pid)
        return;
    m_frontWatchPid = pid;
    m_frontWatch = workspace->watchFrontWindow(*pid, m_alive.guard([this] {
        if (onWindowLeft)
            onWindowLeft();
    }));
}

bool GhostPainter::fieldWindowInFront() const
{
    return !m_frontWatch || !m_frontWatch->ended();
}

bool GhostPainter::fieldWindowLeftFront()
{
    return m_frontWatch && !m_frontWatch->stillInFront();
}

void GhostPainter::paint(const std::string& text, const TypingContext& context, const AXElement& element,
                         bool freshWebRect)
{
    if (text.empty() || !element)
        return;
    // Never over a window that is no longer in front.
    if (!fieldWindowInFront()) {
        m_overlay.hide();
        return;
    }
    // A ghost only continues a line whose rest is blank.
    std::size_t i = 0;
    while (i < context.rightText.size()) {
        const char32_t cp = text::nextCodePoint(context.rightText, i);
        if (cp == U'\n' || cp == U'\r')
            break;
        if (!text::isWhitespace(cp)) {
            m_overlay.hide();
            return;
        }
    }
    const auto& lastWeb = m_monitor.lastWebCaretRect();
    const bool browser = BrowserContextReader::target(context.appBundleID).has_value();
    if (freshWebRect && (browser || context.isWeb || lastWeb)) {
        if (auto reading = WebTextReader::read(element); reading && reading->caretRect) {
            paintInline(text, context, element, *reading->caretRect);
            return;
        }
        if (browser) {
            if (auto area = AXTextReader::enclosingWebArea(element)) {
                if (auto reading = WebTextReader::read(area); reading && reading->caretRect) {
                    paintInline(text, context, element, *reading->caretRect);
                    return;
                }
            }
        }
    }
    if (lastWeb) {
        paintInline(text, context, element, *lastWeb);
        return;
    }
    std::optional<Rect> caret;
    if (context.isWeb) {
        caret = AXTextReader::preciseCaret(element, context.caretOffset, context.leftText);
    } else if (auto offset = AXTextReader::caretOffset(element)) {
        if (*offset != context.caretOffset)
            return; // the caret moved since the reading: leave the overlay as it is
        // Placed from the field and the caret's line where the toolkit's boxes cannot be taken as
        // they are; the pill is left for a field that tells no caret at all.
        caret = CaretPlacement::caretRect(element, context.caretOffset, context.leftText);
    }
    if (caret) {
        paintInline(text, context, element, *caret);
        return;
    }
    if (auto field = AXTextReader::fieldFrameAppKit(element)) {
        // A pill 6 points above the field's top edge, 4 points in from its left edge.
        const Rect anchor(field->minX() + 4, field->maxY() + 6, 0, 0);
        m_overlay.show(text, anchor, 13, field->maxX(), true, element, context.leftText);
        return;
    }
    m_overlay.hide();
}

void GhostPainter::paintInline(const std::string& text, const TypingContext& context, const AXElement& element,
                               Rect caret)
{
    const double fontSize = caret.height() > 0 ? 0.8 * caret.height() : 14;
    m_overlay.show(text, caret, fontSize, AXTextReader::windowMaxX(element), false, element, context.leftText);
}

} // namespace veln
