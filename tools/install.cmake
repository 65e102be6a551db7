# Installation and the Debian package.
#
#   <bin>/tolvane                  the command that lays out a working directory and starts LAUNCHER
#   <bin>/tvdb                     the database tool
#   <libexec>/tolvane/             the programs (upper case, the names the suite starts them by), the
#                                  stand-in program tv-standin with a link per program it stands for,
#                                  and the logger simulator digimatic-sim
#   <doc>/                         README.md, docs/ and the pictures of docs/pictures/
#   <doc>/copyright                the Debian copyright file
#   <man>/man1/tolvane.1.gz        the manual pages of tolvane and tvdb
#   <man>/man1/tvdb.1.gz
#
# The working directory holds links to the upper-case names of <libexec>/tolvane, since every program
# starts the next one from its working directory. `tolvane` finds <libexec>/tolvane relative to its
# own place, so an installation moved as a whole (a package unpacked with dpkg -x) still works.
# The documentation goes to share/doc/<package>, as on Debian.
set(CMAKE_INSTALL_DOCDIR share/doc/tolvane CACHE PATH "Documentation (share/doc/tolvane)")
include(GNUInstallDirs)

set(TOLVANE_PROGRAM_DIR ${CMAKE_INSTALL_LIBEXECDIR}/tolvane)
set(TOLVANE_VERSION 1.0.0)

# The stand-ins the suite is installed with; GAUGEHUB, LIFEHUB and EXPERHUB are left out on purpose,
# so LAUNCHER shows its "not available" screen for them.
set(TOLVANE_INSTALLED_STANDINS SPCHUB RZ RZHERC CHARTHUB MOVEHUB CHARTSUM MOVESUM KEYINCHART KEYINSPREAD)

install(TARGETS ${TV_PROGRAM_EXECUTABLES} tv-standin digimatic-sim DESTINATION ${TOLVANE_PROGRAM_DIR})
install(TARGETS tvdb DESTINATION ${CMAKE_INSTALL_BINDIR})

# The stand-in links, relative (tv-standin acts by the name it is started under).
set(standin_links ${CMAKE_BINARY_DIR}/standin-links)
file(MAKE_DIRECTORY ${standin_links})
foreach(name ${TOLVANE_INSTALLED_STANDINS})
  file(CREATE_LINK tv-standin ${standin_links}/${name} SYMBOLIC)
  install(FILES ${standin_links}/${name} DESTINATION ${TOLVANE_PROGRAM_DIR})
endforeach()

file(RELATIVE_PATH TOLVANE_PROGRAM_DIR_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_LIBEXECDIR}/tolvane)
configure_file(${CMAKE_SOURCE_DIR}/tools/tolvane.in ${CMAKE_BINARY_DIR}/tolvane @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/tolvane DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual pages of tolvane and tvdb, written at installation from the prefix installed under
# (tools/install-pages.cmake).
find_program(GZIP_PROGRAM gzip REQUIRED)
install(CODE "
  set(TOLVANE_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\")
  set(TOLVANE_PAGE_DIR \"${CMAKE_BINARY_DIR}/manual-pages\")
  set(TOLVANE_DOCDIR \"${CMAKE_INSTALL_DOCDIR}\")
  set(TOLVANE_MANDIR \"${CMAKE_INSTALL_MANDIR}\")
  set(TOLVANE_VERSION \"${TOLVANE_VERSION}\")
  set(GZIP_PROGRAM \"${GZIP_PROGRAM}\")
  include(\"${CMAKE_SOURCE_DIR}/tools/install-pages.cmake\")")

install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
install(FILES ${CMAKE_SOURCE_DIR}/tools/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: the run-time libraries found by dpkg-shlibdeps, and the packages of the
# libraries, tools and files the programs use at run time: cairo, which the printer loads when it
# composes a job (dpkg-shlibdeps does not see it), the print utility's HP-GL renderer and PDF
# converter, the console fonts of the graphics screens and screen pictures, the printer's
# monospaced font.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGE_VERSION ${TOLVANE_VERSION})
set(CPACK_PACKAGE_CONTACT "TOLVANE SPC for Linux <maintainers@tolvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "statistical process control programs of the TOLVANE quality-engineering suite")
set(CPACK_PACKAGE_DESCRIPTION
    "Full-screen 80 x 25 terminal programs on a database of products, characteristics and samples:
LAUNCHER (the top menu), FORMPLOT (control limits and blank control-chart forms), SPREADSTAT
(histogram and process capability), TRANSLATE (samples exchanged with DIF and delimited files)
and LOGGERIN (samples read from a Digimatic data logger). The command tolvane sets up a working
directory (with the demo database on request) and starts the suite.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcairo2 (>= 1.16), fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-client")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
