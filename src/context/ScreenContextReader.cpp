#include "context/ScreenContextReader.h"

#include "state/SettingsStore.h"
#include "base/MainLoop.h"
#include "base/Text.h"
#include "context/TextRecognitionQueue.h"
#include "platform/Platform.h"
#include "platform/ScreenCapture.h"
#include "platform/Workspace.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <unistd.h>

namespace veln {

namespace {

constexpr std::string_view kOwnBundleID = "app.tarno.Tarno";

constexpr std::array<std::string_view, 30> kChromeWords{
    "explorer", "outline", "timeline", "problems", "output", "terminal", "debug console",
    "source control", "extensions", "run", "view", "edit", "file", "window", "help", "format",
    "insert", "tools", "start", "welcome", "untitled", "clipboard", "cliphoard", "sidebar", "menu",
    "toolbar", "settings", "preferences", "search", "debug"};

constexpr std::u32string_view kBullets = U"\u203A\u00BB\u25B8\u25BE\u25BF\u25B6\u25C0<>\u2022\u00B7\u25CF\u25CB\u25E6|\u2014\u2013";
constexpr std::array<std::string_view, 4> kCurrencySigns{"$", "\u00A3", "\u20AC", "\u00A5"};
constexpr double kSameLineTolerance = 0.02;

bool isSpaceOrTab(char32_t cp)
{
    return cp == U'\t' || u_charType(static_cast<UChar32>(cp)) == U_SPACE_SEPARATOR;
}

bool isBulletCharacter(std::string_view character)
{
    const std::u32string scalars = text::toCodePoints(character);
    return !scalars.empty() && std::all_of(scalars.begin(), scalars.end(), [](char32_t cp) {
        return kBullets.find(cp) != std::u32string_view::npos;
    });
}

std::string reduceLine(std::string_view raw)
{
    const std::string trimmed = text::trimmedWhere(raw, isSpaceOrTab);
    const auto characters = text::graphemes(trimmed);
    std::size_t skip = 0;
    while (skip < characters.size() && (characters[skip] == " " || isBulletCharacter(characters[skip])))
        ++skip;
    std::string rest;
    for (std::size_t i = skip; i < characters.size(); ++i)
        rest += characters[i];
    return text::trimmedWhere(rest, isSpaceOrTab);
}

bool acceptLine(const std::string& line)
{
    if (text::graphemeCount(line) < 2)
        return false;
    for (std::string_view sign : kCurrencySigns)
        if (line.find(sign) != std::string::npos)
            return true;
    const std::u32string scalars = text::toCodePoints(line);
    if (std::any_of(scalars.begin(), scalars.end(), text::isDigit))
        return true;
    if (std::count_if(scalars.begin(), scalars.end(), text::isLetter) < 2)
        return false;
    const std::string lowered = text::lowercased(line);
    return std::find(kChromeWords.begin(), kChromeWords.end(), lowered) == kChromeWords.end();
}

bool readsBefore(const TextObservation& a, const TextObservation& b)
{
    const double ca = a.boundingBox.minY() + a.boundingBox.height() / 2;
    const double cb = b.boundingBox.minY() + b.boundingBox.height() / 2;
    if (std::abs(ca - cb) > kSameLineTolerance)
        return ca > cb;
    return a.boundingBox.minX() < b.boundingBox.minX();
}

std::int32_t ownProcessID(Workspace& workspace)
{
    for (const auto& app : workspace.runningApplications())
        if (app.bundleIdentifier == kOwnBundleID)
            return app.pid;
    return static_cast<std::int32_t>(::getpid());
}

template <typename Handler, typename Value>
void replyLater(Handler handler, Value value)
{
    MainLoop::main().post([handler = std::move(handler), value = std::move(value)]() mutable { handler(std::move(value)); });
}

} // namespace

ScreenContextReader::ScreenContextReader()
    : ScreenContextReader([] { return SettingsStore::shared().model(); })
{
}

ScreenContextReader::ScreenContextReader(TierSource tierSource)
    : m_tierSource(std::move(tierSource))
    , m_profile(ContextProfile::forModel(ModelChoice::varo))
{
}

int ScreenContextReader::maxCharsFor(ModelChoice tier)
{
    switch (tier) {
    case ModelChoice::zuvo:
        return 650;
    case ModelChoice::varo:
        return 800;
    case ModelChoice::drume:
        return 1100;
    }
    return 800;
}

std::pair<int, int> ScreenContextReader::renderSize(double width, double height, int resolution)
{
    const double longer = std::max(width, height);
    if (longer > 0) {
        const double scale = std::min(1.0, resolution / longer);
        const int w = std::max(1, static_cast<int>(std::lround(width * scale)));
        const int h = std::max(1, static_cast<int>(std::lround(height * scale)));
        return {w, h};
    }
    return {static_cast<int>(width), static_cast<int>(height)};
}

std::pair<int, int> ScreenContextReader::renderSize(double width, double height) const
{
    return renderSize(width, height, m_profile.screenshotResolution);
}

void ScreenContextReader::captureAndOCR(TextHandler done)
{
    VELN_ASSERT_MAIN();
    const ModelChoice tier = m_tierSource();
    m_profile = ContextProfile::forModel(tier);
    m_maxChars = maxCharsFor(tier);

    auto capture = Platform::current().screenCapture;
    if (!capture || !capture->preflightAccess()) {
        replyLater(std::move(done), std::optional<std::string>());
        return;
    }
    captureFrontmostWindow(m_alive.guard([this, done = std::move(done)](std::optional<BitmapImage> image) mutable {
        if (!image) {
            done(std::nullopt);
            return;
        }
        ocr(std::move(*image), m_alive.guard([this, done = std::move(done)](std::string raw) mutable {
            std::string cleaned = cleanOCR(raw);
            if (cleaned.empty()) {
                done(std::nullopt);
                return;
            }
            if (text::graphemeCount(cleaned) > static_cast<std::size_t>(m_maxChars))
                cleaned = text::graphemePrefix(cleaned, static_cast<std::size_t>(m_maxChars));
            done(std::move(cleaned));
        }));
    }));
}

void ScreenContextReader::captureFrontmostWindow(std::function<void(std::optional<BitmapImage>)> done)
{
    Platform& platform = Platform::current();
    const auto frontmost = platform.workspace->frontmostApplication();
    const std::int32_t ownPid = ownProcessID(*platform.workspace);
    auto capture = platform.screenCapture;

    capture->shareableContent(true, true, m_alive.guard([this, capture, frontmost, ownPid, done = std::move(done)](std::optional<ShareableContent> content) mutable {
        if (!content) {
            done(std::nullopt);
            return;
        }
        const CaptureWindow* best = nullptr;
        for (const CaptureWindow& w : content->windows) {
            if (!w.isOnScreen || !w.owningApplication || w.owningApplication->processID == ownPid)
                continue;
            if (frontmost && w.owningApplication->processID != frontmost->pid)
                continue;
            if (!(w.frame.width() > kMinWindowSide && w.frame.height() > kMinWindowSide))
                continue;
            if (!best || w.frame.width() * w.frame.height() > best->frame.width() * best->frame.height())
                best = &w;
        }

        const auto captureDisplay = [this, capture, displays = content->displays](std::function<void(std::optional<BitmapImage>)> reply) {
            const std::uint32_t mainID = capture->mainDisplayID();
            auto it = std::find_if(displays.begin(), displays.end(), [&](const CaptureDisplay& d) { return d.displayID == mainID; });
            if (it == displays.end() && !displays.empty())
                it = displays.begin();
            if (it == displays.end()) {
                reply(std::nullopt);
                return;
            }
            const auto [w, h] = renderSize(it->width, it->height);
            capture->captureDisplay(it->displayID, CaptureConfiguration{w, h, false}, std::move(reply));
        };

        if (!best) {
            captureDisplay(std::move(done));
            return;
        }
        const auto [w, h] = renderSize(best->frame.width(), best->frame.height());
        capture->captureWindow(best->windowID, CaptureConfiguration{w, h, false},
                               m_alive.guard([captureDisplay, done = std::move(done)](std::optional<BitmapImage> image) mutable {
                                   if (image) {
                                       done(std::move(image));
                                       return;
                                   }
                                   captureDisplay(std::move(done));
                               }));
    }));
}

void ScreenContextReader::orderLines(std::vector<TextObservation>& lines)
{
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::size_t j = i;
        while (j > 0 && readsBefore(lines[j], lines[j - 1])) {
            std::swap(lines[j], lines[j - 1]);
            --j;
        }
    }
}

void ScreenContextReader::ocr(BitmapImage image, std::function<void(std::string)> done)
{
    VELN_ASSERT_MAIN();
    auto recognizer = Platform::current().textRecognizer;
    if (!recognizer || image.isEmpty()) {
        replyLater(std::move(done), std::string());
        return;
    }
    TextRecognitionQueue::shared().submit(
        [recognizer, image = std::move(image)]() {
            const BitmapImage fitted = image.scaledToFit(kMaxOcrPixels);
            auto observations = recognizer->recognize(fitted);
            if (!observations)
                return std::string();
            orderLines(*observations);
            std::string out;
            bool first = true;
            for (const auto& o : *observations) {
                if (o.candidates.empty())
                    continue;
                if (!first)
                    out += '\n';
                out += text::repairUtf8(o.candidates.front());
                first = false;
            }
            return out;
        },
        [done = std::move(done)](std::optional<std::string> text) { done(text.value_or(std::string())); });
}

std::string ScreenContextReader::cleanOCR(std::string_view text)
{
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view piece = text.substr(start, end - start);
        start = end + 1;
        if (piece.empty())
            continue;
        std::string line = reduceLine(piece);
        if (!acceptLine(line))
            continue;
        if (!out.empty())
            out += '\n';
        out += line;
    }
    return text::trimmed(out);
}

} // namespace veln
