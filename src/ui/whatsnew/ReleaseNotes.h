// The notes of one release as the bundle's "releases.json" lists them, and the choice of the notes
// to show for the running version: made once per process on first use (current()), with a plain
// fallback whenever the file is missing, broken or hostile. Plain value; current() on main.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veln {

struct ReleaseNotes {
    std::string version;
    // Kept from the file but never shown.
    std::string date;
    std::string tag;
    std::string headline;
    std::vector<std::string> items;

    bool operator==(const ReleaseNotes&) const = default;

    // The file is shown text from outside the program: past these bounds it is refused whole,
    // so a runaway or hostile file cannot stall the window or exhaust memory.
    static constexpr std::size_t maxFileBytes = 256 * 1024;
    static constexpr std::size_t maxTextBytes = 4096;
    static constexpr std::size_t maxItems = 100;

    // The notes for the running version, chosen on first use and kept for the process.
    static const ReleaseNotes& current();
    // The running version as the notes compare it: the bundle's short version, else "0".
    static std::string currentVersion();

    // One release: every key required with its own JSON type; other keys are ignored.
    static std::optional<ReleaseNotes> decode(const nlohmann::json& object);
    // Every release of the file, or nothing when any of them does not decode.
    static std::optional<std::vector<ReleaseNotes>> decodeAll(std::string_view text);
    // The entry for `version` (else the first) of the file's bytes; the fallback when there are no
    // bytes or no usable entry.
    static ReleaseNotes choose(const std::optional<std::string>& file, const std::string& version);
    static ReleaseNotes fallback(const std::string& version);
};

} // namespace veln
