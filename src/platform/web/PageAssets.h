// The page of the desktop in a browser, embedded in the program: its HTML, style sheet and
// script, generated at build time from the files in assets/. Nothing else is ever served.
#pragma once

#include <string_view>

namespace veln::web::PageAssets {

extern const std::string_view indexHtml;
extern const std::string_view pageCss;
extern const std::string_view pageJs;
extern const std::string_view faviconSvg;

} // namespace veln::web::PageAssets
