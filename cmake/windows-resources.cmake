# The resources of a Windows program: our icon, its application manifest and its version.
#   md5twin_windows_resources(<target> <description> <manifest>)
function(md5twin_windows_resources target description manifest)
  set(MD5TWIN_ICON ${PROJECT_SOURCE_DIR}/app/share/md5twin.ico)
  set(MD5TWIN_MANIFEST ${manifest})
  set(MD5TWIN_DESCRIPTION "${description}")
  set(MD5TWIN_PROGRAM ${target})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows-resources.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc APPEND PROPERTY OBJECT_DEPENDS
    ${MD5TWIN_ICON} ${MD5TWIN_MANIFEST} ${PROJECT_SOURCE_DIR}/app/include/app/resource_ids.h)
endfunction()
