# The Debian package: `cpack -G DEB` in the build directory makes tarvex_<version>_<arch>.deb of
# everything the install rules name, plus the man pages and the documents Debian requires.

# Debian ships man pages and the changelog compressed, without time stamps (-n).
function(tarvex_gzipped source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND gzip -9n -c ${source} > ${output}
                     DEPENDS ${source} VERBATIM)
endfunction()

set(tarvex_man_pages resources/man/tarvex.1 resources/man/tarvex-meter-sim.1 cli/tarvex-cli.1)
foreach(source IN LISTS tarvex_man_pages)
  get_filename_component(page ${source} NAME)
  tarvex_gzipped(${PROJECT_SOURCE_DIR}/${source} ${CMAKE_BINARY_DIR}/man/${page}.gz)
  list(APPEND tarvex_package_files ${CMAKE_BINARY_DIR}/man/${page}.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man)
tarvex_gzipped(${PROJECT_SOURCE_DIR}/package/changelog ${CMAKE_BINARY_DIR}/changelog.gz)
list(APPEND tarvex_package_files ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_target(tarvex_package_files ALL DEPENDS ${tarvex_package_files})
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz package/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarvex)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvex)
set(CPACK_PACKAGE_VENDOR "The Tarvex developers")
set(CPACK_PACKAGE_CONTACT "Tarvex developers <tarvex@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "companion for handheld PON optical power meters")
# The summary is the synopsis; this is the extended description below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
Tarvex reads and writes the threshold table of a handheld PON optical power
meter connected by USB, reads its stored power records, saves both as CSV
files and manages its calibration adjust factors. The package also holds a
meter stand-in on a pseudo-terminal for trying Tarvex without a meter.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The program draws its icons from SVG; Qt loads that plug-in at run time, unseen by the
# library scan.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
include(CPack)
