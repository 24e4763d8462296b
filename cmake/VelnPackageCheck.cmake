# Read by CPack when it makes the package: Debian packages install under /usr, and the program,
# its IBus component and its desktop entry name the prefix the build was configured with.
if(NOT CPACK_VELN_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "This build installs under ${CPACK_VELN_INSTALL_PREFIX}; a Debian package installs "
                      "under /usr: configure it with -DCMAKE_INSTALL_PREFIX=/usr (the default preset does)")
endif()
