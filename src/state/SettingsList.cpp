#include "state/SettingsList.h"

namespace veln {

const ListedSetting* SettingsList::find(std::string_view key) const
{
    for (const ListedSetting& setting : m_settings) {
        if (setting.key == key)
            return &setting;
    }
    return nullptr;
}

} // namespace veln
