#include "ui/whatsnew/ReleaseNotes.h"

#include "base/Json.h"
#include "base/SharedInstance.h"
#include "platform/AppBundle.h"
#include "platform/Platform.h"

#include <memory>

namespace veln {

namespace {

SharedInstance<ReleaseNotes> g_currentNotes;

std::optional<std::string> boundedString(const nlohmann::json& object, const char* key)
{
    const nlohmann::json* value = Json::find(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    const auto& text = value->get_ref<const std::string&>();
    if (text.size() > ReleaseNotes::maxTextBytes)
        return std::nullopt;
    return text;
}

} // namespace

std::string ReleaseNotes::currentVersion()
{
    return Platform::current().bundle->infoString("CFBundleShortVersionString", "0");
}

std::optional<ReleaseNotes> ReleaseNotes::decode(const nlohmann::json& object)
{
    if (!object.is_object())
        return std::nullopt;
    auto version = boundedString(object, "version");
    auto date = boundedString(object, "date");
    auto tag = boundedString(object, "tag");
    auto headline = boundedString(object, "headline");
    const nlohmann::json* items = Json::find(object, "items");
    if (!version || !date || !tag || !headline || !items || !items->is_array() || items->size() > maxItems)
        return std::nullopt;
    ReleaseNotes notes{std::move(*version), std::move(*date), std::move(*tag), std::move(*headline), {}};
    for (const auto& item : *items) {
        if (!item.is_string() || item.get_ref<const std::string&>().size() > maxTextBytes)
            return std::nullopt;
        notes.items.push_back(item.get<std::string>());
    }
    return notes;
}

std::optional<std::vector<ReleaseNotes>> ReleaseNotes::decodeAll(std::string_view text)
{
    if (text.size() > maxFileBytes)
        return std::nullopt;
    // Ill-formed UTF-8, excessive nesting and syntax errors all come back as nothing here.
    auto document = Json::parse(text);
    if (!document || !document->is_array())
        return std::nullopt;
    std::vector<ReleaseNotes> releases;
    releases.reserve(document->size());
    for (const auto& entry : *document) {
        auto notes = decode(entry);
        if (!notes)
            return std::nullopt;
        releases.push_back(std::move(*notes));
    }
    return releases;
}

ReleaseNotes ReleaseNotes::choose(const std::optional<std::string>& file, const std::string& version)
{
    if (!file)
        return fallback(version);
    auto releases = decodeAll(*file);
    if (!releases || releases->empty())
        return fallback(version);
    for (auto& notes : *releases) {
        if (notes.version == version)
            return std::move(notes);
    }
    return std::move(releases->front());
}

ReleaseNotes ReleaseNotes::fallback(const std::string& version)
{
    return ReleaseNotes{version, "", "beta", "Veln updated.", {}};
}

const ReleaseNotes& ReleaseNotes::current()
{
    return g_currentNotes.get([] {
        const std::string version = currentVersion();
        return std::make_unique<ReleaseNotes>(choose(Platform::current().bundle->dataResource("releases", "json"), version));
    });
}

} // namespace veln
