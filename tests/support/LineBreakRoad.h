// The checks every road's real-application tests make of a key that ends the line and of typing at
// a person's pace: what the application holds, what the coordinator shows, and nothing else. Each
// session hands in its own ways to type, to run the application and to read the field. Header
// only (the programs that use it link the coordinator); test thread.
#pragma once

#include "coordinator/AppCoordinator.h"
#include "coordinator/GhostOverlayController.h"
#include "support/PersonsPace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace veln::test {

struct LineBreakRoad {
    AppCoordinator& coordinator;
    // Types one character (a line feed is Return).
    std::function<void(char)> typeKey;
    // Runs the application until the condition holds; false after the time-out.
    std::function<bool(const std::function<bool()>&, std::chrono::milliseconds)> runUntil;
    // The field's text as the application holds it.
    std::function<std::string()> text;
    // The application reads the caret's paragraph, not the whole text (a field read only through
    // the input method: GTK tells it the paragraph around the caret).
    bool readsTheParagraph = false;

    // Return pressed while the ghost for `left` (the text read before the caret) shows: the field
    // gets the line break, the ghost goes, none painted for `left` shows again, and the next one is
    // painted for the new line, without a space before its first word. `typeKey` is not asked to
    // type anything else.
    ::testing::AssertionResult returnEndsTheGhost(const std::string& left)
    {
        const auto& overlay = coordinator.overlay();
        if (overlay.currentSuggestion().empty() || overlay.paintedLeftText() != left)
            return ::testing::AssertionFailure() << "no ghost for \"" << left << "\" before Return";
        typeKey('\n');
        const std::string newLine = left + "\n";
        bool hidden = false;
        std::string stale;
        std::string held;
        const bool shown = runUntil(
            [&] {
                // Once the old line's ghost has gone, no ghost painted for the old line may show.
                const bool oldLine = !overlay.currentSuggestion().empty() && overlay.paintedLeftText() == left;
                if (!oldLine)
                    hidden = true;
                else if (hidden)
                    stale = overlay.currentSuggestion();
                held = text();
                const std::string& painted = overlay.paintedLeftText();
                const bool forTheNewLine = painted == newLine || (readsTheParagraph && painted.empty());
                const std::string& next = overlay.currentSuggestion();
                return held.ends_with(newLine) && forTheNewLine && !next.empty() && next.front() != ' ';
            },
            std::chrono::seconds(20));
        if (!stale.empty())
            return ::testing::AssertionFailure() << "the old line's ghost \"" << stale << "\" came back after Return";
        if (!shown)
            return ::testing::AssertionFailure()
                   << "after Return the field holds \"" << escaped(held) << "\"; the ghost is \""
                   << escaped(overlay.currentSuggestion()) << "\", painted for \"" << escaped(overlay.paintedLeftText())
                   << "\"";
        return ::testing::AssertionSuccess();
    }

    // Types `typed` (line feeds are Returns) at a person's pace, a key every 40 to 80 ms, with the
    // ghosts coming and going between the keys: the field ends holding `before` and exactly that.
    ::testing::AssertionResult typedAtAPersonsPaceLands(const std::string& before, const std::string& typed)
    {
        typeAtAPersonsPace(typed, typeKey, [&](std::chrono::milliseconds pause) {
            runUntil([] { return false; }, pause);
        });
        std::string held;
        const std::string expected = before + typed;
        if (runUntil([&] { return (held = text()) == expected; }, std::chrono::seconds(15)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the field holds \"" << escaped(held) << "\", not \""
                                             << escaped(expected) << "\"";
    }

    // Line breaks written out, so that a failure reads on one line.
    static std::string escaped(const std::string& text)
    {
        std::string out;
        for (const char c : text)
            out += c == '\n' ? std::string("\\n") : std::string(1, c);
        return out;
    }
};

// Sixty characters with two line breaks, as a person writes a short note.
inline constexpr const char* kNoteWithReturns = "See you at noon.\nThe room is booked.\nBring the notes please.";

} // namespace veln::test
