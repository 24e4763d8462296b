// The debug window's content: everything the prediction pipeline is fed and what it produced, live
// (the activity feed, the model requests, the capture attempts, the behaviour events, the status,
// the clipboard, the screen text, the assembled context, the history and the diagnostic log), with
// the buttons that clear, pause, export or copy them. It keeps only what it copies from the
// system once a second (in the hosting window's view state, gone with the window) and otherwise
// reads the shared stores, re-rendering whenever one publishes. Built by the app shell; main thread.
#pragma once

#include "base/Clock.h"
#include "context/BehaviorEvent.h"
#include "context/CaptureLog.h"
#include "coordinator/PredictionLog.h"
#include "coordinator/PredictionRecord.h"
#include "platform/BitmapImage.h"
#include "platform/Geometry.h"
#include "ui/kit/Binding.h"
#include "ui/kit/Element.h"
#include "ui/kit/ViewContext.h"
#include "ui/kit/WindowHost.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veln::ui {

class DebugView {
public:
    // What the window copies from the system at each refresh, and the clipboard image's recognised
    // text. Replaced whole at every change.
    struct State {
        std::string clipText;
        std::shared_ptr<const BitmapImage> clipImage;
        // The image's preview as PNG, at the size the section draws it; empty when it could not
        // be made (the section then draws a placeholder of that size).
        std::string clipPreviewPng;
        std::string clipImageOCR;
        // The pasteboard holds an item its owner marked concealed (a password manager) or
        // auto-generated: nothing of it is read, shown or recognised.
        bool clipConcealed = false;
        std::string assembled;
        std::vector<std::string> lexicon;
        std::int64_t correctionCount = 0;
        // Which recognition may still write its result: only the latest one asked for, and none
        // once the image it read is gone from the pasteboard.
        std::uint64_t ocrRequest = 0;
        // The pasteboard's change count at the refresh.
        std::int64_t clipChange = 0;
    };

    static constexpr Size idealSize{640, 860};
    static constexpr double minWidth = 600;
    static constexpr double minHeight = 760;
    static constexpr Millis refreshInterval{1000};
    // The refresh assembles the context within this many characters; the lexicon holds at most
    // this many words.
    static constexpr int assembledChars = 600;
    static constexpr std::size_t lexiconWords = 24;

    // A new window host on a fresh view: empty state, refreshed as it first appears.
    static std::shared_ptr<WindowHost> make();
    // The whole window, built in the hosting window's root context.
    static Element body(ViewContext& ctx);

    // The refresh: the pasteboard, the assembled context, the lexicon and the correction count,
    // read anew over `previous` (which only lends the recognised text and the request counter).
    static State refreshed(const State& previous);
    // Starts recognition of the clipboard image held in `state`; the result lands in `state` when
    // this is still the latest request and the image is still on the pasteboard.
    static void ocrClipboardImage(const Binding<std::shared_ptr<const State>>& state);

    // The layout building blocks of every section.
    static Element section(std::string_view title, Element content);
    static Element kv(std::string key, std::string value);
    static Element monoBlock(std::string text, std::optional<double> height = std::nullopt);
    // The block's height: the given one, else the text's characters / 3.2 kept within 40…220.
    static double monoBlockHeight(std::string_view text, std::optional<double> height);
    // The size a clipboard image is drawn at: at most 120 points high and as wide as the
    // column, aspect ratio kept, never enlarged.
    static Size previewSize(int width, int height);

    // Rows and lines of the log sections.
    static Element predictionRow(const PredictionLog::Record& record);
    static Element captureRow(const CaptureLog::Record& record);
    static std::string eventLine(const BehaviorEvent& event);
    static std::string historyLine(const PredictionRecord& record);

    // The twelve section titles as built (before the frame upper-cases them), from the stores.
    static std::vector<std::string> sectionTitles();

private:
    // A switch the Status section lists: its row's key and id, the setting (its key in the
    // settings store's list), and the words it shows for on and off. The window re-renders when
    // any of them changes.
    struct SwitchRow {
        const char* key;
        const char* id;
        const char* setting;
        const char* on;
        const char* off;
    };
    static const std::vector<SwitchRow>& switchRows();

    static Element header();
    static Element activitySection();
    static Element predictionsSection();
    static Element captureSection();
    static Element profileSection(const State& state);
    static Element eventSection();
    static Element statusSection();
    static Element clipboardSection(const State& state, const Binding<std::shared_ptr<const State>>& binding);
    static Element screenSection();
    static Element assembledSection(const State& state);
    static Element lastPredictionSection();
    static Element historySection();
    static Element logsSection();
};

} // namespace veln::ui
