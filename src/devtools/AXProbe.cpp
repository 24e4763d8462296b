#include "devtools/AXProbe.h"

#include "base/AtomicFile.h"
#include "base/MainLoop.h"
#include "base/Text.h"
#include "capture/AXTextReader.h"
#include "capture/WebTextReader.h"
#include "platform/Accessibility.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"

#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <utility>
#include <vector>

namespace veln::AXProbe {

namespace {

constexpr std::string_view kEnhanced = "AXEnhancedUserInterface";
constexpr std::string_view kManual = "AXManualAccessibility";

Accessibility& probeAX()
{
    return *Platform::current().accessibility;
}

// The value as a line shows it: "nil" when absent.
std::string probeValueText(const AXValue& value)
{
    if (value.isNone())
        return "nil";
    if (auto flag = value.asBool())
        return *flag ? "true" : "false";
    if (auto number = value.asNumber()) {
        std::ostringstream text;
        text << *number;
        return text.str();
    }
    if (auto string = value.asString())
        return "\"" + *string + "\"";
    return "(value)";
}

AXElement probeFocused(const AXElement& element, std::string_view attribute)
{
    const auto result = probeAX().copyAttribute(element, attribute);
    return result.ok() ? result.value.asElement() : nullptr;
}

std::string probeRole(const AXElement& element)
{
    const auto result = probeAX().copyAttribute(element, "AXRole");
    if (result.ok())
        return result.value.asString().value_or("?");
    return result.error == AXError::noValue ? "?" : "err";
}

std::string probeValueLength(const AXElement& element)
{
    const auto result = probeAX().copyAttribute(element, "AXValue");
    if (result.ok()) {
        if (auto string = result.value.asString())
            return std::to_string(text::graphemeCount(*string)) + " chars";
        return "err 0";
    }
    return "err " + std::to_string(code(result.error));
}

std::string probeChildCount(const AXElement& element)
{
    const auto result = probeAX().copyAttribute(element, "AXChildren");
    if (result.ok()) {
        if (auto children = result.value.asElements())
            return std::to_string(children->size());
        return "err 0";
    }
    return "err " + std::to_string(code(result.error));
}

std::string probeAttributeNames(const AXElement& element)
{
    const auto result = probeAX().attributeNames(element);
    const auto names = result.ok() ? result.value.asArray() : std::nullopt;
    if (!names)
        return "(err)";
    std::string joined;
    for (const auto& name : *names)
        joined += (joined.empty() ? "" : " ") + name.asString().value_or("?");
    return joined;
}

class ProbeRun : public std::enable_shared_from_this<ProbeRun> {
public:
    ProbeRun(std::string fragment, std::ostream& out, std::filesystem::path log, std::function<void(int)> finish)
        : m_fragment(std::move(fragment)), m_out(out), m_logPath(std::move(log)), m_finish(std::move(finish))
    {
    }

    void start()
    {
        auto& workspace = *Platform::current().workspace;
        std::optional<RunningApplication> target;
        for (const auto& app : workspace.runningApplications()) {
            if (text::lowercased(app.bundleIdentifier.value_or("")).find(m_fragment) != std::string::npos) {
                target = app;
                break;
            }
        }
        if (!target) {
            log("no running app matching '" + m_fragment + "'");
            return end();
        }
        log("target: " + target->bundleIdentifier.value_or("?") + " pid " + std::to_string(target->pid)
            + " \xE2\x80\x94 activating");
        m_pid = target->pid;
        workspace.activate(m_pid);
        after(1000, [](ProbeRun& self) { self.switchOn(); });
    }

private:
    void after(int millis, void (*step)(ProbeRun&))
    {
        MainLoop::main().postAfter(Millis(millis), [self = shared_from_this(), step] { step(*self); });
    }

    void switchOn()
    {
        auto& ax = probeAX();
        m_app = ax.application(m_pid);
        ax.setMessagingTimeout(m_app, 1.0);
        const auto before = ax.copyAttribute(m_app, kEnhanced);
        log("EUI before: read err " + std::to_string(code(before.error)) + " value "
            + probeValueText(before.ok() ? before.value : AXValue()));
        m_enhancedBefore = before.ok() ? before.value.asBool() : std::nullopt;
        const auto manual = ax.copyAttribute(m_app, kManual);
        m_manualBefore = manual.ok() ? manual.value.asBool() : std::nullopt;

        m_enhancedSet = ax.setAttribute(m_app, kEnhanced, AXValue(true));
        m_manualSet = ax.setAttribute(m_app, kManual, AXValue(true));
        log("SET EUI err " + std::to_string(code(m_enhancedSet)) + " \xC2\xB7 SET ManualAX err "
            + std::to_string(code(m_manualSet)) + "   (0 = success)");
        after(500, [](ProbeRun& self) {
            const auto again = probeAX().copyAttribute(self.m_app, kEnhanced);
            self.log("EUI after: read err " + std::to_string(code(again.error)) + " value "
                     + probeValueText(again.ok() ? again.value : AXValue()));
            self.sample();
        });
    }

    void sample()
    {
        auto& ax = probeAX();
        describe(probeFocused(ax.systemWide(), "AXFocusedUIElement"), "system-focused");
        describe(probeFocused(m_app, "AXFocusedUIElement"), "app-focused   ");
        if (++m_sample < 5)
            return after(700, [](ProbeRun& self) { self.sample(); });
        after(700, [](ProbeRun& self) { self.finalStage(); });
    }

    void describe(const AXElement& element, const std::string& label)
    {
        const std::string head = "  [" + std::to_string(m_sample) + "] ";
        if (!element) {
            log(head + label + ": nil");
            return;
        }
        const std::string role = probeRole(element);
        log(head + label + ": role=" + role + " value=" + probeValueLength(element) + " children="
            + probeChildCount(element));
        if (role != "AXWebArea")
            return;
        if (auto inside = AXTextReader::focusedDescendant(element))
            log(head + "  descendant: role=" + probeRole(inside) + " value=" + probeValueLength(inside));
        else
            log(head + "  descendant: none found (BFS)");
    }

    void finalStage()
    {
        auto& ax = probeAX();
        if (auto focused = probeFocused(m_app, "AXFocusedUIElement")) {
            log("marker walk from app-focused [" + probeRole(focused) + "]:");
            markerProbe(focused, 0, "");
        }
        if (auto focused = probeFocused(ax.systemWide(), "AXFocusedUIElement")) {
            log("focused element attributes: " + probeAttributeNames(focused));
            for (std::string_view attribute : {"AXFocusedUIElement", "AXSelectedTextMarkerRange", "AXStartTextMarker"})
                log("  attr " + std::string(attribute) + ": err "
                    + std::to_string(code(ax.copyAttribute(focused, attribute).error)));
        }
        log("app-level attributes: " + probeAttributeNames(m_app));
        restoreSwitches();
        end();
    }

    void markerProbe(const AXElement& element, int depth, const std::string& path)
    {
        const std::string role = probeRole(element);
        if (auto reading = WebTextReader::read(element)) {
            log("  MARKER " + path + " [" + role + "]: left=\"" + text::graphemeSuffix(reading->leftText, 40)
                + "\" caret=" + std::to_string(reading->caretOffset)
                + " rect=" + (reading->caretRect ? "true" : "false"));
        } else if (role.find("Web") != std::string::npos || role.find("Text") != std::string::npos
                   || role.find("Group") != std::string::npos || role.find("ScrollArea") != std::string::npos) {
            log("  MARKER " + path + " [" + role + "]: nil");
        }
        if (depth > markerDepth)
            return;
        const auto children = probeAX().copyAttribute(element, "AXChildren");
        const auto list = children.ok() ? children.value.asElements() : std::nullopt;
        if (!list)
            return;
        for (std::size_t i = 0; i < list->size() && i < markerChildren; ++i)
            markerProbe((*list)[i], depth + 1, path + "/" + std::to_string(i));
    }

    // The probe leaves the application as it found it: a switch it turned on goes back to what it
    // read before (off when it read nothing).
    void restoreSwitches()
    {
        if (m_enhancedSet != AXError::success && m_manualSet != AXError::success)
            return;
        std::vector<std::string> parts;
        if (m_enhancedSet == AXError::success) {
            const auto error = probeAX().setAttribute(m_app, kEnhanced, AXValue(m_enhancedBefore.value_or(false)));
            parts.push_back("EUI err " + std::to_string(code(error)));
        }
        if (m_manualSet == AXError::success) {
            const auto error = probeAX().setAttribute(m_app, kManual, AXValue(m_manualBefore.value_or(false)));
            parts.push_back("ManualAX err " + std::to_string(code(error)));
        }
        log("restored " + parts.front() + (parts.size() > 1 ? " \xC2\xB7 " + parts.back() : std::string()));
    }

    void log(const std::string& line)
    {
        m_lines.push_back(line);
        m_out << "AXPROBE: " << line << "\n" << std::flush;
    }

    void end()
    {
        std::string file;
        for (const auto& line : m_lines)
            file += line + "\n";
        // A fresh private file moved into place: never written through a link someone left there.
        (void)AtomicFile::atomicWrite(m_logPath, file);
        if (auto finish = std::exchange(m_finish, nullptr))
            finish(0);
    }

    std::string m_fragment;
    std::ostream& m_out;
    std::filesystem::path m_logPath;
    std::function<void(int)> m_finish;
    std::vector<std::string> m_lines;
    std::int32_t m_pid = 0;
    AXElement m_app;
    int m_sample = 0;
    std::optional<bool> m_enhancedBefore;
    std::optional<bool> m_manualBefore;
    AXError m_enhancedSet = AXError::failure;
    AXError m_manualSet = AXError::failure;
};

} // namespace

void run(std::string fragment, std::ostream& out, std::filesystem::path log, std::function<void(int status)> finish)
{
    fragment = text::lowercased(fragment);
    if (fragment.empty())
        fragment = std::string(defaultFragment);
    std::make_shared<ProbeRun>(std::move(fragment), out, std::move(log), std::move(finish))->start();
}

} // namespace veln::AXProbe
