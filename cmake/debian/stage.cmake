# Run by cpack in the staging folder of the Debian package, before it is packed: compresses the man
# pages and writes the changelog, as Debian's policy wants them (gzip -9n: no name, no time stamp).
file(GLOB_RECURSE _pages "${CPACK_TEMPORARY_DIRECTORY}/usr/share/man/*.[1-9]")
foreach(page ${_pages})
  execute_process(COMMAND gzip -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# A native package's changelog: one entry for the version being packed.
execute_process(COMMAND date -u -R -d "${CPACK_MD5TWIN_RELEASE_DATE}"
  OUTPUT_VARIABLE _when OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(_doc "${CPACK_TEMPORARY_DIRECTORY}/usr/share/doc/md5twin")
file(MAKE_DIRECTORY "${_doc}")
file(WRITE "${_doc}/changelog"
"md5twin (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * Release ${CPACK_PACKAGE_VERSION}.

 -- ${CPACK_MD5TWIN_MAINTAINER}  ${_when}
")
execute_process(COMMAND gzip -9nf "${_doc}/changelog" COMMAND_ERROR_IS_FATAL ANY)

# md5twin is linked statically and position-independent, so it carries no list of shared
# libraries, which lintian expects of any position-independent file (see cli/CMakeLists.txt).
if(CPACK_MD5TWIN_STATIC_CLI)
  set(_overrides "${CPACK_TEMPORARY_DIRECTORY}/usr/share/lintian/overrides")
  file(MAKE_DIRECTORY "${_overrides}")
  file(WRITE "${_overrides}/md5twin" "# statically linked (static-pie): it needs no shared library
md5twin: shared-library-lacks-prerequisites [usr/bin/md5twin]
")
endif()
