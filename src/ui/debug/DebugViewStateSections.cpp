// The sections of the debug window that show the state behind the predictions now: the profile
// and what was learned, the switches and permissions, the clipboard, the screen text, the
// assembled context and the last suggestion.
#include "ui/debug/DebugView.h"

#include "base/Text.h"
#include "context/ContextStore.h"
#include "platform/Platform.h"
#include "platform/ScreenCapture.h"
#include "state/RuntimeStatus.h"
#include "state/SettingsStore.h"
#include "state/SystemAccess.h"
#include "ui/kit/Views.h"

#include <algorithm>
#include <string>
#include <utility>

namespace veln::ui {

namespace {

Element debugCaption(std::string text)
{
    return Text(std::move(text)).font(Font::caption()).foreground(Color::secondary());
}

Element debugFootnote(std::string text)
{
    return Text(std::move(text)).font(Font::caption2()).foreground(Color::tertiary());
}

std::string orPlaceholder(const std::string& value, const char* placeholder)
{
    return value.empty() ? std::string(placeholder) : value;
}

// Where nothing is granted by name, an access is there or not.
std::string grantedText(bool granted)
{
    if (!SystemAccess::grantedByName())
        return granted ? "available" : "NOT available";
    return granted ? "granted" : "NOT granted";
}

constexpr std::size_t kClipboardShownChars = 600;

} // namespace

Element DebugView::profileSection(const State& state)
{
    const std::string& profile = SettingsStore::shared().userProfile();
    std::string words;
    for (const std::string& word : state.lexicon)
        words += (words.empty() ? "" : " \u00B7 ") + word;
    return Group({
        debugCaption("Stated profile (now a coherence-gated context signal, not a system prompt):").id("profileCaption"),
        monoBlock(orPlaceholder(profile, "(empty, set it in the main window)")).id("profile"),
        kv("Learned corrections", std::to_string(state.correctionCount)).id("corrections"),
        debugCaption("Learned personal lexicon (your real words, seen \u22652\u00D7):").id("lexiconCaption"),
        Text(words.empty() ? "(none yet, type, mistype+fix a word twice to teach it)" : words)
            .font(Font::caption().monospaced())
            .selectable()
            .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading})
            .id("lexicon"),
    });
}

Element DebugView::statusSection()
{
    auto& settings = SettingsStore::shared();
    auto& status = RuntimeStatus::shared();
    // Asked of the system at every build: nothing tells the window when the user grants it.
    auto capture = Platform::current().screenCapture;
    const bool screenRecording = capture && capture->preflightAccess();
    std::vector<Element> rows;
    rows.push_back(kv("Model", status.modelStateText()).id("model"));
    for (const SwitchRow& row : switchRows()) {
        const ListedSetting* setting = settings.list().find(row.setting);
        const bool on = setting && setting->get() == true;
        rows.push_back(kv(row.key, on ? row.on : row.off).id(row.id));
    }
    const bool byName = SystemAccess::grantedByName();
    rows.push_back(kv(byName ? "Screen Recording" : "Screen reading", grantedText(screenRecording)).id("screenRecording"));
    rows.push_back(kv("Accessibility", grantedText(status.accessibilityGranted())).id("accessibility"));
    rows.push_back(kv(std::string(SystemAccess::keyboardName()), grantedText(status.inputMonitoringGranted()))
                       .id("inputMonitoring"));
    return Group(std::move(rows));
}

const std::vector<DebugView::SwitchRow>& DebugView::switchRows()
{
    static const std::vector<SwitchRow> rows{
        {"Veln enabled", "enabled", "enabled", "yes", "no"},
        {"Clipboard context", "clipboardContext", "useClipboardContext", "on", "off"},
        {"Screen context", "screenContext", "useScreenContext", "on", "off"},
    };
    return rows;
}

Element DebugView::clipboardSection(const State& state, const Binding<std::shared_ptr<const State>>& binding)
{
    std::vector<Element> parts;
    if (state.clipConcealed) {
        parts.push_back(debugCaption("(concealed)").id("concealed"));
    } else {
        if (state.clipText.empty() && !state.clipImage)
            parts.push_back(debugCaption("(clipboard empty / not text)").id("empty"));
        if (!state.clipText.empty()) {
            parts.push_back(
                debugCaption("Text (" + std::to_string(text::graphemeCount(state.clipText)) + " chars):").id("textCaption"));
            parts.push_back(monoBlock(text::graphemePrefix(state.clipText, kClipboardShownChars)).id("text"));
        }
        if (const auto& image = state.clipImage) {
            parts.push_back(debugCaption("Image on clipboard: " + std::to_string(image->width) + "\u00D7" +
                                         std::to_string(image->height))
                                .id("imageCaption"));
            // Scaled to fit at most 120 points high, never enlarged past its own size.
            const Size size = previewSize(image->width, image->height);
            Element picture = state.clipPreviewPng.empty()
                ? ZStack({}, RoundedRectangle(6).fill(Color::quaternary()),
                         Image("photo").font(Font::title2()).foreground(Color::secondary()))
                : Image(PngBytes{state.clipPreviewPng});
            parts.push_back(std::move(picture).frame(size.width, size.height).cornerRadius(6).id("image"));
            parts.push_back(Button("Read text from image (OCR)", [binding] { ocrClipboardImage(binding); }).id("ocr"));
            if (!state.clipImageOCR.empty())
                parts.push_back(monoBlock(state.clipImageOCR).id("ocrText"));
        }
    }
    parts.push_back(debugFootnote(SettingsStore::shared().useClipboardContext()
                                      ? "Clipboard context is ON, recent clipboard text is fed to the model."
                                      : "Clipboard context is OFF, toggle it on in the main window to use it.")
                        .id("footnote"));
    return Group(std::move(parts));
}

Element DebugView::screenSection()
{
    const auto& items = ContextStore::shared().items();
    const auto screen = std::find_if(items.begin(), items.end(),
                                     [](const ContextItem& item) { return item.kind == SnippetKind::screen; });
    const bool screenContext = SettingsStore::shared().useScreenContext();
    return Group({
        monoBlock(screen != items.end()
                      ? screen->text
                      : SystemAccess::grantedByName()
                      ? "(nothing captured yet, needs Screen context ON + Screen Recording, and a non-Veln window frontmost)"
                      : "(nothing captured yet, needs Screen context ON, a screen Veln can read, and a non-Veln window frontmost)")
            .id("text"),
        Button("Capture screen now",
               [] {
                   // Installed by the coordinator when it starts; before that the button does nothing.
                   if (auto& capture = RuntimeStatus::shared().captureScreenNow)
                       capture();
               })
            .disabled(!screenContext)
            .id("capture"),
    });
}

Element DebugView::assembledSection(const State& state)
{
    return Group({
        debugCaption("This exact text is prepended to your typing as the prompt prefix:").id("caption"),
        monoBlock(orPlaceholder(state.assembled, "(no ambient context)")).id("text"),
    });
}

Element DebugView::lastPredictionSection()
{
    return monoBlock(orPlaceholder(RuntimeStatus::shared().lastSuggestion(), "(none yet)")).id("text");
}

} // namespace veln::ui
