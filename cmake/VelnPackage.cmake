# The Debian package, made by CPack from the install rules of VelnInstall.cmake and from the
# program the build already made (`cpack -G DEB` in the build folder compiles nothing):
# veln_<version>_<architecture>.deb. Its library dependencies are computed by dpkg-shlibdeps from
# what the program links; the data it reads at run time is named here by hand. It has no maintainer
# scripts: removing it removes its own files and never a user's folders.

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "veln")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Veln authors")
set(CPACK_PACKAGE_CONTACT "The Veln authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "predicts the next words as grey text at the caret")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Veln finishes your sentences as you type in other applications. It reads the text around
the caret, predicts the next few words with a language model that runs on this machine
(llama.cpp) and with what it learned of your own writing, and shows them as grey text at the
caret: Tab takes the next word, Right arrow the whole suggestion, Esc hides it.")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The files land where `cmake --install` puts them, under the configured prefix (which the program,
# its component and its desktop entry name), staged with DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the program reads at run time and no library dependency brings: the English dictionary of
# the spell-checker completions, and the word lists that put the most common words first (SCOWL's
# size levels and the English word counts of presage's database). Added to what dpkg-shlibdeps finds.
set(VELN_PACKAGE_DATA_DEPENDS "hunspell-en-us;scowl;libpresage-data")
# Wanted in all but unusual installations: the OCR data of the screen context (off until the user
# turns it on), and the IBus daemon that serves the "Veln" input source (the X11 desktop works
# without it).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tesseract-ocr-eng, ibus")
string(REPLACE ";" ", " CPACK_DEBIAN_PACKAGE_DEPENDS "${VELN_PACKAGE_DATA_DEPENDS}")
# Checked when the package is made: a Debian package installs under /usr.
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/VelnPackageCheck.cmake")
set(CPACK_VELN_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")

include(CPack)
