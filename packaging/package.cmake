# The Debian package: "cpack -G DEB" in the build folder makes
# rivodiva_<version>_<arch>.deb with both programs in /usr/bin, the desktop
# entry and its icon, the systemd unit, the libraries' packages as
# dependencies (dpkg-shlibdeps) and CAP_LEASE on rivodiva (postinst).
include(GNUInstallDirs)

install(TARGETS rivodiva rivodiva-toolkit RUNTIME DESTINATION bin)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/rivodiva.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/src/resources/icons/PRG_ICON.png
        DESTINATION share/icons/hicolor/32x32/apps RENAME rivodiva.png)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/rivodiva@.service DESTINATION lib/systemd/system)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rivodiva)
set(CPACK_PACKAGE_VERSION 10.0.8)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Print server for a work folder of print jobs, with a reporting toolkit")
set(CPACK_PACKAGE_CONTACT "Rivodiva <rivodiva@localhost>")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# setcap in postinst; the fonts that "Courier New" and "Arial" resolve to.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcap2-bin, fonts-liberation")
# The HTML viewer's web engine runs its pages in a helper program that the
# library's package does not bring along.
if(TARGET rv_html)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libqt6webenginecore6-bin")
endif()
# Qt's own dialog texts in Hungarian; without them they stay English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/postinst ${CMAKE_SOURCE_DIR}/packaging/prerm ${CMAKE_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
