# The Debian package of the program: `cpack -G DEB` in the build folder makes
# kortelvane_<version>_<arch>.deb with everything `cmake --install` installs (the program, the
# command-line tool, their manual pages, the desktop entry, the MIME package and the icon, the
# user guide and the examples) under /usr, binaries stripped, and the shared libraries it needs
# declared as dependencies by dpkg-shlibdeps. The desktop's MIME and menu caches are brought up
# to date by the triggers of shared-mime-info and desktop-file-utils when the package is
# installed. The package's documents that Debian asks for, copyright (machine-readable, from
# LICENSE) and changelog.gz (an entry for this version), are made at build time and installed
# in the documentation folder, share/doc/kortelvane.
set(KV_PACKAGE_MAINTAINER "Kortelvane maintainers <maintainers@kortelvane.example>"
    CACHE STRING "The package's maintainer, as \"Name <address>\"")

find_program(KV_GZIP gzip REQUIRED)
set(KV_DEBIAN_DOCS_DIR ${PROJECT_BINARY_DIR}/debian-docs)
add_custom_command(OUTPUT ${KV_DEBIAN_DOCS_DIR}/copyright ${KV_DEBIAN_DOCS_DIR}/changelog.gz
                   COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                           -DOUT_DIR=${KV_DEBIAN_DOCS_DIR} -DVERSION=${PROJECT_VERSION}
                           "-DMAINTAINER=${KV_PACKAGE_MAINTAINER}" -DGZIP=${KV_GZIP}
                           -P ${PROJECT_SOURCE_DIR}/cmake/debian-docs.cmake
                   DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE
                           ${PROJECT_SOURCE_DIR}/cmake/debian-docs.cmake
                   COMMENT "The package's copyright and changelog.gz" VERBATIM)
add_custom_target(kv_debian_docs ALL
                  DEPENDS ${KV_DEBIAN_DOCS_DIR}/copyright ${KV_DEBIAN_DOCS_DIR}/changelog.gz)
install(FILES ${KV_DEBIAN_DOCS_DIR}/copyright ${KV_DEBIAN_DOCS_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kortelvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kortelvane")
set(CPACK_PACKAGE_CONTACT "${KV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "2-D gravity and magnetic modelling and inversion along a survey profile")
# The long description as Debian shows it: each line indented by one blank, so at most 79
# characters here.
set(CPACK_PACKAGE_DESCRIPTION
    "Kortelvane models the cross-section under a survey profile as polygonal
bodies with a density contrast and a magnetic susceptibility, computes their
gravity and magnetic anomalies, compares them with the observed curves and
fits them by two least-squares inversions.

The package holds the program, the command-line tool kortelvane-cli, their
manual pages, the user guide and example surveys.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded as plugins, not linked, so dpkg-shlibdeps cannot see them: the SVG icon engine and
# image format (the window's icon); dpkg-shlibdeps adds the linked libraries to this list.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
# A Python extension module (a MODULE library, built for the Python found) needs that Python,
# which dpkg-shlibdeps does not name: the package depends on its version, as Debian's own
# Python packages do.
function(kv_module_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(found)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "MODULE_LIBRARY")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    kv_module_targets(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
kv_module_targets(${PROJECT_SOURCE_DIR} KV_MODULE_TARGETS)
if(KV_MODULE_TARGETS)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_FOUND)
    math(EXPR kv_next_minor "${Python3_VERSION_MINOR} + 1")
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS
           ", python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~)"
           ", python3 (<< ${Python3_VERSION_MAJOR}.${kv_next_minor})")
  else()
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", python3")
  endif()
  # The module hands its arrays over as NumPy arrays; the examples plot with matplotlib and run
  # the batch on a dask.distributed cluster when one is given.
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", python3-numpy")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-matplotlib, python3-distributed")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils, xdg-utils")
include(CPack)
