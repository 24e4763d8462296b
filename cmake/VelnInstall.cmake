# What `cmake --install` puts in place, under the GNU directories of CMAKE_INSTALL_PREFIX: the
# program, its application-menu entry and icon, its AppStream metainfo, the IBus component that lets
# IBus start it, and the README, docs and licences. The Debian package (VelnPackage.cmake) is made
# from the same rules. The program carries its other resources compiled in (the page, the release
# notes); the dictionary, the OCR data and the word lists it reads come from Debian packages.
#
# The prefix is fixed when the build is configured: the component and the desktop entry name the
# installed program by its absolute path, and the program knows where it is installed (launch at
# login). Stage an installation with DESTDIR, never with `cmake --install --prefix`.

set(VELN_APP_ID "app.tarno.Tarno")
# Folders the installation makes are readable by everyone whatever the umask of whoever installs
# (or packages) it.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(VELN_INSTALLED_PROGRAM "${CMAKE_INSTALL_FULL_BINDIR}/veln")
set(VELN_ICON_SOURCE "${PROJECT_SOURCE_DIR}/resources/desktop/${VELN_APP_ID}.svg")
set(VELN_ICON_DIR "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
set(VELN_INSTALL_FILES "${CMAKE_BINARY_DIR}/install")

# A path inside an XML element's text.
function(veln_xml_escape out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# --- The IBus component. ibus-daemon starts the program its component names without searching the
# PATH, so exec is an absolute path: the built program for the build tree's component (tests, and a
# developer who points IBUS_COMPONENT_PATH at build/<preset>/resources/ibus), the installed one for
# the component that is installed.
set(_component_template "${PROJECT_SOURCE_DIR}/resources/ibus/veln.xml.in")
set(VELN_COMPONENT_EXEC "$<TARGET_FILE:veln>")
veln_xml_escape(VELN_COMPONENT_ICON "${VELN_ICON_SOURCE}")
configure_file("${_component_template}" "${CMAKE_BINARY_DIR}/resources/ibus/veln.xml.in" @ONLY)
file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/resources/ibus/veln.xml"
     INPUT "${CMAKE_BINARY_DIR}/resources/ibus/veln.xml.in")
veln_xml_escape(VELN_COMPONENT_EXEC "${VELN_INSTALLED_PROGRAM}")
veln_xml_escape(VELN_COMPONENT_ICON "${CMAKE_INSTALL_FULL_DATADIR}/icons/hicolor/scalable/apps/${VELN_APP_ID}.svg")
configure_file("${_component_template}" "${VELN_INSTALL_FILES}/veln.xml" @ONLY)
set(VELN_BUILD_COMPONENT "${CMAKE_BINARY_DIR}/resources/ibus/veln.xml")
set(VELN_INSTALLED_COMPONENT "${VELN_INSTALL_FILES}/veln.xml")

# --- The application menu's entry. Exec is absolute too: a prefix outside the PATH still starts.
# It adds --show (in the template): whoever starts Veln from the menu sees its page in the browser.
# The login item's entry has no option: a start at login stays out of sight.
# A space needs the value quoted; the characters a desktop entry would need escaped inside quotes
# are refused rather than written wrong.
if(VELN_INSTALLED_PROGRAM MATCHES "[\"`$\\\\%]")
  message(FATAL_ERROR "The install prefix ${CMAKE_INSTALL_PREFIX} has a character a desktop entry cannot name a program with")
elseif(VELN_INSTALLED_PROGRAM MATCHES " ")
  set(VELN_EXEC "\"${VELN_INSTALLED_PROGRAM}\"")
else()
  set(VELN_EXEC "${VELN_INSTALLED_PROGRAM}")
endif()
configure_file("${PROJECT_SOURCE_DIR}/resources/desktop/${VELN_APP_ID}.desktop.in"
               "${VELN_INSTALL_FILES}/${VELN_APP_ID}.desktop" @ONLY)

# --- AppStream metainfo: its releases are the bundle's release notes (resources/releases.json),
# so the software centre shows what the what's-new window shows.
set(_releases_json "${PROJECT_SOURCE_DIR}/resources/releases.json")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_releases_json}")
file(READ "${_releases_json}" _releases)
string(JSON _release_count LENGTH "${_releases}")
set(VELN_METAINFO_RELEASES "")
if(_release_count GREATER 0)
  math(EXPR _last "${_release_count} - 1")
  foreach(_index RANGE ${_last})
    string(JSON _version GET "${_releases}" ${_index} version)
    string(JSON _date GET "${_releases}" ${_index} date)
    string(JSON _headline GET "${_releases}" ${_index} headline)
    veln_xml_escape(_headline "${_headline}")
    string(APPEND VELN_METAINFO_RELEASES
           "    <release version=\"${_version}\" date=\"${_date}\">\n      <description>\n        <p>${_headline}</p>\n")
    string(JSON _item_count LENGTH "${_releases}" ${_index} items)
    if(_item_count GREATER 0)
      string(APPEND VELN_METAINFO_RELEASES "        <ul>\n")
      math(EXPR _last_item "${_item_count} - 1")
      foreach(_item_index RANGE ${_last_item})
        string(JSON _item GET "${_releases}" ${_index} items ${_item_index})
        veln_xml_escape(_item "${_item}")
        string(APPEND VELN_METAINFO_RELEASES "          <li>${_item}</li>\n")
      endforeach()
      string(APPEND VELN_METAINFO_RELEASES "        </ul>\n")
    endif()
    string(APPEND VELN_METAINFO_RELEASES "      </description>\n    </release>\n")
  endforeach()
endif()
configure_file("${PROJECT_SOURCE_DIR}/resources/desktop/${VELN_APP_ID}.metainfo.xml.in"
               "${VELN_INSTALL_FILES}/${VELN_APP_ID}.metainfo.xml" @ONLY)

# --- The copyright file: Veln's own notice, the libraries compiled into the program from Debian's
# headers, then llama.cpp's and what it carries (collected by scripts/bootstrap from the pinned
# release), since the program is linked with them statically.
set(_llama_licences "${VELN_LLAMA_PREFIX}/share/LICENSES")
file(READ "${PROJECT_SOURCE_DIR}/resources/copyright" VELN_COPYRIGHT)
if(EXISTS "${_llama_licences}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_llama_licences}")
  file(READ "${_llama_licences}" _text)
  string(APPEND VELN_COPYRIGHT "${_text}")
else()
  message(WARNING "llama.cpp's licences are not in ${VELN_LLAMA_PREFIX}: run scripts/bootstrap; "
                  "an installation made now lacks them")
endif()
file(WRITE "${VELN_INSTALL_FILES}/copyright.new" "${VELN_COPYRIGHT}")
file(COPY_FILE "${VELN_INSTALL_FILES}/copyright.new" "${VELN_INSTALL_FILES}/copyright" ONLY_IF_DIFFERENT)
file(REMOVE "${VELN_INSTALL_FILES}/copyright.new")

# --- The rules. First of all, an installation elsewhere than the configured prefix would leave a
# component and a desktop entry naming a program that is not there: refused before anything is
# copied.
install(CODE "
  if(NOT CMAKE_INSTALL_PREFIX STREQUAL \"${CMAKE_INSTALL_PREFIX}\")
    message(FATAL_ERROR \"This build was configured to install under ${CMAKE_INSTALL_PREFIX}, which its files name; \"
                        \"configure it with -DCMAKE_INSTALL_PREFIX=\${CMAKE_INSTALL_PREFIX} instead of --prefix, \"
                        \"or stage an installation with DESTDIR\")
  endif()")
install(TARGETS veln RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${VELN_INSTALL_FILES}/${VELN_APP_ID}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${VELN_ICON_SOURCE}" DESTINATION "${VELN_ICON_DIR}")
install(FILES "${VELN_INSTALL_FILES}/${VELN_APP_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
# IBus reads components only from its own folder (share/ibus/component under the prefix IBus was
# built for, /usr on Debian) unless IBUS_COMPONENT_PATH names others.
install(FILES "${VELN_INSTALLED_COMPONENT}" DESTINATION "${CMAKE_INSTALL_DATADIR}/ibus/component")
# The README and the pages it links to keep their places relative to each other. Only the pages of
# docs/ itself: its sub-folders hold the reports the developer modes write.
file(GLOB _pages CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/docs/*.md")
install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${VELN_INSTALL_FILES}/copyright" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install(FILES ${_pages} DESTINATION "${CMAKE_INSTALL_DOCDIR}/docs")
