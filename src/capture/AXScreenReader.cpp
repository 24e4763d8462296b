#include "capture/AXScreenReader.h"

#include "base/MainLoop.h"
#include "base/Text.h"
#include "capture/AXProcessActivator.h"
#include "capture/SensitiveContent.h"
#include "capture/WebTextReader.h"
#include "platform/Platform.h"
#include "platform/Accessibility.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <set>
#include <string_view>
#include <vector>

namespace veln::AXScreenReader {

namespace {

constexpr double messagingTimeout = 0.25;
constexpr Millis walkBudget{300};
// A browser's chrome comes before its page in the tree: a walk through it takes hundreds of calls.
constexpr Millis pageWalkBudget{1000};
constexpr std::size_t maxElements = 400;
constexpr int maxDepth = 10;
constexpr std::size_t childrenPerElement = 60;
constexpr std::size_t collectChars = 2000;
constexpr std::size_t snippetChars = 1000;
constexpr std::size_t resultChars = 1000;
constexpr double rowHeight = 12;
constexpr std::size_t pageMaxElements = 120;
constexpr int pageMaxParentDepth = 7;
constexpr std::size_t pageChildren = 40;

Accessibility& ax() { return *Platform::current().accessibility; }

struct Snippet {
    std::string text;
    std::optional<Point> pos;
    std::size_t order = 0;
};

const std::set<std::string, std::less<>>& skipRoles()
{
    static const std::set<std::string, std::less<>> roles{"AXMenuBar", "AXMenuBarItem", "AXMenu", "AXMenuItem",
                                                          "AXToolbar", "AXScrollBar", "AXValueIndicator", "AXGrowArea"};
    return roles;
}

const std::set<std::string, std::less<>>& valueRoles()
{
    static const std::set<std::string, std::less<>> roles{"AXStaticText", "AXTextField", "AXTextArea", "AXHeading", "AXComboBox"};
    return roles;
}

const std::set<std::string, std::less<>>& titleRoles()
{
    static const std::set<std::string, std::less<>> roles{"AXHeading", "AXLink"};
    return roles;
}

std::optional<std::string> copyString(const AXElement& e, std::string_view attribute)
{
    return ax().copyAttribute(e, attribute).value.asString();
}

// A non-empty list of elements; an empty list counts as none.
std::optional<std::vector<AXElement>> copyElements(const AXElement& e, std::string_view attribute)
{
    auto list = ax().copyAttribute(e, attribute).value.asElements();
    if (!list || list->empty())
        return std::nullopt;
    return list;
}

// Any size is accepted here, unlike the caret readers.
std::optional<Rect> frameQuartz(const AXElement& e)
{
    auto position = ax().copyAttribute(e, "AXPosition").value.asPoint();
    auto size = ax().copyAttribute(e, "AXSize").value.asSize();
    if (!position || !size)
        return std::nullopt;
    return Rect(*position, *size);
}

// Intersection that, unlike Rect::intersects, accepts zero-size frames lying inside the window.
bool overlaps(const Rect& a, const Rect& b)
{
    return a.minX() <= b.maxX() && b.minX() <= a.maxX() && a.minY() <= b.maxY() && b.minY() <= a.maxY();
}

AXElement focusedWindow(std::int32_t pid)
{
    AXElement app = ax().application(pid);
    ax().setMessagingTimeout(app, messagingTimeout);
    if (AXElement w = ax().copyAttribute(app, "AXFocusedWindow").value.asElement())
        return w;
    if (AXElement w = ax().copyAttribute(app, "AXMainWindow").value.asElement())
        return w;
    if (auto windows = copyElements(app, "AXWindows"))
        return windows->front();
    return nullptr;
}

std::string assemble(std::vector<Snippet> snippets)
{
    std::vector<Snippet> placed;
    std::vector<Snippet> unplaced;
    for (auto& s : snippets)
        (s.pos ? placed : unplaced).push_back(std::move(s));
    std::stable_sort(placed.begin(), placed.end(), [](const Snippet& a, const Snippet& b) {
        const auto rowA = static_cast<long long>(std::trunc(a.pos->y / rowHeight));
        const auto rowB = static_cast<long long>(std::trunc(b.pos->y / rowHeight));
        if (rowA != rowB)
            return rowA < rowB;
        if (a.pos->x != b.pos->x)
            return a.pos->x < b.pos->x;
        return a.order < b.order;
    });
    std::string joined;
    const std::string* previous = nullptr;
    auto add = [&](const Snippet& s) {
        if (previous && *previous == s.text)
            return;
        if (previous)
            joined += '\n';
        joined += s.text;
        previous = &s.text;
    };
    for (const auto& s : placed)
        add(s);
    for (const auto& s : unplaced)
        add(s);
    return text::graphemePrefix(text::trimmed(joined), resultChars);
}

std::string collect(const AXElement& window)
{
    const SteadyTime deadline = MainLoop::main().now() + walkBudget;
    const std::optional<Rect> windowFrame = frameQuartz(window);
    std::deque<std::pair<AXElement, int>> queue{{window, 0}};
    std::vector<Snippet> snippets;
    std::size_t total = 0;
    std::size_t taken = 0;

    while (!queue.empty()) {
        if (MainLoop::main().now() >= deadline)
            break;
        auto [e, depth] = std::move(queue.front());
        queue.pop_front();
        ++taken;
        ax().setMessagingTimeout(e, messagingTimeout);
        const std::string role = copyString(e, "AXRole").value_or("");

        bool skip = skipRoles().count(role) > 0 || role == "AXSecureTextField";
        if (!skip && role == "AXTextField")
            skip = copyString(e, "AXSubrole") == "AXSecureTextField";

        bool leaf = skip;
        if (!skip) {
            std::optional<std::string> candidate;
            if (role == "AXWebArea") {
                if (auto page = WebTextReader::documentText(e, snippetChars)) {
                    auto frame = frameQuartz(e);
                    total += text::graphemeCount(*page);
                    snippets.push_back({std::move(*page), frame ? std::optional(frame->origin) : std::nullopt, snippets.size()});
                    leaf = true;
                }
            } else if (valueRoles().count(role)) {
                auto v = copyString(e, "AXValue");
                candidate = v && !v->empty() ? v : copyString(e, "AXTitle");
            } else if (titleRoles().count(role)) {
                auto t = copyString(e, "AXTitle");
                candidate = t && !t->empty() ? t : copyString(e, "AXDescription");
            }
            if (candidate) {
                const std::string trimmed = text::trimmed(*candidate);
                if (text::graphemeCount(trimmed) > 1) {
                    auto frame = frameQuartz(e);
                    const bool offWindow = frame && windowFrame && !overlaps(*frame, *windowFrame);
                    if (!offWindow) {
                        std::string cut = text::graphemePrefix(trimmed, snippetChars);
                        total += text::graphemeCount(cut);
                        snippets.push_back({std::move(cut), frame ? std::optional(frame->origin) : std::nullopt, snippets.size()});
                        leaf = true;
                    }
                }
            }
        }
        if (!leaf && depth < maxDepth) {
            auto children = copyElements(e, "AXVisibleChildren");
            if (!children)
                children = copyElements(e, "AXChildren");
            if (children) {
                const std::size_t n = std::min(children->size(), childrenPerElement);
                for (std::size_t i = 0; i < n; ++i)
                    queue.emplace_back((*children)[i], depth + 1);
            }
        }
        if (taken >= maxElements || total >= collectChars)
            break;
    }
    return assemble(std::move(snippets));
}

} // namespace

std::optional<std::string> visibleText(std::int32_t pid)
{
    AXProcessActivator::activateIfNeeded(pid);
    AXElement window = focusedWindow(pid);
    if (!window)
        return std::nullopt;
    std::string text = collect(window);
    // Nothing from a window that shows bank names, card or account numbers or credentials.
    if (text.empty() || SensitiveContent::isSensitiveText(text))
        return std::nullopt;
    return text;
}

std::optional<std::string> focusedWindowTitle(std::int32_t pid)
{
    AXElement window = focusedWindow(pid);
    if (!window)
        return std::nullopt;
    return copyString(window, "AXTitle");
}

std::optional<Page> focusedPage(std::int32_t pid)
{
    // Read on main, often of a browser behind the application in front: a browser that answers
    // slowly (a busy machine) must not hold the loop for seconds.
    const SteadyTime deadline = MainLoop::main().now() + pageWalkBudget;
    AXProcessActivator::activateIfNeeded(pid);
    AXElement window = focusedWindow(pid);
    if (!window)
        return std::nullopt;
    const std::string windowTitle = copyString(window, "AXTitle").value_or("");
    std::deque<std::pair<AXElement, int>> queue{{window, 0}};
    std::size_t visited = 0;
    while (!queue.empty() && visited < pageMaxElements && MainLoop::main().now() < deadline) {
        auto [e, depth] = std::move(queue.front());
        queue.pop_front();
        ++visited;
        ax().setMessagingTimeout(e, messagingTimeout);
        if (copyString(e, "AXRole") == "AXWebArea") {
            // The page's own name where the web area gives one: a window's title may carry the
            // browser's name after the page's.
            std::string title = copyString(e, "AXTitle").value_or("");
            if (title.empty())
                title = windowTitle;
            AXValue raw = ax().copyAttribute(e, "AXURL").value;
            std::string url = raw.asURL() ? raw.asURL()->absoluteString : raw.asString().value_or("");
            if (!url.empty())
                return Page{title, url};
            if (!title.empty())
                return Page{title, ""};
            return std::nullopt;
        }
        if (depth <= pageMaxParentDepth) {
            if (auto children = copyElements(e, "AXChildren")) {
                const std::size_t n = std::min(children->size(), pageChildren);
                for (std::size_t i = 0; i < n; ++i)
                    queue.emplace_back((*children)[i], depth + 1);
            }
        }
    }
    return std::nullopt;
}

} // namespace veln::AXScreenReader
