#include "platform/linux/XdgAutostartLoginItems.h"

#include "base/AtomicFile.h"
#include "base/Environment.h"

#include <cstring>
#include <sstream>
#include <system_error>

#include <unistd.h>

namespace veln::linux_platform {

namespace {
// Our entry is a few hundred bytes; a larger file at its path is not ours to parse.
constexpr std::size_t kMaxEntryBytes = 64 << 10;
} // namespace

XdgAutostartLoginItems::XdgAutostartLoginItems(std::filesystem::path folder, std::filesystem::path executable,
                                               std::filesystem::path installed)
    : m_folder(std::move(folder))
    , m_executable(std::move(executable))
    , m_installed(std::move(installed))
{
}

std::filesystem::path XdgAutostartLoginItems::defaultFolder()
{
    auto config = Environment::value("XDG_CONFIG_HOME");
    if (config && !config->empty() && std::filesystem::path(*config).is_absolute())
        return std::filesystem::path(*config) / "autostart";
    auto home = Environment::value("HOME");
    return std::filesystem::path(home ? *home : std::string("/")) / ".config" / "autostart";
}

std::filesystem::path XdgAutostartLoginItems::currentExecutable()
{
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : path;
}

std::filesystem::path XdgAutostartLoginItems::installedExecutable()
{
    return VELN_INSTALLED_PROGRAM;
}

std::filesystem::path XdgAutostartLoginItems::programToStart(const std::filesystem::path& installed,
                                                             const std::filesystem::path& running)
{
    std::error_code ec;
    if (!installed.empty() && installed.is_absolute() && std::filesystem::is_regular_file(installed, ec) &&
        ::access(installed.c_str(), X_OK) == 0)
        return installed;
    return running;
}

std::optional<std::string> XdgAutostartLoginItems::entryText(const std::filesystem::path& executable)
{
    const std::string raw = executable.string();
    if (raw.empty() || !executable.is_absolute())
        return std::nullopt;
    for (unsigned char c : raw) {
        // A line break would start a new key in the entry; other controls have no business here.
        if (c < 0x20 || c == 0x7F)
            return std::nullopt;
    }
    // The Exec value is one quoted argument: inside the quotes ", `, $ and \ are escaped, "%" is
    // doubled so it is not read as a field code, and then every backslash is escaped again
    // because the whole value is a desktop-entry string.
    std::string quoted = "\"";
    for (char c : raw) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string exec;
    for (char c : quoted) {
        if (c == '\\')
            exec += '\\';
        exec += c;
    }
    // The program alone: a start at login stays out of sight (the application menu's entry adds
    // --show, which opens the page in the browser).
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Veln\n"
           "Exec=" + exec + "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

LoginItemStatus XdgAutostartLoginItems::status() const
{
    auto file = AtomicFile::read(entryPath(), kMaxEntryBytes);
    if (file.status != AtomicFile::ReadStatus::ok)
        return LoginItemStatus::notRegistered;
    // An entry the user hid in their session settings does not start the program.
    std::istringstream lines(file.bytes);
    std::string line;
    while (std::getline(lines, line)) {
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")
            return LoginItemStatus::notRegistered;
    }
    return LoginItemStatus::enabled;
}

std::optional<LoginItemFailure> XdgAutostartLoginItems::registerApp()
{
    const auto program = programToStart(m_installed, m_executable);
    auto text = entryText(program);
    if (!text)
        return LoginItemFailure{LoginItemError::noExecutable, program.string()};
    if (auto failure = AtomicFile::atomicWrite(entryPath(), *text))
        return LoginItemFailure{LoginItemError::writeFailed, entryPath().string() + ": " + failure->text()};
    return std::nullopt;
}

std::optional<LoginItemFailure> XdgAutostartLoginItems::unregisterApp()
{
    std::error_code ec;
    std::filesystem::remove(entryPath(), ec);
    if (ec)
        return LoginItemFailure{LoginItemError::writeFailed, entryPath().string() + ": " + ec.message()};
    return std::nullopt;
}

} // namespace veln::linux_platform
