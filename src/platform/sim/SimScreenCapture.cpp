#include "platform/sim/SimScreenCapture.h"

#include "base/MainLoop.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SceneRenderer.h"
#include "platform/sim/SimElement.h"
#include "platform/sim/SimText.h"
#include "platform/sim/SimpleFontMetrics.h"

#include <algorithm>

namespace veln::sim {

namespace {

constexpr Colour kInk{0.1, 0.1, 0.1};
constexpr Colour kTitleBar{0.92, 0.92, 0.92};
constexpr Colour kBorder{0.75, 0.75, 0.75};
constexpr Colour kWindow{1, 1, 1};
constexpr Colour kDesktopBackground{0.35, 0.45, 0.6};
constexpr double kTitleBarHeight = 28;
constexpr double kLabelFontSize = 13;

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return lines;
        start = end + 1;
    }
}

void addLines(Scene& scene, const std::string& text, Point origin, double fontSize, Rect clip)
{
    const double lineHeight = SimpleFontMetrics::lineHeight(fontSize);
    double y = origin.y;
    for (auto& line : splitLines(text)) {
        if (y > clip.maxY())
            break;
        scene.items.emplace_back(SceneText{Point{origin.x, y}, fontSize, std::move(line), kInk, clip});
        y += lineHeight;
    }
}

Rect offset(const Rect& r, Point by)
{
    return Rect(r.origin.x - by.x, r.origin.y - by.y, r.size.width, r.size.height);
}

Rect intersection(const Rect& a, const Rect& b)
{
    const double x0 = std::max(a.minX(), b.minX());
    const double y0 = std::max(a.minY(), b.minY());
    const double x1 = std::min(a.maxX(), b.maxX());
    const double y1 = std::min(a.maxY(), b.maxY());
    return Rect(x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0));
}

// What an element shows, in the coordinates of `base` (the captured rectangle's top left).
void addElement(Scene& scene, const SimElement& e, Point base, Rect windowClip)
{
    if (!e.alive)
        return;
    if (e.frame && e.kind != ElementKind::window && e.kind != ElementKind::application) {
        const Rect frame = offset(*e.frame, base);
        const Rect clip = intersection(frame, windowClip);
        if (e.kind == ElementKind::textField) {
            scene.items.emplace_back(SceneFill{Rect(frame.minX(), frame.maxY() - 1, frame.width(), 1), kBorder});
            std::string text;
            if (e.isSecure()) {
                for (std::size_t i = 0; i < e.text.size(); ++i)
                    text += "\u2022";
            } else {
                text = SimText::toUtf8(e.text);
            }
            addLines(scene, text, Point{frame.minX() + 4, frame.minY() + 3}, e.fontSize, clip);
        } else if (e.kind == ElementKind::webArea && e.web) {
            const Point origin{e.web->textOrigin.x - base.x, e.web->textOrigin.y - base.y};
            addLines(scene, SimText::toUtf8(e.web->text), origin, e.web->fontSize, clip);
        } else {
            std::optional<std::string> label;
            if (auto it = e.fixed.find("AXValue"); it != e.fixed.end())
                label = it->second.asString();
            if (!label)
                label = e.title;
            if (label)
                addLines(scene, *label, Point{frame.minX() + 4, frame.minY() + 3}, kLabelFontSize, clip);
        }
    }
    for (const auto& child : e.children)
        addElement(scene, *child, base, windowClip);
}

void addWindow(Scene& scene, const SimElement& window, const Rect& quartzFrame, Point base)
{
    const Rect frame = offset(quartzFrame, base);
    scene.items.emplace_back(SceneFill{frame, kWindow});
    const Rect titleBar(frame.minX(), frame.minY(), frame.width(), std::min(kTitleBarHeight, frame.height()));
    scene.items.emplace_back(SceneFill{titleBar, kTitleBar});
    if (window.title && !window.title->empty()) {
        const double width = SceneRenderer::textWidth(*window.title, kLabelFontSize);
        const double x = frame.minX() + std::max(80.0, (frame.width() - width) / 2);
        scene.items.emplace_back(SceneText{Point{x, frame.minY() + 7}, kLabelFontSize, *window.title, kInk, titleBar});
    }
    const Rect content(frame.minX(), frame.minY() + titleBar.height(), frame.width(), frame.height() - titleBar.height());
    for (const auto& child : window.children)
        addElement(scene, *child, base, content);
}

template <typename Value, typename Handler>
void answerLater(Handler handler, Value value)
{
    if (auto* loop = MainLoop::installed())
        loop->post([handler = std::move(handler), value = std::move(value)]() mutable { handler(std::move(value)); });
}

} // namespace

SimScreenCapture::SimScreenCapture(std::weak_ptr<Desktop> desktop)
    : m_desktop(std::move(desktop))
{
}

bool SimScreenCapture::requestAccess()
{
    ++m_accessRequests;
    return m_granted;
}

void SimScreenCapture::shareableContent(bool onScreenWindowsOnly, bool includeDesktopWindows, ContentHandler handler)
{
    (void)onScreenWindowsOnly;
    (void)includeDesktopWindows; // the simulated desktop draws no desktop windows of its own
    ++m_contentRequests;
    auto desktop = m_desktop.lock();
    if (!desktop || !m_granted || m_contentFails) {
        answerLater(std::move(handler), std::optional<ShareableContent>());
        return;
    }
    ShareableContent content;
    for (const WindowInfo& info : desktop->onScreenWindows().value_or(std::vector<WindowInfo>{})) {
        if (!desktop->windowElement(info.number))
            continue;
        CaptureWindow w;
        w.windowID = static_cast<std::uint32_t>(info.number);
        w.frame = info.bounds.value_or(Rect());
        w.isOnScreen = true;
        if (auto app = desktop->application(info.ownerPid))
            w.owningApplication = CaptureApplication{app->pid, app->bundleIdentifier.value_or("")};
        content.windows.push_back(std::move(w));
    }
    std::uint32_t id = 1;
    for (const Screen& s : desktop->screens())
        content.displays.push_back(CaptureDisplay{id++, s.frame.width(), s.frame.height()});
    answerLater(std::move(handler), std::optional<ShareableContent>(std::move(content)));
}

std::optional<Scene> SimScreenCapture::windowScene(std::uint32_t windowID) const
{
    auto desktop = m_desktop.lock();
    if (!desktop)
        return std::nullopt;
    auto element = desktop->windowElement(windowID);
    if (!element || !element->frame)
        return std::nullopt;
    const Rect frame = *element->frame;
    Scene scene;
    scene.width = frame.width();
    scene.height = frame.height();
    addWindow(scene, *element, frame, frame.origin);
    return scene;
}

std::optional<Scene> SimScreenCapture::displayScene(std::uint32_t displayID) const
{
    auto desktop = m_desktop.lock();
    if (!desktop)
        return std::nullopt;
    const auto screens = desktop->screens();
    if (displayID == 0 || displayID > screens.size())
        return std::nullopt;
    // Screens have a bottom-left origin on the first screen; windows a top-left one.
    const double firstHeight = screens.front().frame.height();
    const Rect s = screens[displayID - 1].frame;
    const Rect quartz(s.minX(), firstHeight - s.maxY(), s.width(), s.height());
    Scene scene;
    scene.width = quartz.width();
    scene.height = quartz.height();
    scene.items.emplace_back(SceneFill{Rect(0, 0, scene.width, scene.height), kDesktopBackground});
    auto windows = desktop->onScreenWindows().value_or(std::vector<WindowInfo>{});
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        auto element = desktop->windowElement(it->number);
        if (element && it->bounds && it->bounds->intersects(quartz))
            addWindow(scene, *element, *it->bounds, quartz.origin);
    }
    return scene;
}

void SimScreenCapture::captureWindow(std::uint32_t windowID, CaptureConfiguration configuration, ImageHandler handler)
{
    m_requests.push_back(Request{Kind::window, windowID, configuration});
    if (!m_granted || m_windowCaptureFails) {
        answerLater(std::move(handler), std::optional<BitmapImage>());
        return;
    }
    renderLater(windowScene(windowID), configuration, std::move(handler));
}

void SimScreenCapture::captureDisplay(std::uint32_t displayID, CaptureConfiguration configuration, ImageHandler handler)
{
    m_requests.push_back(Request{Kind::display, displayID, configuration});
    if (!m_granted || m_displayCaptureFails) {
        answerLater(std::move(handler), std::optional<BitmapImage>());
        return;
    }
    renderLater(displayScene(displayID), configuration, std::move(handler));
}

void SimScreenCapture::renderLater(std::optional<Scene> scene, CaptureConfiguration configuration, ImageHandler handler)
{
    if (!scene) {
        answerLater(std::move(handler), std::optional<BitmapImage>());
        return;
    }
    MainLoop* loop = MainLoop::installed();
    if (!m_renderer)
        m_renderer = std::make_unique<SerialExecutor>("sim-capture", SerialExecutor::OnDestroy::drain);
    m_renderer->submit([loop, scene = std::move(*scene), configuration, handler = std::move(handler)]() mutable {
        auto image = SceneRenderer::render(scene, configuration.width, configuration.height);
        if (loop)
            loop->post([handler = std::move(handler), image = std::move(image)]() mutable { handler(std::move(image)); });
    });
}

} // namespace veln::sim
