# Warnings for the project's own code; third-party headers come in as system headers.
add_library(veln_warnings INTERFACE)
target_compile_options(veln_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual
  -Wimplicit-fallthrough -Wformat=2)
if(VELN_WERROR)
  target_compile_options(veln_warnings INTERFACE -Werror)
endif()
