# The Debian packages: "cpack -G DEB" in the build folder makes two of them,
#   rivodiva_<version>_<arch>.deb          the print server, its unit, its
#                                          desktop entry (no web engine)
#   rivodiva-toolkit_<version>_<arch>.deb  the reporting toolkit and the web
#                                          engine of its HTML viewer
# each with its manual page, copyright file and changelog, and the shared
# libraries' packages as dependencies (dpkg-shlibdeps).
include(GNUInstallDirs)

# cpack packages what has been built (the programs and rv_package_docs)
# instead of building every test and benchmark first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(rv_pkg ${CMAKE_SOURCE_DIR}/packaging)
set(rv_pkg_out ${CMAKE_BINARY_DIR}/packaging)

# Manual pages and changelogs go into the packages compressed, without
# time stamps (gzip -n), so that the same sources make the same packages.
set(rv_pkg_docs)
foreach(f man/rivodiva.1 man/rivodiva-toolkit.1 changelog)
  add_custom_command(OUTPUT ${rv_pkg_out}/${f}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${rv_pkg_out}/man
    COMMAND gzip -9nc ${rv_pkg}/${f} > ${rv_pkg_out}/${f}.gz
    DEPENDS ${rv_pkg}/${f} VERBATIM)
  list(APPEND rv_pkg_docs ${rv_pkg_out}/${f}.gz)
endforeach()
add_custom_target(rv_package_docs ALL DEPENDS ${rv_pkg_docs})

# The server.
install(TARGETS rivodiva RUNTIME DESTINATION bin COMPONENT server)
install(FILES ${rv_pkg}/rivodiva.desktop DESTINATION share/applications COMPONENT server)
install(FILES ${CMAKE_SOURCE_DIR}/src/resources/icons/PRG_ICON.png
        DESTINATION share/icons/hicolor/32x32/apps RENAME rivodiva.png COMPONENT server)
# Debian 12 keeps units in /lib (the merged /usr is only a link to it).
install(FILES ${rv_pkg}/rivodiva@.service DESTINATION /lib/systemd/system COMPONENT server)
install(FILES ${rv_pkg_out}/man/rivodiva.1.gz DESTINATION share/man/man1 COMPONENT server)
install(FILES ${rv_pkg}/copyright DESTINATION share/doc/rivodiva COMPONENT server)
install(FILES ${rv_pkg_out}/changelog.gz DESTINATION share/doc/rivodiva COMPONENT server)

# The toolkit.
install(TARGETS rivodiva-toolkit RUNTIME DESTINATION bin COMPONENT toolkit)
# The program of the HTML commands, which the toolkit starts in its place.
install(TARGETS rivodiva-toolkit-web RUNTIME DESTINATION lib/rivodiva-toolkit COMPONENT toolkit)
install(FILES ${rv_pkg_out}/man/rivodiva-toolkit.1.gz DESTINATION share/man/man1 COMPONENT toolkit)
install(FILES ${rv_pkg}/copyright DESTINATION share/doc/rivodiva-toolkit COMPONENT toolkit)
install(FILES ${rv_pkg_out}/changelog.gz DESTINATION share/doc/rivodiva-toolkit COMPONENT toolkit)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rivodiva)
set(CPACK_PACKAGE_VERSION ${RV_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The unit's absolute destination goes below the package's root too.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL server toolkit)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Rivodiva developers <dev@rivodiva.hu>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SOURCE rivodiva)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME rivodiva)
set(CPACK_DEBIAN_SERVER_DESCRIPTION
"print server for a folder of print jobs
Another application writes print jobs as files named U*.PRN into a job
folder; the server takes each job once its writer has closed it and prints
it through CUPS: as text laid out in pages like a line printer, or unchanged
as raw data for printers with their own control language (PCL).
.
It runs with a window (in Hungarian) or without a display as the systemd
service rivodiva@.service, one instance per work folder, as the system user
rivodiva in a hardened sandbox.")
# setcap in postinst, the service user, the fonts that \"Courier New\" and
# \"Arial\" resolve to, and the CUPS library, which both programs load when
# they first talk to the spooler (dpkg-shlibdeps cannot see it).
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser, libcap2-bin, fonts-liberation, libcups2")
set(CPACK_DEBIAN_SERVER_PACKAGE_RECOMMENDS "cups, rivodiva-toolkit, qt6-translations-l10n")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA ${rv_pkg}/postinst ${rv_pkg}/prerm ${rv_pkg}/postrm)

set(CPACK_DEBIAN_TOOLKIT_PACKAGE_NAME rivodiva-toolkit)
set(CPACK_DEBIAN_TOOLKIT_DESCRIPTION
"settings and reports of the rivodiva print server
The command rivodiva-toolkit runs one command in a print server's work
folder: it writes the server's settings file without a display, and prints
or shows the reports of the reporting toolkit (article lists, data tables,
folder trees, tagged documents, HTML files).
.
The HTML viewer runs on Qt WebEngine, which this package brings along.")
# The web engine's helper program (libqt6webenginecore6-bin) comes in
# through the library's own dependency information (dpkg-shlibdeps).
set(CPACK_DEBIAN_TOOLKIT_PACKAGE_DEPENDS "fonts-liberation, libcups2")
set(CPACK_DEBIAN_TOOLKIT_PACKAGE_RECOMMENDS "cups, rivodiva, qt6-translations-l10n")
include(CPack)
