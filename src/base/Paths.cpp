#include "base/Paths.h"

#include "base/Environment.h"

#include <pwd.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace veln::Paths {

namespace {

// XDG says a relative or empty value is to be ignored, so is an unset one.
std::optional<std::filesystem::path> absoluteVariable(const std::string& name)
{
    auto value = Environment::value(name);
    if (!value || value->empty())
        return std::nullopt;
    std::filesystem::path path(*value);
    if (!path.is_absolute())
        return std::nullopt;
    return path;
}

std::filesystem::path xdgFolder(const std::string& variable, const std::filesystem::path& underHome)
{
    if (auto path = absoluteVariable(variable))
        return *path;
    return home() / underHome;
}

} // namespace

std::filesystem::path home()
{
    if (auto path = absoluteVariable("HOME"))
        return *path;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir
        && result->pw_dir[0] == '/')
        return result->pw_dir;
    // No home at all (a stripped container): keep the files out of the working directory.
    return temp();
}

std::filesystem::path appSupport()
{
    return xdgFolder("XDG_DATA_HOME", ".local/share") / "Tarno";
}

std::filesystem::path models()
{
    return appSupport() / "Models";
}

std::filesystem::path visionModels()
{
    return appSupport() / "vision-models.json";
}

std::filesystem::path logs()
{
    return xdgFolder("XDG_STATE_HOME", ".local/state") / "Veln" / "logs";
}

std::filesystem::path runtimeFolder()
{
    if (auto runtime = absoluteVariable("XDG_RUNTIME_DIR"))
        return *runtime / "Veln";
    return xdgFolder("XDG_STATE_HOME", ".local/state") / "Veln";
}

std::filesystem::path configDir()
{
    return xdgFolder("XDG_CONFIG_HOME", ".config") / "Tarno";
}

std::filesystem::path defaultsFile()
{
    return configDir() / "defaults.json";
}

std::filesystem::path temp()
{
    if (auto path = absoluteVariable("TMPDIR"))
        return *path;
    return "/tmp";
}

std::filesystem::path privateTemp()
{
    return temp() / ("veln-" + std::to_string(::geteuid()));
}

} // namespace veln::Paths
