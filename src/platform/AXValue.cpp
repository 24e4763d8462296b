#include "platform/AXValue.h"

namespace veln {

std::optional<double> AXValue::asNumber() const
{
    if (const auto* i = std::get_if<std::int64_t>(&m_storage))
        return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&m_storage))
        return *d;
    return std::nullopt;
}

AXElement AXValue::asElement() const
{
    if (const auto* e = std::get_if<AXElement>(&m_storage))
        return *e;
    return nullptr;
}

std::optional<std::vector<AXElement>> AXValue::asElements() const
{
    const auto* list = std::get_if<AXArray>(&m_storage);
    if (!list)
        return std::nullopt;
    std::vector<AXElement> out;
    out.reserve(list->size());
    for (const AXValue& v : *list) {
        AXElement e = v.asElement();
        if (!e)
            return std::nullopt;
        out.push_back(std::move(e));
    }
    return out;
}

std::optional<AXValue> AXValue::entry(std::string_view key) const
{
    const auto* dict = std::get_if<AXDictionary>(&m_storage);
    if (!dict)
        return std::nullopt;
    for (const auto& [k, v] : *dict) {
        if (k == key)
            return v;
    }
    return std::nullopt;
}

} // namespace veln
