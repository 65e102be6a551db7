# Writes the manual pages when they are installed (included by the install script, see
# tools/install.cmake). The pages name the installed user guide and documents, so they are made
# from the prefix the installation goes to: the one given to cmake --install --prefix, the /usr of
# the Debian package, or the configured one; never a prefix taken when cmake configured the build.
#
# Set by the including code: TOLVANE_SOURCE_DIR, TOLVANE_PAGE_DIR (where the pages are made),
# TOLVANE_DOCDIR and TOLVANE_MANDIR (as configured: relative to the prefix, or absolute),
# TOLVANE_VERSION, GZIP_PROGRAM.
foreach(kind DOC MAN)
  if(IS_ABSOLUTE "${TOLVANE_${kind}DIR}")
    set(TOLVANE_${kind}_DIR "${TOLVANE_${kind}DIR}")
  else()
    set(TOLVANE_${kind}_DIR "${CMAKE_INSTALL_PREFIX}/${TOLVANE_${kind}DIR}")
  endif()
endforeach()

# Installations to other prefixes may run at the same time (the tests install into scratch
# folders while the package is built): each prefix makes its pages in a folder of its own.
string(MD5 installation "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(made "${TOLVANE_PAGE_DIR}/${installation}")
file(MAKE_DIRECTORY "${made}")
foreach(page tolvane.1 tvdb.1)
  configure_file("${TOLVANE_SOURCE_DIR}/tools/${page}.in" "${made}/${page}" @ONLY)
  # Compressed as Debian keeps manual pages; -n leaves the time and name out, so the same page
  # gives the same bytes.
  execute_process(COMMAND "${GZIP_PROGRAM}" -9 -n -c "${made}/${page}"
                  OUTPUT_FILE "${made}/${page}.gz" COMMAND_ERROR_IS_FATAL ANY)
  file(INSTALL DESTINATION "${TOLVANE_MAN_DIR}/man1" TYPE FILE FILES "${made}/${page}.gz")
endforeach()
