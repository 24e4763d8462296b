// The text visible on screen: a capture of the frontmost application's largest window (or of the
// main display) at a size bounded by the model tier, recognised off the main thread, stripped of
// interface chrome and cut to the tier's length. ocr() and cleanOCR() are shared with the
// clipboard watcher. Owned by the coordinator for the life of the process; main thread.
//
// For the coordinator: captureAndOCR() answers on main, later, exactly once while the reader
// lives (nothing when permission is missing, nothing could be captured or no text remains). It
// does not guard against overlapping calls: run one capture at a time.
#pragma once

#include "base/AliveToken.h"
#include "context/ContextProfile.h"
#include "platform/BitmapImage.h"
#include "platform/TextRecognizer.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veln {

class ScreenContextReader {
public:
    using TextHandler = std::function<void(std::optional<std::string>)>;
    using TierSource = std::function<ModelChoice()>;

    // Recognition reads images of at most this many pixels (a 4K screen); larger ones are shrunk
    // first, which keeps one recognition to seconds and its memory bounded.
    static constexpr std::size_t kMaxOcrPixels = 3840 * 2160;
    // Windows must be larger than this in both directions (points) to be captured.
    static constexpr double kMinWindowSide = 100;

    // The tier comes from the "model" setting unless a test names its own source.
    ScreenContextReader();
    explicit ScreenContextReader(TierSource tierSource);
    ScreenContextReader(const ScreenContextReader&) = delete;
    ScreenContextReader& operator=(const ScreenContextReader&) = delete;

    // Both are set from the tier at the start of every capture.
    int maxChars() const { return m_maxChars; }
    const ContextProfile& profile() const { return m_profile; }

    void captureAndOCR(TextHandler done);

    // The capture size in pixels for a window or display of that size in points under the
    // current profile: the longer side brought down to the profile's resolution, never enlarged.
    std::pair<int, int> renderSize(double width, double height) const;
    static std::pair<int, int> renderSize(double width, double height, int resolution);
    static int maxCharsFor(ModelChoice tier);

    // The recognised lines of `image`, top to bottom and left to right, joined by line feeds; ""
    // when nothing was recognised or recognition failed or was turned away. Recognition runs on
    // the recognition queue with the installed platform's recogniser; `done` runs on main.
    static void ocr(BitmapImage image, std::function<void(std::string)> done);
    // The reading order of recognised lines: of two lines whose vertical centres differ by more
    // than 0.02, the higher first; otherwise the one further left first. That comparison is not a
    // strict weak ordering (nearby lines can chain), so the order is made by a stable insertion
    // pass that is defined for any comparison and equals a stable sort wherever one is.
    static void orderLines(std::vector<TextObservation>& lines);
    // The lines worth reading: bullets and list markers stripped, lines under two characters,
    // with fewer than two letters (unless they hold a digit or a currency sign) or that are a
    // single interface word ("File", "Settings", …) dropped.
    static std::string cleanOCR(std::string_view text);

private:
    void captureFrontmostWindow(std::function<void(std::optional<BitmapImage>)> done);

    TierSource m_tierSource;
    int m_maxChars = 800;
    ContextProfile m_profile;
    // Last: replies for a reader that is gone are dropped.
    AliveToken m_alive;
};

} // namespace veln
