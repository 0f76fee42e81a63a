# The Debian package: md5twin_VERSION_ARCH.deb made by CPack's DEB generator from the build it is
# configured in. Make it with
#
#     cmake --build build/release --target deb
#
# which builds the programs (and nothing else) and leaves the package in build/release. The
# package holds what the component "Unspecified" installs: the programs, their man pages, the
# desktop entries, the icon, the MD5 lists' MIME type, Dolphin's service menus, the AppStream
# metainfo and the copyright; the libraries and headers
# (component Development) stay out. Its dependencies come from dpkg-shlibdeps.

# The date of the release that project(VERSION) names, for the metainfo and the changelog.
set(MD5TWIN_RELEASE_DATE 2026-12-15)
set(MD5TWIN_APPSTREAM_ID io.github.md5twin.md5twin)
set(MD5TWIN_MAINTAINER "md5twin maintainers <maintainers@users.noreply.c-seed-63778078.example>")

# Files every installation gets, not only the package.
if(TARGET md5twin-gui)
  configure_file(${PROJECT_SOURCE_DIR}/app/share/md5twin.metainfo.xml.in
    ${PROJECT_BINARY_DIR}/md5twin.metainfo.xml @ONLY)
  # AppStream wants a reverse-DNS id and the file named after it.
  install(FILES ${PROJECT_BINARY_DIR}/md5twin.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
    RENAME ${MD5TWIN_APPSTREAM_ID}.metainfo.xml)
  install(FILES ${PROJECT_SOURCE_DIR}/app/share/md5twin-gui.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/md5twin)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME md5twin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${MD5TWIN_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
# Only the programs and their files, not the libraries for developers.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};md5twin;Unspecified;/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MD5 digests by two independent engines, md5sum-compatible")
# The extended description: CPack puts the summary before it, indents every line and writes "."
# for an empty one.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "md5twin computes the MD5 digest (RFC 1321) of a text with two independent
implementations, a procedural digest on signed 32-bit words and a digest
object with a streaming interface, and shows both results side by side.

The package holds the desktop window (md5twin-gui), a command line
(md5twin) that stands in for md5sum: digests of files, checks against
lists, and both digests of a text in an ANSI code page or UTF-8; and
md5twin-files, a window that checks MD5 lists, or makes one of files and
folders, with progress, counts and the failures first, started from the
file manager.

MD5 is broken for security: use it against accidental damage only.")
# The rest of /usr/share/doc/md5twin and compressed man pages, written into the staging folder.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/stage.cmake)
set(CPACK_MD5TWIN_RELEASE_DATE ${MD5TWIN_RELEASE_DATE})
set(CPACK_MD5TWIN_MAINTAINER "${MD5TWIN_MAINTAINER}")
get_property(CPACK_MD5TWIN_STATIC_CLI GLOBAL PROPERTY MD5TWIN_CLI_STATIC)

include(CPack)

# cpack needs the programs built, nothing more (its own build step is turned off above).
set(_md5twin_packaged md5twin)
foreach(program md5twin-gui md5twin-files)
  if(TARGET ${program})
    list(APPEND _md5twin_packaged ${program})
  endif()
endforeach()
add_custom_target(deb
  COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${PROJECT_BINARY_DIR}/CPackConfig.cmake
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  DEPENDS ${_md5twin_packaged}
  COMMENT "Making the Debian package md5twin_${PROJECT_VERSION}"
  USES_TERMINAL VERBATIM)
