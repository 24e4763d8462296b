#include "ui/whatsnew/WhatsNewView.h"

#include "ui/kit/Views.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace veln {

using namespace ui;

namespace {

// Rows are identified by their text; a text the file repeats gets "#2", "#3"… so that the list
// keeps unique identities instead of refusing to build.
std::vector<std::pair<std::string, std::string>> keyedNoteItems(const std::vector<std::string>& items)
{
    std::map<std::string, int> seen;
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(items.size());
    for (const auto& item : items) {
        const int count = ++seen[item];
        keyed.emplace_back(count == 1 ? item : item + "#" + std::to_string(count), item);
    }
    return keyed;
}

} // namespace

WhatsNewView::WhatsNewView(ReleaseNotes notes, std::function<void()> onDismiss)
    : m_notes(std::move(notes))
    , m_onDismiss(std::move(onDismiss))
{
}

Element WhatsNewView::body() const
{
    Element header = VStack(StackSpec{Alignment::center, 10},
                            AppIcon().frame(56, 56).cornerRadius(13).id("icon"),
                            ui::Text("What's new in Veln " + m_notes.version).font(Font::title2()).bold().id("title"),
                            ui::Text(m_notes.headline).font(Font::callout()).foreground(Color::secondary()).id("headline"))
                         .padding(Edge::top, 28)
                         .padding(Edge::bottom, 18);

    Element rows = ForEach(
        keyedNoteItems(m_notes.items), [](const auto& keyed) { return keyed.first; },
        [](const auto& keyed) {
            return HStack(StackSpec{Alignment::top, 10},
                          ui::Image("sparkle").foreground(Color::tint()).font(Font::caption()).padding(Edge::top, 2),
                          ui::Text(keyed.second).font(Font::callout()),
                          Spacer(0));
        });
    Element list = ScrollView(VStack(StackSpec{Alignment::leading, 12}, std::move(rows)).padding(Edge::horizontal, 28))
                       .showsIndicators(true)
                       .frame(FrameSpec{.maxHeight = 260})
                       .id("items");

    auto onDismiss = m_onDismiss;
    Element button = Button([onDismiss] { if (onDismiss) onDismiss(); },
                            ui::Text("Start typing").frame(FrameSpec{.maxWidth = infinity}))
                         .buttonStyle(ButtonStyle::borderedProminent)
                         .controlSize(ControlSize::large)
                         .id("startTyping");
    // In a column, so that the button stretches with its label.
    Element buttonArea =
        VStack(StackSpec{Alignment::center, 0}, std::move(button)).padding(16).frame(FrameSpec{.maxWidth = infinity});

    return VStack(StackSpec{Alignment::center, 0}, std::move(header), std::move(list), Divider(), std::move(buttonArea))
        .frame(width, height)
        .background(Material::regular);
}

std::shared_ptr<WindowHost> WhatsNewView::host() const
{
    WhatsNewView view = *this;
    return WindowHost::create("WhatsNewView", Size{width, height},
                              [view = std::move(view)](ViewContext&) { return view.body(); });
}

} // namespace veln
