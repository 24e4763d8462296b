// Launch at login on Linux: an XDG autostart entry ("app.tarno.desktop" in
// $XDG_CONFIG_HOME/autostart) that starts this program's executable. Written whole through
// atomicWrite; removing the entry unregisters. Main thread.
#pragma once

#include "platform/LoginItems.h"

#include <filesystem>

namespace veln::linux_platform {

class XdgAutostartLoginItems final : public LoginItems {
public:
    XdgAutostartLoginItems(std::filesystem::path folder, std::filesystem::path executable);

    // $XDG_CONFIG_HOME/autostart when that is an absolute path, else ~/.config/autostart.
    static std::filesystem::path defaultFolder();
    // The running program (/proc/self/exe); empty when it cannot be read.
    static std::filesystem::path currentExecutable();

    LoginItemStatus status() const override;
    std::optional<LoginItemFailure> registerApp() override;
    std::optional<LoginItemFailure> unregisterApp() override;

    std::filesystem::path entryPath() const { return m_folder / "app.tarno.desktop"; }

    // The entry's text for an executable, or nothing when the path cannot be written safely into
    // an Exec line (control characters, relative path).
    static std::optional<std::string> entryText(const std::filesystem::path& executable);

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_executable;
};

} // namespace veln::linux_platform
