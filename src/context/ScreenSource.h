// The screen's context source: at each tick, while its switch is on, the text the front
// application shows (through Accessibility, else a screenshot and OCR, without the lines that
// repeat the user's draft) summarised by the model into the recent context's screen line and a
// behaviour event; at each reading of the focused field, the selection as the recent context's
// content. Off, both leave the stores. Made by its registration; main thread.
#pragma once

#include "base/AliveToken.h"
#include "context/ContextReader.h"
#include "context/ScreenContextReader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veln {

class ScreenSource final : public ContextReader {
public:
    // Accessibility text shorter than this falls back to a screenshot and OCR.
    static constexpr std::size_t minAXScreenChars = 120;
    // Screen text shorter than this (after trimming) is not worth a summary.
    static constexpr std::size_t minScreenChars = 12;

    explicit ScreenSource(const ContextReaderServices& services);

    void switched(bool on) override;
    void activityChanged(const std::string& bundleID, const Activity& activity) override;
    void reading(const TypingContext& context, const AXElement& element) override;
    void tick(const ContextTick& tick) override;

    bool captureInFlight() const { return m_captureInFlight; }

    // Browsers, mail, notes, documents and spreadsheets show text worth reading; the other kinds
    // (code, chat, terminals, design tools) do not, or must not be read.
    static bool showsScreenText(ActivityKind kind);
    // The screen text without the lines that repeat the user's own draft (case and punctuation
    // aside, at least 8 normalised characters).
    static std::string strippingDraft(std::string_view text, std::string_view draft);
    // Whether the text before the caret ends a sentence: a full stop, exclamation or question mark
    // followed by white space, a line break followed only by white space, or nothing but white space.
    static bool atSentenceBoundary(std::string_view leftText);

private:
    void forget();
    // Entering a sentence boundary reads the selection afresh.
    void refreshOnSentenceBoundary(const TypingContext& context);
    void extractContent(const TypingContext& context, const AXElement& element);
    void captureTask(std::optional<std::int32_t> pid, std::string bundle, bool force);
    void pushSummary(const std::string& rawText, const std::string& bundle, bool force);

    ContextReaderServices m_services;
    ScreenContextReader m_reader;
    bool m_captureInFlight = false;
    std::optional<std::string> m_lastContentKey;
    std::optional<std::string> m_lastSummaryKey;
    bool m_wasAtSentenceBoundary = false;
    AliveToken m_alive;
};

} // namespace veln
