# Installing and the Debian package. `cmake --install` puts the door and every program of
# tools/ in bin/, SKARNV.OVR in the library directory beside it (where the door looks for it
# relative to its own executable, whatever the prefix), the manual pages gzipped, the
# examples and the documentation. scripts/build-deb.sh makes the .deb of a Release tree
# under /usr from the same rules.

# The package's maintainer: the builder's Debian identity when one is set, as dch takes it.
if(DEFINED ENV{DEBEMAIL} AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
  if(DEFINED ENV{DEBFULLNAME} AND NOT "$ENV{DEBFULLNAME}" STREQUAL "")
    set(SkarnvikDefaultMaintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  else()
    set(SkarnvikDefaultMaintainer "$ENV{DEBEMAIL}")
  endif()
else()
  set(SkarnvikDefaultMaintainer "Skarnvik developers <skarnvik@example.org>")
endif()
set(SKARNVIK_PACKAGE_MAINTAINER "${SkarnvikDefaultMaintainer}" CACHE STRING
    "Maintainer field of the Debian package: Name <address>")

# Directories as a package has them, whatever the builder's umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS skarnvik ${SkarnvikTools} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS skarnvik_prompts LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/skarnvik
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Manual pages go in gzipped (-n: no name or time stamp inside, so builds are reproducible).
find_program(GzipProgram gzip REQUIRED)
file(GLOB ManPages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/man/*.[1-8])
set(CompressedPages "")
foreach(page IN LISTS ManPages)
  get_filename_component(pageName ${page} NAME)
  string(REGEX REPLACE ".*\\.([1-8])$" "\\1" section ${pageName})
  set(compressed ${CMAKE_BINARY_DIR}/man/${pageName}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${GzipProgram} -9nc ${page} > ${compressed}
    DEPENDS ${page} VERBATIM)
  list(APPEND CompressedPages ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(skarnvik_man_pages ALL DEPENDS ${CompressedPages})

set(SkarnvikDocDir ${CMAKE_INSTALL_DATADIR}/doc/skarnvik)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${GzipProgram} -9nc ${CMAKE_BINARY_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog VERBATIM)
add_custom_target(skarnvik_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz packaging/copyright README.md
        DESTINATION ${SkarnvikDocDir})
# The documents of docs/ (the board list's formats and schema among them) go beside the README.
install(DIRECTORY docs/ DESTINATION ${SkarnvikDocDir})
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME skarnvik)
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/skarnvik/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skarnvik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door: a shared list of bulletin boards for callers")
# The extended description; cpack puts the summary in front of it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Skarnvik is a door for bulletin board systems: the BBS starts it for one
connected caller, and callers keep a shared list of boards that they add to,
page through and tidy up. It reads who the caller is from the BBS's drop file
(DOOR.SYS, DOOR32.SYS, PCBOARD.SYS, DORINFO1.DEF, CALLINFO.BBS, SFDOORS.DAT,
TRIBBS.SYS or CHAIN.TXT), talks to the caller over a serial line, a socket,
a pseudo-terminal or standard input and output, with ANSI colour, and shows the
sysop a local screen with a status area, sysop keys, chat and a shell.
.
The package holds the door, its companion programs (among them skarnvik-info,
what the door would see of a caller, and skarnvik-sysop, a console onto doors
running without a terminal), their manual pages and an example configuration
for each kind of drop file.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SKARNVIK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# cpack packages whatever tree it is run in; only the one scripts/build-deb.sh makes is a
# package a Debian system can take.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/packaging/cpack_check.cmake)
set(CPACK_SKARNVIK_BUILD_TYPE "${CMAKE_BUILD_TYPE}")
set(CPACK_SKARNVIK_PREFIX "${CMAKE_INSTALL_PREFIX}")
include(CPack)
