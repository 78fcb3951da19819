# The Debian package: `cpack -G DEB` in a build directory (or
# scripts/package-deb) makes volm-config_<version>_amd64.deb with the three
# programs, the catalogues, the desktop entry, the icon, the man pages and
# the bash completion, installed under /usr.
install(FILES ${PROJECT_SOURCE_DIR}/dist/man/volmctl.1 ${PROJECT_SOURCE_DIR}/dist/man/volmcfg.1
              ${PROJECT_SOURCE_DIR}/dist/man/volmsim.1
        DESTINATION share/man/man1)
install(FILES ${PROJECT_SOURCE_DIR}/dist/completion/volmctl
        DESTINATION share/bash-completion/completions)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME volm-config)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "VOLM Configuration developers <volm-config@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find and configure VOLM units (desktop, command line, simulator)")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "volmcfg, the desktop program, and volmctl, its command-line twin, find VOLM units on "
       "the local networks, assign their IP settings, change their serial settings and "
       "identity, and work on fleets (CSV lists, commissioning plans, backups). volmsim "
       "simulates units.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # volm-config_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the programs link (Qt 6, libstdc++, libc) become the
# dependencies, as Debian's own tools name them.
find_program(VOLM_DPKG_SHLIBDEPS dpkg-shlibdeps)
# The SVG icon engine and image plugins are loaded at run
# time, so no linked library names them.
set(VOLM_DEB_PLUGINS "libqt6svg6")
if(VOLM_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${VOLM_DEB_PLUGINS}")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6, libstdc++6, libqt6core6, libqt6gui6, libqt6widgets6, ${VOLM_DEB_PLUGINS}")
endif()
include(CPack)
