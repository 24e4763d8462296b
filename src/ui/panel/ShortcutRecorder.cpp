#include "ui/panel/ShortcutRecorder.h"

#include "ui/kit/ViewContext.h"
#include "ui/kit/Views.h"
#include "ui/panel/RecorderButton.h"

#include <memory>
#include <utility>

namespace veln::ui {

Element ShortcutRecorder::make(Binding<std::int64_t> keyCode, Binding<std::int64_t> modifiers)
{
    return Component("ShortcutRecorder", [keyCode = std::move(keyCode), modifiers = std::move(modifiers)](ViewContext& ctx) {
        // Made on the first render only; later renders get the same button back.
        const Binding<std::shared_ptr<RecorderButton>> slot = ctx.state("button", std::make_shared<RecorderButton>());
        const std::shared_ptr<RecorderButton> button = slot.get();
        if (!button->onCapture)
            button->onCapture = [keyCode, modifiers](std::int64_t code, std::int64_t mask) {
                keyCode.set(code);
                modifiers.set(mask);
            };
        // Idle, the button follows the host's values; recording, it keeps what the user sees.
        button->show(keyCode.get(), modifiers.get());

        // Every event may change the title: assigning the slot again draws the button anew. The
        // button is held weakly, so an event that arrives after the window went does nothing.
        std::weak_ptr<RecorderButton> weak = button;
        auto redraw = [slot, weak] {
            if (auto b = weak.lock())
                slot.set(b);
        };
        return KeyRecorder({.title = button->title(),
                            .recording = button->isRecording(),
                            .onClick =
                                [weak, redraw] {
                                    if (auto b = weak.lock()) {
                                        b->begin();
                                        redraw();
                                    }
                                },
                            .onKey =
                                [weak, redraw](std::int64_t code, std::uint64_t flags) {
                                    if (auto b = weak.lock(); b && b->keyDown(code, flags))
                                        redraw();
                                },
                            .onFlags =
                                [weak, redraw](std::uint64_t flags) {
                                    if (auto b = weak.lock()) {
                                        b->flagsChanged(flags);
                                        redraw();
                                    }
                                }})
            // As large as the frame its host gives it.
            .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})
            .id("button");
    });
}

} // namespace veln::ui
