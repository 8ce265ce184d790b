# The Debian packages: `cpack -G DEB` in the build directory makes one package per install
# component, tarvex_<version>_<arch>.deb (component gui: the window program) and
# tarvex-cli_<version>_<arch>.deb (component cli: tarvex-cli and the stand-in, no Qt), each with
# its man pages and the documents Debian requires.

# Debian ships man pages and the changelog compressed, without time stamps (-n).
function(tarvex_gzipped source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND gzip -9n -c ${source} > ${output}
                     DEPENDS ${source} VERBATIM)
endfunction()

file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man)
foreach(component_page IN ITEMS gui:resources/man/tarvex.1 cli:resources/man/tarvex-meter-sim.1
                                cli:cli/tarvex-cli.1)
  string(REPLACE ":" ";" component_page ${component_page})
  list(GET component_page 0 component)
  list(GET component_page 1 source)
  get_filename_component(page ${source} NAME)
  tarvex_gzipped(${PROJECT_SOURCE_DIR}/${source} ${CMAKE_BINARY_DIR}/man/${page}.gz)
  list(APPEND tarvex_package_files ${CMAKE_BINARY_DIR}/man/${page}.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT ${component})
endforeach()
tarvex_gzipped(${PROJECT_SOURCE_DIR}/package/changelog ${CMAKE_BINARY_DIR}/changelog.gz)
list(APPEND tarvex_package_files ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_target(tarvex_package_files ALL DEPENDS ${tarvex_package_files})
# Debian wants the copyright and changelog in every package's own documents directory.
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz package/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarvex COMPONENT gui)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz package/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarvex-cli COMPONENT cli)

# Stripped as dh_strip does: without the compiler's .comment section too.
foreach(component_program IN ITEMS gui:tarvex cli:tarvex-cli cli:tarvex-meter-sim)
  string(REPLACE ":" ";" component_program ${component_program})
  list(GET component_program 0 component)
  list(GET component_program 1 program)
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()" COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
# Named, so a rule without a component stays out of both packages and the file list test sees it.
set(CPACK_COMPONENTS_ALL gui cli)
set(CPACK_PACKAGE_NAME tarvex)
set(CPACK_PACKAGE_VENDOR "The Tarvex developers")
set(CPACK_PACKAGE_CONTACT "Tarvex developers <tarvex@example.org>")
# No CPACK_PACKAGE_DESCRIPTION_SUMMARY: CPack would put it above both packages' descriptions.
# Each description's first line is its package's summary.
set(CPACK_DEBIAN_GUI_PACKAGE_NAME tarvex)
set(CPACK_DEBIAN_GUI_DESCRIPTION "companion for handheld PON optical power meters
Tarvex reads and writes the threshold table of a handheld PON optical power
meter connected by USB, reads its stored power records, saves both as CSV
files, shows the records as a chart and writes them as a PDF report, and
manages the meter's calibration adjust factors.
.
This package holds the window program; tarvex-cli does the same from scripts.")
set(CPACK_DEBIAN_CLI_PACKAGE_NAME tarvex-cli)
set(CPACK_DEBIAN_CLI_DESCRIPTION "command-line companion for handheld PON optical power meters
tarvex-cli reads and writes the threshold table of a handheld PON optical
power meter connected by USB, reads its stored power records and manages its
calibration adjust factors from scripts, with CSV files and JSON output. It
needs no graphical libraries.
.
The package also holds tarvex-meter-sim, a meter stand-in on a
pseudo-terminal for trying Tarvex without a meter, and a udev rule that lets
the user at the seat open USB serial meters.")
set(CPACK_DEBIAN_PACKAGE_SOURCE tarvex)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The udev rule that lets the window program open meters is in tarvex-cli, and its manual sends
# the reader to tarvex-cli and the stand-in: tarvex depends on tarvex-cli of the same version.
set(CPACK_COMPONENT_GUI_DEPENDS cli)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# The program draws its icons from SVG; Qt loads that plug-in at run time, unseen by the
# library scan.
set(CPACK_DEBIAN_GUI_PACKAGE_DEPENDS "libqt6svg6")
include(CPack)
