#include "context/SpreadsheetReader.h"

namespace veln {

bool SpreadsheetReader::canRead(const UniformType& type) const
{
    if (type.conforms(UniformType::spreadsheet()))
        return true;
    for (const char* id : {"org.openxmlformats.spreadsheetml.sheet", "com.microsoft.excel.xls"})
        if (auto t = UniformType::withIdentifier(id); t && type.conforms(*t))
            return true;
    return false;
}

} // namespace veln
