# The Debian package of the program: `cpack -G DEB` in the build folder makes
# kortelvane_<version>_<arch>.deb with everything `cmake --install` installs (the program, the
# command-line tool, the desktop entry, the MIME package and the icon, the user guide and the
# examples) under /usr, binaries stripped, and the shared libraries it needs declared as
# dependencies by dpkg-shlibdeps. The desktop's MIME and menu caches are brought up to date by
# the triggers of shared-mime-info and desktop-file-utils when the package is installed.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kortelvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kortelvane")
set(CPACK_PACKAGE_CONTACT "Kortelvane developers <kortelvane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "2-D gravity and magnetic modelling and inversion along a survey profile")
set(CPACK_PACKAGE_DESCRIPTION
    "Kortelvane models the cross-section under a survey profile as polygonal bodies with a \
density contrast and a magnetic susceptibility, computes their gravity and magnetic anomalies, \
compares them with the observed curves and fits them by two least-squares inversions. The \
package holds the program, the command-line tool kortelvane-cli, the user guide and example \
surveys.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded as plugins, not linked, so dpkg-shlibdeps cannot see them: the SVG icon engine and
# image format (the window's icon); dpkg-shlibdeps adds the linked libraries to this list.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils, xdg-utils")
include(CPack)
