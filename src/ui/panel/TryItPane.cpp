#include "ui/panel/TryItPane.h"

#include "platform/HostedTextField.h"
#include "platform/Platform.h"
#include "platform/WindowSystem.h"
#include "state/RuntimeStatus.h"
#include "ui/kit/Views.h"
#include "ui/panel/ControlPanelView.h"

#include <memory>
#include <utility>

namespace veln::ui {

namespace {

// The editor's field on the desktop and the subscription that copies its text into the panel.
struct TryItField {
    std::shared_ptr<HostedTextField> field;
    Subscription changes;
};

std::shared_ptr<TryItField> makeTryItField(ViewContext& ctx, const Binding<std::string>& tryItText)
{
    const View* host = ctx.hostView();
    auto windows = Platform::current().windows;
    if (!host || !windows)
        return nullptr;
    auto field = windows->makeTextField(*host, tryItText.get(), TryItPane::editorFontSize);
    if (!field)
        return nullptr;
    field->setFrameInContent(TryItPane::editorFrame());
    auto link = std::make_shared<TryItField>();
    link->field = field;
    // Typing and accepted suggestions land in the field; the panel's text follows it.
    std::weak_ptr<HostedTextField> weak = field;
    link->changes = field->onChange([weak, tryItText] {
        if (auto f = weak.lock(); f && f->text() != tryItText.get())
            tryItText.set(f->text());
    });
    return link;
}

} // namespace

std::string TryItPane::lastSuggestionLine(const std::string& suggestion)
{
    return "Last suggestion: " + suggestion;
}

std::vector<Element> TryItPane::content(ViewContext& ctx, const Binding<std::string>& tryItText)
{
    ctx.observe(RuntimeStatus::shared().lastSuggestion);
    std::vector<Element> column;
    column.push_back(ControlPanelView::card("Try it here", Component("tryItSection", [tryItText](ViewContext& section) {
                                                return tryItSection(section, tryItText);
                                            }))
                         .id("tryItCard"));
    column.push_back(footer());
    return column;
}

Element TryItPane::tryItSection(ViewContext& ctx, const Binding<std::string>& tryItText)
{
    // Made once, when the pane first shows, and gone with it: the desktop sees the editor only
    // while it is on screen.
    const Binding<std::shared_ptr<TryItField>> link = ctx.state<std::shared_ptr<TryItField>>("field", nullptr);
    if (!link.get()) {
        if (auto made = makeTryItField(ctx, tryItText))
            link.set(std::move(made));
    }
    const std::shared_ptr<TryItField> current = link.get();

    Element editor = TextEditor(tryItText);
    if (current) {
        // Its keys come through the desktop's keyboard, never as input of the page.
        editor.set("field", current->field->id());
        editor.actions().onInput = nullptr;
    }
    const std::string last = RuntimeStatus::shared().lastSuggestion.get();
    return VStack({.alignment = Alignment::leading, .spacing = 6},
                  Text(instruction).font(Font::caption()).foreground(Color::secondary()).fixedVertical().id("instruction"),
                  std::move(editor)
                      .font(Font::body())
                      .frame(FrameSpec{.height = editorHeight, .maxWidth = infinity})
                      .padding(6)
                      // As wide as the card: the padded editor stretches with the editor inside it.
                      .frame(FrameSpec{.maxWidth = infinity})
                      .background(Color::quaternary().opacity(0.5), 8)
                      .id("editor"),
                  If(!last.empty(),
                     Text(lastSuggestionLine(last)).font(Font::caption2()).foreground(Color::secondary()).id("lastSuggestion")))
        .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading});
}

Element TryItPane::footer()
{
    return VStack({.alignment = Alignment::leading, .spacing = 2},
                  Text(keysLine).font(Font::caption2()).foreground(Color::secondary()).id("keys"),
                  Text(privacyLine).font(Font::caption2()).foreground(Color::secondary()).fixedVertical().id("privacy"))
        .padding(Edge::horizontal, 4)
        .padding(Edge::top, 2)
        .id("footer");
}

} // namespace veln::ui
