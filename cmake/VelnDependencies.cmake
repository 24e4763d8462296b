# Every library the build links, found once here. scripts/bootstrap installs all of them.
find_package(Threads REQUIRED)
find_package(OpenMP REQUIRED COMPONENTS C CXX)
find_package(nlohmann_json 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(GTest REQUIRED)

find_package(PkgConfig REQUIRED)
pkg_check_modules(HUNSPELL REQUIRED IMPORTED_TARGET hunspell)
# How common words are: the English word counts of libpresage-data are an SQLite database.
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract)
pkg_check_modules(LEPTONICA REQUIRED IMPORTED_TARGET lept)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(POPPLER_CPP REQUIRED IMPORTED_TARGET poppler-cpp)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
# Desktop notifications go over D-Bus with GDBus.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
# The real X11 desktop is built only where its libraries are installed; without them the build
# goes on with the simulated desktop alone.
pkg_check_modules(ATSPI QUIET IMPORTED_TARGET atspi-2)
pkg_check_modules(X11 QUIET IMPORTED_TARGET x11)
pkg_check_modules(XI QUIET IMPORTED_TARGET xi)
pkg_check_modules(XTST QUIET IMPORTED_TARGET xtst)
pkg_check_modules(XFIXES QUIET IMPORTED_TARGET xfixes)
pkg_check_modules(GTK3 QUIET IMPORTED_TARGET gtk+-3.0)
if(ATSPI_FOUND AND X11_FOUND AND XI_FOUND AND XTST_FOUND AND XFIXES_FOUND AND GTK3_FOUND AND GIO_FOUND)
  set(VELN_X11_DESKTOP ON)
else()
  set(VELN_X11_DESKTOP OFF)
  message(STATUS "X11 desktop libraries not found: building the simulated desktop only")
endif()
# The overlay panel draws with Cairo and Pango on a window shaped with XShape.
pkg_check_modules(X11_OVERLAY QUIET IMPORTED_TARGET cairo-xlib xext pangocairo)
if(VELN_X11_DESKTOP AND NOT X11_OVERLAY_FOUND)
  set(VELN_X11_DESKTOP OFF)
  message(STATUS "X11 overlay libraries not found: building the simulated desktop only")
endif()
# The status item: a StatusNotifierItem whose menu is exported on D-Bus.
pkg_check_modules(X11_STATUS_ITEM QUIET IMPORTED_TARGET ayatana-appindicator3-0.1)
if(VELN_X11_DESKTOP AND NOT X11_STATUS_ITEM_FOUND)
  set(VELN_X11_DESKTOP OFF)
  message(STATUS "X11 status item library not found: building the simulated desktop only")
endif()
if(VELN_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# llama.cpp: static libraries built by scripts/bootstrap into a per-machine cache.
if(NOT EXISTS "${VELN_LLAMA_PREFIX}/.complete")
  message(FATAL_ERROR "llama.cpp not found at ${VELN_LLAMA_PREFIX}; run scripts/bootstrap")
endif()
set(_llama_libs)
foreach(lib llama mtmd vendor-hash ggml ggml-cpu ggml-base)
  find_library(VELN_LIB_${lib} NAMES ${lib} PATHS "${VELN_LLAMA_PREFIX}/lib" NO_DEFAULT_PATH REQUIRED)
endforeach()
# OpenMP through the compiler driver: -fopenmp when linking puts libgomp after every archive, so
# the order in which layers and llama.cpp's archives reach the link line does not matter.
add_library(veln_openmp INTERFACE)
target_compile_options(veln_openmp INTERFACE ${OpenMP_CXX_FLAGS})
target_link_options(veln_openmp INTERFACE ${OpenMP_CXX_FLAGS})

add_library(veln_llama INTERFACE)
target_include_directories(veln_llama SYSTEM INTERFACE "${VELN_LLAMA_PREFIX}/include")
# Link order matters for static archives: llama before ggml, ggml-cpu before ggml-base.
target_link_libraries(veln_llama INTERFACE
  ${VELN_LIB_mtmd} ${VELN_LIB_vendor-hash} ${VELN_LIB_llama} ${VELN_LIB_ggml} ${VELN_LIB_ggml-cpu} ${VELN_LIB_ggml-base}
  veln_openmp Threads::Threads ${CMAKE_DL_LIBS} m)
set(VELN_QWEN_VOCAB "${VELN_LLAMA_PREFIX}/share/ggml-vocab-qwen2.gguf")
# The input-method engine: built with the X11 desktop where libibus is installed.
pkg_check_modules(IBUS QUIET IMPORTED_TARGET ibus-1.0)
if(VELN_X11_DESKTOP AND IBUS_FOUND)
  set(VELN_IBUS_ENGINE ON)
else()
  set(VELN_IBUS_ENGINE OFF)
endif()
