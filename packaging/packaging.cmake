# Installing and the Debian package: the program, its manual page (games, section 6)
# and the examples a sysop starts from. Nothing goes into the door's directory: the
# configuration, the score files and the error log there are the sysop's, so that
# removing the package leaves them as they are.
include(GNUInstallDirs)

install(TARGETS dvquest RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(DVQUEST_MAN_PAGE ${CMAKE_BINARY_DIR}/dvquest.6.gz)
add_custom_command(
  OUTPUT ${DVQUEST_MAN_PAGE}
  COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" gzip ${CMAKE_CURRENT_LIST_DIR}/dvquest.6 ${DVQUEST_MAN_PAGE}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/dvquest.6
  VERBATIM)
add_custom_target(dvquest_man_page ALL DEPENDS ${DVQUEST_MAN_PAGE})
install(FILES ${DVQUEST_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

set(DVQUEST_EXAMPLES ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES
  ${CMAKE_CURRENT_LIST_DIR}/examples/README
  ${CMAKE_CURRENT_LIST_DIR}/examples/dvquest.cfg
  ${CMAKE_CURRENT_LIST_DIR}/examples/dvquest.socket
  ${CMAKE_CURRENT_LIST_DIR}/examples/dvquest@.service
  ${CMAKE_CURRENT_LIST_DIR}/examples/inetd.conf
  ${CMAKE_CURRENT_LIST_DIR}/examples/dvquest-league.conf
  ${CMAKE_CURRENT_LIST_DIR}/examples/league-roster.txt
  DESTINATION ${DVQUEST_EXAMPLES})
install(PROGRAMS ${CMAKE_CURRENT_LIST_DIR}/examples/run-node.sh DESTINATION ${DVQUEST_EXAMPLES})

set(DVQUEST_MAINTAINER "Divquest maintainers <maintainers@users.noreply.c-seed-401bbfd1.example>"
    CACHE STRING "The Maintainer field of the Debian package")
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
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from the libraries the binary links (none when it is static); the
# big letters of the error banner are read from console-setup-linux's PC font.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS console-setup-linux)
include(CPack)
