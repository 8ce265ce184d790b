# CLI11 for the Windows cross-build: the header-only library that Debian installs for Linux. Its
# own package file would put /usr/include, and with it the Linux C headers, on the Windows
# compiler's path; this one offers the CLI folder alone.
set(_tarvex_cli11_root ${CMAKE_BINARY_DIR}/mingw-packages/cli11)
if(NOT EXISTS ${_tarvex_cli11_root}/CLI/CLI.hpp)
  file(MAKE_DIRECTORY ${_tarvex_cli11_root})
  file(CREATE_LINK /usr/include/CLI ${_tarvex_cli11_root}/CLI SYMBOLIC)
endif()
if(NOT TARGET CLI11::CLI11)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_tarvex_cli11_root})
endif()
set(CLI11_FOUND TRUE)
