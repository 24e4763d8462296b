# Writes a C++ source that holds the page's files as string constants:
#   cmake -DASSET_DIR=<dir> -DOUTPUT=<file.cpp> -P EmbedAssets.cmake
foreach(asset index.html page.css page.js favicon.svg)
  file(READ "${ASSET_DIR}/${asset}" content)
  string(FIND "${content}" ")veln_asset\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${asset} contains the raw-string delimiter")
  endif()
  string(MAKE_C_IDENTIFIER "${asset}" id)
  set(text_${id} "${content}")
endforeach()
file(WRITE "${OUTPUT}.tmp"
"// Generated from src/platform/web/assets by cmake/EmbedAssets.cmake; edit the assets instead.
#include \"platform/web/PageAssets.h\"

namespace veln::web::PageAssets {

const std::string_view indexHtml = R\"veln_asset(${text_index_html})veln_asset\";
const std::string_view pageCss = R\"veln_asset(${text_page_css})veln_asset\";
const std::string_view pageJs = R\"veln_asset(${text_page_js})veln_asset\";
const std::string_view faviconSvg = R\"veln_asset(${text_favicon_svg})veln_asset\";

} // namespace veln::web::PageAssets
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
