// Launch at login on Linux: an XDG autostart entry ("app.tarno.desktop" in
// $XDG_CONFIG_HOME/autostart) that starts the installed program where Veln is installed, else
// the running one (a build tree's, for a developer who never installed it). Written whole through
// atomicWrite; removing the entry unregisters. Main thread.
#pragma once

#include "platform/LoginItems.h"

#include <filesystem>

namespace veln::linux_platform {

class XdgAutostartLoginItems final : public LoginItems {
public:
    // `installed`: where the installed program would be (installedExecutable()), or empty.
    XdgAutostartLoginItems(std::filesystem::path folder, std::filesystem::path executable,
                           std::filesystem::path installed = {});

    // $XDG_CONFIG_HOME/autostart when that is an absolute path, else ~/.config/autostart.
    static std::filesystem::path defaultFolder();
    // The running program (/proc/self/exe); empty when it cannot be read.
    static std::filesystem::path currentExecutable();
    // Where `cmake --install` and the package put the program (the build's install prefix),
    // whether or not it is there.
    static std::filesystem::path installedExecutable();
    // What the entry starts: the installed program when it is an executable file (looked at when
    // the entry is written, so an installation made after this process started counts), else the
    // running one.
    static std::filesystem::path programToStart(const std::filesystem::path& installed,
                                                const std::filesystem::path& running);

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
    std::filesystem::path m_installed;
};

} // namespace veln::linux_platform
