#include "ScenarioDriver.h"

#include "AnswerLatency.h"
#include "DelayedLlamaRuntime.h"
#include "app/AppDelegate.h"
#include "app/StandardLaunchServices.h"
#include "base/AtomicFile.h"
#include "base/DebugLog.h"
#include "base/Environment.h"
#include "base/Json.h"
#include "base/MainLoop.h"
#include "base/Paths.h"
#include "base/SerialExecutor.h"
#include "base/SharedInstance.h"
#include "base/Text.h"
#include "base/Uuid.h"
#include "capture/ActivityContext.h"
#include "capture/InputController.h"
#include "capture/TextInserter.h"
#include "coordinator/AppCoordinator.h"
#include "coordinator/GhostOverlayController.h"
#include "platform/DefaultsStore.h"
#include "platform/KeyEvent.h"
#include "platform/Platform.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/MemoryPasteboard.h"
#include "platform/sim/SimApplication.h"
#include "platform/sim/SimEventSystem.h"
#include "platform/sim/SimOverlayPanel.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimWindowSystem.h"
#include "platform/sim/SimulatedSystemInfo.h"
#include "prediction/LlamaCpp.h"
#include "prediction/LlamaLog.h"
#include "prediction/ModelTiers.h"
#include "prediction/NgramModel.h"
#include "state/ModelChoice.h"
#include "state/RuntimeStatus.h"
#include "state/SettingsStore.h"
#include "platform/sim/SimHostedTextField.h"
#include "ui/kit/ViewDriver.h"
#include "ui/kit/WindowHost.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iomanip>
#include <istream>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <thread>

namespace veln::scenario {

namespace {

constexpr Millis kDefaultKeyInterval{30};
constexpr auto kSettleTimeout = std::chrono::seconds(120);

struct ScriptError {
    std::string message;
};

std::string number(double value)
{
    if (!std::isfinite(value))
        return "nan";
    std::ostringstream out;
    out << std::fixed << std::setprecision(0) << value;
    return out.str();
}

std::string inQuotes(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// "key=value" words after the fixed ones.
std::map<std::string, std::string> options(const std::vector<std::string>& words, std::size_t from)
{
    std::map<std::string, std::string> out;
    for (std::size_t i = from; i < words.size(); ++i) {
        const auto eq = words[i].find('=');
        if (eq == std::string::npos)
            out[words[i]] = "";
        else
            out[words[i].substr(0, eq)] = words[i].substr(eq + 1);
    }
    return out;
}

Rect parseFrame(const std::string& text)
{
    double v[4] = {0, 0, 0, 0};
    std::istringstream in(text);
    for (double& x : v) {
        std::string part;
        if (!std::getline(in, part, ','))
            throw ScriptError{"a frame is x,y,width,height: " + text};
        x = std::stod(part);
    }
    return Rect(v[0], v[1], v[2], v[3]);
}

struct NamedKey {
    const char* name;
    std::int64_t code;
};
constexpr NamedKey kKeys[] = {
    {"tab", KeyCode::tab},       {"right", KeyCode::rightArrow}, {"left", KeyCode::leftArrow},
    {"esc", KeyCode::escape},    {"return", KeyCode::returnKey}, {"space", KeyCode::space},
    {"delete", KeyCode::deleteBackward},
};

struct NamedModifier {
    const char* name;
    std::uint64_t flag;
};
constexpr NamedModifier kModifiers[] = {
    {"shift", EventFlags::shift}, {"ctrl", EventFlags::control}, {"opt", EventFlags::option},
    {"cmd", EventFlags::command},
};

std::string stateText(const RuntimeStatus::ModelState& state)
{
    using Kind = RuntimeStatus::ModelState::Kind;
    switch (state.kind()) {
    case Kind::idle: return "not loaded";
    case Kind::downloading: return "downloading";
    case Kind::loading: return "loading";
    case Kind::ready: return "ready";
    case Kind::error: return "error: " + state.message();
    }
    return "?";
}

} // namespace

bool splitLine(const std::string& line, std::vector<std::string>& words)
{
    words.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        if (i >= line.size())
            break;
        if (line[i] == '#' && words.empty())
            return true;
        std::string word;
        bool inQuotes = false;
        while (i < line.size() && (inQuotes || (line[i] != ' ' && line[i] != '\t' && line[i] != '\r'))) {
            const char c = line[i++];
            if (c == '"') {
                inQuotes = !inQuotes;
                continue;
            }
            if (c == '\\' && inQuotes && i < line.size()) {
                const char next = line[i++];
                word.push_back(next == 'n' ? '\n' : next);
                continue;
            }
            word.push_back(c);
        }
        if (inQuotes)
            return false;
        words.push_back(std::move(word));
    }
    return true;
}

class ScenarioDriver::Impl {
public:
    explicit Impl(Options options)
        : m_options(std::move(options))
    {
        if (m_options.dataFolder.empty()) {
            m_ownRoot = std::filesystem::temp_directory_path() / ("veln-sim-" + Uuid::make());
            m_options.dataFolder = m_ownRoot;
        }
        std::filesystem::create_directories(m_options.dataFolder);
        m_variables = {{"HOME", m_options.dataFolder.string()},
                       {"XDG_DATA_HOME", (m_options.dataFolder / "data").string()},
                       {"XDG_STATE_HOME", (m_options.dataFolder / "state").string()},
                       {"XDG_CONFIG_HOME", (m_options.dataFolder / "config").string()},
                       {"TMPDIR", (m_options.dataFolder / "tmp").string()}};
        std::filesystem::create_directories(m_options.dataFolder / "tmp");
        applyEnvironment();
        MainLoop::install(&m_loop);
        linux_platform::addFileFormats(*m_platform);
        // One thread for the engine: the transcript does not depend on it, and idle OpenMP
        // threads that spin between tokens would cost more than they save on the tiny models.
        auto& info = static_cast<sim::SimulatedSystemInfo&>(*m_platform->systemInfo);
        auto figures = info.figures();
        figures.performanceCoreCount = 1;
        info.setFigures(figures);
        Platform::install(m_platform);
        m_desktop = m_platform->desktop;
        LlamaLog::setVerbosity(LlamaLog::Verbosity::quiet);
        LlamaLog::install();
    }

    ~Impl()
    {
        m_latency->openForGood();
        m_subscriptions.clear();
        m_delegate.reset();
        m_services.reset();
        settleQuietly();
        SharedInstances::resetAll();
        m_loop.runPending();
        Platform::install(nullptr);
        MainLoop::install(nullptr);
        m_environment.reset();
        resetTarnoDebugEnabled();
        if (!m_ownRoot.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_ownRoot, ignored);
        }
    }

    bool run(std::istream& script, std::ostream& out, std::ostream& errors)
    {
        m_out = &out;
        std::string line;
        int number = 0;
        while (std::getline(script, line)) {
            ++number;
            std::vector<std::string> words;
            if (!splitLine(line, words)) {
                errors << "line " << number << ": unbalanced quotes\n";
                return false;
            }
            if (words.empty())
                continue;
            try {
                m_line = line;
                command(words);
                observe();
            } catch (const ScriptError& error) {
                errors << "line " << number << ": " << error.message << "\n";
                return false;
            } catch (const std::exception& error) {
                errors << "line " << number << ": " << error.what() << "\n";
                return false;
            }
        }
        return true;
    }

private:
    void applyEnvironment()
    {
        m_environment.reset();
        m_environment.emplace(m_variables);
        resetTarnoDebugEnabled();
    }

    void print(const std::string& text)
    {
        const double seconds = std::chrono::duration<double>(m_loop.now() - m_start).count();
        std::ostringstream line;
        line << "[" << std::fixed << std::setprecision(3) << std::setw(8) << seconds << "] " << text;
        *m_out << line.str() << "\n";
        m_sinceExpect.push_back(text);
    }

    // Every executor idle and nothing due on the main loop.
    bool settleQuietly()
    {
        const auto deadline = std::chrono::steady_clock::now() + kSettleTimeout;
        for (;;) {
            // Idle first, then nothing to run: a worker that posts its answer to main and then
            // goes idle between the two checks would otherwise leave that answer unread. A worker
            // waiting out the engine's answer latency is at rest until the clock reaches its time.
            const bool idle = SerialExecutor::busyCount() == m_latency->parked()
                              && m_desktop->events()->eventsInFlight() == 0;
            const std::size_t ran = m_loop.runPending();
            if (idle && ran == 0)
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    void settle()
    {
        if (!settleQuietly())
            throw ScriptError{"the program did not come to rest within two minutes"};
        observe();
    }
    // Moves the clock from one due timer to the next, letting the program come to rest at each,
    // so that what the engines answer arrives at the moment it was asked for.
    void advance(Millis total)
    {
        const SteadyTime target = m_loop.now() + total;
        for (;;) {
            auto next = m_loop.nextDue();
            if (const auto answer = m_latency->nextDue(); answer && (!next || *answer < *next))
                next = answer;
            const SteadyTime step = next && *next < target ? std::max(*next, m_loop.now()) : target;
            m_loop.advance(std::chrono::duration_cast<Millis>(step - m_loop.now()));
            m_latency->release();
            settle();
            if (m_loop.now() >= target)
                return;
        }
    }

    // What a user would notice since the last look.
    void observe()
    {
        if (!m_coordinator())
            return;
        auto panels = static_cast<sim::SimWindowSystem&>(*m_platform->windows).overlayPanels();
        if (panels.empty())
            return;
        const auto& panel = *panels.front();
        std::string ghost = "ghost hidden";
        if (panel.isVisible() && panel.layout()) {
            const auto& layout = *panel.layout();
            const Rect frame = panel.frame();
            ghost = "ghost " + inQuotes(m_coordinator()->overlay().currentSuggestion()) + " "
                    + (layout.look == OverlayLook::pill ? "pill" : "inline") + " at " + number(frame.minX()) + ","
                    + number(frame.minY()) + " size " + number(frame.width()) + "x" + number(frame.height())
                    + " font " + number(layout.fontSize);
        }
        if (ghost != m_lastGhost) {
            m_lastGhost = ghost;
            print(ghost);
        }
    }

    AppCoordinator* m_coordinator() const { return m_services ? m_services->coordinator() : nullptr; }

    std::shared_ptr<sim::SimElement> field(const std::string& id)
    {
        auto it = m_fields.find(id);
        if (it == m_fields.end())
            throw ScriptError{"no field named " + id};
        return it->second;
    }
    std::int32_t app(const std::string& bundle)
    {
        auto it = m_apps.find(bundle);
        if (it == m_apps.end())
            throw ScriptError{"no application " + bundle};
        return it->second;
    }
    // The general pasteboard's text, marked when it is the program's own (a paste waiting to be
    // put back).
    void printPasteboard()
    {
        const auto& pasteboard = *m_desktop->pasteboard();
        const auto text = pasteboard.string(PasteboardType::string);
        const bool generated = pasteboard.string(TextInserter::autoGeneratedType).has_value();
        print("pasteboard " + (text ? inQuotes(*text) : std::string("without text")) + (generated ? " generated" : ""));
    }
    void printField(const std::string& id)
    {
        const auto f = field(id);
        print("field " + id + ": " + inQuotes(m_desktop->fieldText(f)) + " caret " + std::to_string(m_desktop->caret(f)));
    }
    std::string resolve(std::string path) const
    {
        if (path.rfind("@models/", 0) == 0)
            return (m_options.modelsFolder / path.substr(8)).string();
        return path;
    }
    void need(const std::vector<std::string>& words, std::size_t count, const char* usage)
    {
        if (words.size() < count)
            throw ScriptError{std::string("usage: ") + usage};
    }
    void requireLaunched(const std::string& what)
    {
        if (!m_services)
            throw ScriptError{what + " needs `launch` first"};
    }

    void command(const std::vector<std::string>& w)
    {
        const std::string& verb = w[0];
        if (verb == "app") {
            need(w, 3, "app <bundle> \"<name>\" [kind=<kind>]");
            const auto o = options(w, 3);
            if (auto kind = o.find("kind"); kind != o.end()) {
                const auto classified = ActivityContext::describe(w[1], w[2]).kind;
                if (toString(classified) != kind->second)
                    throw ScriptError{w[1] + " is classified as " + std::string(toString(classified))};
            }
            m_apps[w[1]] = m_desktop->launchApp(w[1], w[2]);
        } else if (verb == "window") {
            need(w, 5, "window <id> in <bundle> \"<title>\" [frame=x,y,w,h]");
            const auto o = options(w, 5);
            const Rect frame = o.count("frame") ? parseFrame(o.at("frame")) : Rect(100, 100, 800, 600);
            m_windows[w[1]] = m_desktop->addWindow(app(w[3]), w[4], frame);
        } else if (verb == "field") {
            need(w, 4, "field <id> in <window> [role=] [subrole=] [secure] [web] [multiline] [font=] [frame=] [text=] [caret=]");
            auto window = m_windows.find(w[3]);
            if (window == m_windows.end())
                throw ScriptError{"no window named " + w[3]};
            const auto o = options(w, 4);
            const Rect frame = o.count("frame") ? parseFrame(o.at("frame")) : Rect(120, 140, 500, 24);
            const std::string text = o.count("text") ? o.at("text") : "";
            if (o.count("web")) {
                auto area = m_desktop->addWebArea(window->second, frame, o.count("url") ? o.at("url") : "https://example.com/", text);
                m_fields[w[1]] = m_desktop->addWebField(area, frame);
                return;
            }
            sim::FieldOptions field;
            if (o.count("role"))
                field.role = o.at("role");
            if (o.count("subrole"))
                field.subrole = o.at("subrole");
            // Real password fields are text fields with the secure subrole; some toolkits give
            // the secure form as the role instead.
            if (o.count("secure")) {
                const std::string form = o.at("secure");
                if (form == "role") {
                    field.role = "AXSecureTextField";
                } else if (form.empty() || form == "subrole") {
                    field.role = "AXTextField";
                    field.subrole = "AXSecureTextField";
                } else {
                    throw ScriptError{"secure takes no value, secure=subrole or secure=role"};
                }
            }
            field.multiline = o.count("multiline") > 0;
            if (o.count("font"))
                field.fontSize = std::stod(o.at("font"));
            if (o.count("caret"))
                field.caret = std::stoll(o.at("caret"));
            m_fields[w[1]] = m_desktop->addTextField(window->second, frame, text, field);
        } else if (verb == "front") {
            need(w, 2, "front <bundle>");
            m_desktop->activateApp(app(w[1]));
            settle();
        } else if (verb == "focus") {
            need(w, 2, "focus <field>");
            // A field of the program's own window comes with its application to the front, as a
            // click into it does.
            if (auto own = m_ownFields.find(w[1]); own != m_ownFields.end()) {
                auto f = own->second.lock();
                if (!f)
                    throw ScriptError{"the field " + w[1] + " left the screen with its pane"};
                f->focus();
            } else {
                m_desktop->focus(field(w[1]));
            }
            settle();
        } else if (verb == "panel") {
            need(w, 2, "panel \"<pane>\" [field=<id>]");
            requireLaunched("panel");
            openPane(w[1], options(w, 2));
        } else if (verb == "type") {
            need(w, 2, "type \"<text>\" [every=<ms>]");
            requireLaunched("type");
            const auto o = options(w, 2);
            const Millis every = o.count("every") ? Millis(std::stoll(o.at("every"))) : kDefaultKeyInterval;
            const std::string& text = w[1];
            for (std::size_t i = 0; i < text.size();) {
                std::size_t next = i + 1;
                while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
                    ++next;
                m_desktop->typeText(std::string_view(text).substr(i, next - i));
                if (!m_desktop->waitForEvents(Millis(60000)))
                    throw ScriptError{"a key was never delivered"};
                settle();
                advance(every);
                i = next;
            }
        } else if (verb == "press") {
            need(w, 2, "press <key> [shift] [ctrl] [opt] [cmd]");
            requireLaunched("press");
            std::optional<std::int64_t> code;
            for (const auto& key : kKeys)
                if (w[1] == key.name)
                    code = key.code;
            if (!code && w[1].rfind("code=", 0) == 0)
                code = std::stoll(w[1].substr(5));
            if (!code)
                throw ScriptError{"unknown key " + w[1]};
            std::uint64_t flags = 0;
            for (std::size_t i = 2; i < w.size(); ++i) {
                bool known = false;
                for (const auto& modifier : kModifiers) {
                    if (w[i] == modifier.name) {
                        flags |= modifier.flag;
                        known = true;
                    }
                }
                if (!known)
                    throw ScriptError{"unknown modifier " + w[i]};
            }
            std::map<std::string, std::string> before;
            for (const auto& [id, f] : m_fields)
                before[id] = m_desktop->fieldText(f) + "\x1f" + std::to_string(m_desktop->caret(f));
            m_desktop->pressKey(*code, flags);
            if (!m_desktop->waitForEvents(Millis(60000)))
                throw ScriptError{"the key was never delivered"};
            settle();
            for (const auto& [id, f] : m_fields) {
                if (before[id] != m_desktop->fieldText(f) + "\x1f" + std::to_string(m_desktop->caret(f)))
                    printField(id);
            }
        } else if (verb == "latency") {
            need(w, 2, "latency <ms>");
            const auto latency = std::stoll(w[1]);
            if (latency < 0)
                throw ScriptError{"a latency is 0 ms or more"};
            m_latency->set(Millis(latency));
        } else if (verb == "keys") {
            need(w, 3, "keys fail <n>");
            const auto count = std::stoll(w[2]);
            if (w[1] != "fail" || count < 0 || count > std::numeric_limits<int>::max())
                throw ScriptError{"usage: keys fail <n>"};
            m_desktop->events()->failEventCreation(static_cast<int>(count));
        } else if (verb == "pasteboard") {
            printPasteboard();
        } else if (verb == "copy") {
            need(w, 2, "copy \"<text>\"");
            m_desktop->pasteboard()->copyString(w[1]);
            settle();
        } else if (verb == "advance") {
            need(w, 2, "advance <ms>");
            advance(Millis(std::stoll(w[1])));
        } else if (verb == "memory") {
            need(w, 2, "memory <free GB>");
            auto& info = static_cast<sim::SimulatedSystemInfo&>(*m_platform->systemInfo);
            auto figures = info.figures();
            figures.availableMemoryBytes = static_cast<std::uint64_t>(std::stod(w[1]) * double(1ull << 30));
            info.setFigures(figures);
        } else if (verb == "set") {
            need(w, 3, "set <setting> <json value>");
            // The value is the rest of the line as written, quotes and all.
            const auto at = m_line.find(w[1]);
            setSetting(w[1], m_line.substr(at + w[1].size()));
            settle();
        } else if (verb == "engine") {
            need(w, 2, "engine llama <gguf> | engine mlx <gguf> | engine none");
            if (m_services)
                throw ScriptError{"choose the engine before `launch`"};
            if (w[1] == "none") {
                m_variables.erase("TARNO_GGUF");
                applyEnvironment();
            } else if ((w[1] == "llama" || w[1] == "mlx") && w.size() >= 3) {
                const auto path = resolve(w[2]);
                if (!std::filesystem::exists(path))
                    throw ScriptError{"no model file " + path};
                if (w[1] == "llama") {
                    m_variables["TARNO_GGUF"] = path;
                    applyEnvironment();
                } else {
                    m_variables.erase("TARNO_GGUF");
                    applyEnvironment();
                    useMLX(path);
                }
            } else {
                throw ScriptError{"usage: engine llama <gguf> | engine mlx <gguf> | engine none"};
            }
        } else if (verb == "debug") {
            if (m_services)
                throw ScriptError{"switch debugging on before `launch`"};
            m_variables["TARNO_DEBUG_TAP"] = "";
            applyEnvironment();
        } else if (verb == "launch") {
            launch();
        } else if (verb == "log") {
            need(w, 2, "log \"<prefix>\"");
            m_logPrefixes.push_back(w[1]);
        } else if (verb == "show") {
            need(w, 2, "show <field>");
            printField(w[1]);
        } else if (verb == "expect") {
            need(w, 2, "expect \"<text>\"");
            bool found = false;
            for (const auto& line : m_sinceExpect)
                found = found || line.find(w[1]) != std::string::npos;
            if (!found)
                throw ScriptError{"expected a line with " + inQuotes(w[1])};
            m_sinceExpect.clear();
        } else if (verb == "quit") {
            requireLaunched("quit");
            // A generation still waiting out its latency would hold the engine's shutdown.
            m_latency->openForGood();
            m_platform->application->terminate();
            settle();
            print("quit with status " + std::to_string(static_cast<sim::SimApplication&>(*m_platform->application)
                                                            .exitStatus()
                                                            .value_or(-1)));
        } else {
            throw ScriptError{"unknown command " + verb};
        }
    }
    // The second engine, on the user default that selects it, with every tier's identifier
    // listed for the same GGUF file in the vision model list.
    void useMLX(const std::string& gguf)
    {
        nlohmann::json list = nlohmann::json::object();
        for (const ModelChoice tier : {ModelChoice::zuvo, ModelChoice::varo, ModelChoice::drume})
            list[std::string(ModelTiers::mlxModelID(tier))] = {{"model", std::filesystem::absolute(gguf).string()}};
        const auto file = Paths::visionModels();
        std::filesystem::create_directories(file.parent_path());
        if (AtomicFile::atomicWrite(file, list.dump(2)))
            throw ScriptError{"cannot write " + file.string()};
        m_platform->defaults->set("inferenceBackend", "mlx");
    }

    void setSetting(const std::string& key, const std::string& raw)
    {
        const auto value = Json::parse(raw);
        if (!value)
            throw ScriptError{"not a JSON value: " + raw};
        const ListedSetting* setting = SettingsStore::shared().list().find(key);
        if (!setting)
            throw ScriptError{"cannot set " + key + " to " + raw};
        if (setting->set(*value))
            return;
        switch (setting->type) {
        case SettingType::boolean: throw ScriptError{key + " takes true or false"};
        case SettingType::integer: throw ScriptError{key + " takes a whole number"};
        case SettingType::tier:
            if (value->is_string())
                throw ScriptError{"no tier " + value->get<std::string>()};
            break;
        case SettingType::text:
        case SettingType::textSet: break;
        }
        throw ScriptError{"cannot set " + key + " to " + raw};
    }

    // Shows a pane of the control panel, as a click on its sidebar row does; `field=` names the
    // text field the pane then shows to the desktop.
    void openPane(const std::string& title, const std::map<std::string, std::string>& o)
    {
        const auto& window = m_delegate->controlWindow();
        auto host = window ? std::dynamic_pointer_cast<ui::WindowHost>(window->contentView()) : nullptr;
        if (!host)
            throw ScriptError{"the control panel is not open"};
        ui::ViewDriver panel(host);
        panel.find(ui::byText(title)).click();
        panel.settle();
        settle();
        if (!o.count("field"))
            return;
        auto fields = static_cast<sim::SimWindowSystem&>(*m_platform->windows).textFields();
        if (fields.empty())
            throw ScriptError{"the pane " + title + " shows no text field"};
        m_fields[o.at("field")] = fields.back()->element();
        m_ownFields[o.at("field")] = fields.back();
    }

    void launch()
    {
        if (m_services)
            throw ScriptError{"already launched"};
        m_start = m_loop.now();
        // A returning user: onboarding is behind them.
        m_platform->defaults->set("onboarded", true);
        m_platform->defaults->set("askedTelemetry", true);
        auto& status = RuntimeStatus::shared();
        m_subscriptions.push_back(status.modelState.subscribe(
            [this](const RuntimeStatus::ModelState& state) { print("model " + stateText(state)); }));
        m_subscriptions.push_back(SettingsStore::shared().wordsToday.subscribe(
            [this](const std::int64_t& words) { print("words saved today " + std::to_string(words)); }));
        m_subscriptions.push_back(DebugLog::shared().lines.subscribe([this](const std::vector<std::string>& lines) {
            if (lines.empty())
                return;
            const std::string& line = lines.back();
            const auto sep = line.find("  ");
            const std::string message = sep == std::string::npos ? line : line.substr(sep + 2);
            for (const auto& prefix : m_logPrefixes) {
                if (message.rfind(prefix, 0) == 0) {
                    print("log " + message);
                    break;
                }
            }
        }));
        StandardLaunchServices::Hooks hooks;
        hooks.saveNgramModelIfDirty = [] { NgramModel::saveSharedIfDirty(); };
        hooks.makeCoordinator = [latency = m_latency] {
            AppCoordinator::Options options;
            options.llamaRuntime = std::make_unique<DelayedLlamaRuntime>(std::make_unique<LlamaCpp>(), latency);
            return std::make_unique<AppCoordinator>(std::move(options));
        };
        m_services = std::make_shared<StandardLaunchServices>(std::move(hooks));
        m_delegate = AppDelegate::create(m_services);
        auto& application = static_cast<sim::SimApplication&>(*m_platform->application);
        application.setDelegate(m_delegate.get());
        application.finishLaunching();
        // Keys typed before the event tap exists would never reach it.
        if (!m_loop.runUntil([this] { return m_coordinator() && m_coordinator()->input().tapCreated(); }, Millis(60000)))
            throw ScriptError{"the event tap was never made"};
        settle();
    }

    Options m_options;
    std::filesystem::path m_ownRoot;
    std::map<std::string, std::string> m_variables;
    std::optional<Environment::Override> m_environment;
    std::shared_ptr<VirtualClock> m_clock = std::make_shared<VirtualClock>();
    MainLoop m_loop{m_clock};
    SteadyTime m_start = m_clock->now();
    std::shared_ptr<AnswerLatency> m_latency = std::make_shared<AnswerLatency>(m_clock);
    std::shared_ptr<sim::SimPlatform> m_platform = sim::SimPlatform::make();
    std::shared_ptr<sim::Desktop> m_desktop;
    std::map<std::string, std::int32_t> m_apps;
    std::map<std::string, std::shared_ptr<sim::SimElement>> m_windows;
    std::map<std::string, std::shared_ptr<sim::SimElement>> m_fields;
    // Weak: the pane that shows a field decides how long it lives.
    std::map<std::string, std::weak_ptr<sim::SimHostedTextField>> m_ownFields;
    std::shared_ptr<StandardLaunchServices> m_services;
    std::shared_ptr<AppDelegate> m_delegate;
    std::vector<Subscription> m_subscriptions;
    std::vector<std::string> m_logPrefixes;
    std::vector<std::string> m_sinceExpect;
    std::string m_lastGhost = "ghost hidden";
    std::ostream* m_out = nullptr;
    std::string m_line;
};

ScenarioDriver::ScenarioDriver(Options options)
    : m_impl(std::make_unique<Impl>(std::move(options)))
{
}

ScenarioDriver::~ScenarioDriver() = default;

bool ScenarioDriver::run(std::istream& script, std::ostream& out, std::ostream& errors)
{
    return m_impl->run(script, out, errors);
}

} // namespace veln::scenario
