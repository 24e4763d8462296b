// The folders and files the system keeps on disk, resolved from the XDG variables (read through
// veln::Environment, so tests can point them anywhere). Nothing else builds these paths. Nothing
// here creates a folder. Any thread.
#pragma once

#include <filesystem>

namespace veln::Paths {

// The user's home: $HOME when it is an absolute path, else the password database entry.
std::filesystem::path home();
// $XDG_DATA_HOME/Tarno (default ~/.local/share/Tarno): learned state and downloaded models.
std::filesystem::path appSupport();
// appSupport()/Models: downloaded model files.
std::filesystem::path models();
// appSupport()/vision-models.json: the local files of the vision-language models.
std::filesystem::path visionModels();
// $XDG_STATE_HOME/Veln/logs (default ~/.local/state/Veln/logs): the diagnostic log files.
std::filesystem::path logs();
// $XDG_CONFIG_HOME/Tarno (default ~/.config/Tarno).
std::filesystem::path configDir();
// configDir()/defaults.json: the user defaults.
std::filesystem::path defaultsFile();
// $XDG_RUNTIME_DIR/Veln, or $XDG_STATE_HOME/Veln (default ~/.local/state/Veln) where the session
// has no runtime folder: what lives only as long as the running copy (its lock and socket).
std::filesystem::path runtimeFolder();
// $TMPDIR (default /tmp).
std::filesystem::path temp();
// temp()/veln-<user id>: this user's own folder for files made on request (exports). The temporary
// folder is shared, so whoever writes there first makes sure the folder is private
// (AtomicFile::ensurePrivateFolder).
std::filesystem::path privateTemp();

} // namespace veln::Paths
