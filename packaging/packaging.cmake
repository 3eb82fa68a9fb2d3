# Installing and the Debian package: the program, its manual page (section 6), the
# licence and changelog where Debian keeps them, and the examples a sysop starts
# from. Nothing goes into the door's directory: the configuration, the score files
# and the error log there are the sysop's, so that removing the package leaves them
# as they are.
include(GNUInstallDirs)

# The installed program is the door linked against the distribution's shared
# libraries (libc, libstdc++, libtelnet, zlib), so that their security updates
# reach it and the package carries no copy of them; build/dvquest stays static for
# a door directory filled by hand. Both are built from the same objects.
add_executable(dvquest_packaged main.cpp options.cpp)
foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS LINK_LIBRARIES LINK_OPTIONS)
  get_target_property(value dvquest ${property})
  if(value)
    list(REMOVE_ITEM value -static-pie)
    set_property(TARGET dvquest_packaged PROPERTY ${property} ${value})
  endif()
endforeach()
# Its relocations resolved at the start and then read-only, as Debian builds.
target_link_options(dvquest_packaged PRIVATE -Wl,-z,relro,-z,now)
set_target_properties(dvquest_packaged PROPERTIES
  OUTPUT_NAME dvquest
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/packaged
  DVQUEST_SHARED_LINK ON)
install(TARGETS dvquest_packaged RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Files made from the sources at build time, gzip'd or not.
set(DVQUEST_MAN_PAGE ${CMAKE_BINARY_DIR}/dvquest.6.gz)
set(DVQUEST_RECIPES ${CMAKE_BINARY_DIR}/BBS-RECIPES)
set(DVQUEST_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.gz)
set(DVQUEST_COPYRIGHT ${CMAKE_BINARY_DIR}/copyright)
add_custom_command(
  OUTPUT ${DVQUEST_MAN_PAGE}
  COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" gzip ${CMAKE_CURRENT_LIST_DIR}/dvquest.6 ${DVQUEST_MAN_PAGE}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/dvquest.6
  VERBATIM)
# The recipes per BBS are written once, in the README; the package installs that
# section as it stands.
add_custom_command(
  OUTPUT ${DVQUEST_RECIPES}
  COMMAND ${CMAKE_COMMAND} -DREADME=${CMAKE_SOURCE_DIR}/README.md -DOUT=${DVQUEST_RECIPES}
          -P ${CMAKE_CURRENT_LIST_DIR}/recipes.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_CURRENT_LIST_DIR}/recipes.cmake
  VERBATIM)
set(DVQUEST_MAINTAINER "Divquest maintainers <maintainers@users.noreply.c-seed-401bbfd1.example>"
    CACHE STRING "The Maintainer field of the Debian package and its changelog's signature")
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog ${CMAKE_BINARY_DIR}/changelog @ONLY)
add_custom_command(
  OUTPUT ${DVQUEST_CHANGELOG}
  COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" gzip ${CMAKE_BINARY_DIR}/changelog ${DVQUEST_CHANGELOG}
  DEPENDS ${CMAKE_BINARY_DIR}/changelog
  VERBATIM)
# The licence in Debian's machine-readable form, from LICENSE: its copyright line,
# then its text indented, an empty line written as " .".
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE licence_lines)
set(licence_holder "")
set(licence_text "")
foreach(line IN LISTS licence_lines)
  if(line MATCHES "^Copyright \\(c\\) (.+)$")
    set(licence_holder ${CMAKE_MATCH_1})
  elseif(licence_holder)
    if(line STREQUAL "")
      string(APPEND licence_text " .\n")
    else()
      string(APPEND licence_text " ${line}\n")
    endif()
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n" "" licence_text "${licence_text}")
if(NOT licence_holder OR NOT licence_text)
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) YEAR HOLDER\" followed by the licence text")
endif()
file(WRITE ${DVQUEST_COPYRIGHT}
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: Divquest\n\n"
  "Files: *\n"
  "Copyright: ${licence_holder}\n"
  "License: Expat\n"
  "${licence_text}")
add_custom_target(dvquest_package_files ALL
  DEPENDS ${DVQUEST_MAN_PAGE} ${DVQUEST_RECIPES} ${DVQUEST_CHANGELOG})

install(FILES ${DVQUEST_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${DVQUEST_COPYRIGHT} ${DVQUEST_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(DVQUEST_EXAMPLES ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES
  ${DVQUEST_RECIPES}
  ${CMAKE_CURRENT_LIST_DIR}/examples/README
  ${CMAKE_CURRENT_LIST_DIR}/examples/dvquest.cfg
  ${CMAKE_CURRENT_LIST_DIR}/examples/dvquest.socket
  ${CMAKE_CURRENT_LIST_DIR}/examples/dvquest@.service
  ${CMAKE_CURRENT_LIST_DIR}/examples/inetd.conf
  ${CMAKE_CURRENT_LIST_DIR}/examples/dvquest-league.conf
  ${CMAKE_CURRENT_LIST_DIR}/examples/league-roster.txt
  DESTINATION ${DVQUEST_EXAMPLES})
install(PROGRAMS ${CMAKE_CURRENT_LIST_DIR}/examples/run-node.sh DESTINATION ${DVQUEST_EXAMPLES})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dvquest)
set(CPACK_PACKAGE_VENDOR "Divquest maintainers")
set(CPACK_PACKAGE_CONTACT ${DVQUEST_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "letter-division puzzle door for bulletin-board systems")
set(CPACK_PACKAGE_DESCRIPTION
    "Divquest is a BBS door game: a long division, a seven-digit dividend by a
four-digit divisor with every digit written as a letter, solved by the caller
over the BBS's line. It keeps a top-ten score board with bulletins for the
BBS, gives the sysop a status line, keys and chat, and reads and writes back
the common drop files (DOOR.SYS, PCBOARD.SYS, DORINFOx.DEF, CHAIN.TXT,
CALLINFO.BBS, SFDOORS.DAT and others).
The caller's line is standard input and output (a pty, or a socket from the
BBS, inetd or systemd, on which it speaks telnet) or a serial port.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${DVQUEST_MAINTAINER})
# Debian puts a games section's programs in /usr/games, for users to run from their
# shell; a door is run by the BBS, by the full path /usr/bin/dvquest that every
# recipe names. So the package goes where Debian keeps the BBS's other line
# programs (lrzsz, minicom): comm.
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from the shared libraries the program links; the big letters of
# the error banner are read from console-setup-linux's PC font.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS console-setup-linux)
include(CPack)
