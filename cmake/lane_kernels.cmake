# The lane kernels of an engine: objects compiled once per instruction set, each with the set's own
# flags (never -march=native), linked into the engine's library; dispatch (lanes/Dispatch.hpp)
# picks one when it runs. Only x86-64 gets the AVX sets, and its libraries are told so by
# MD5TWIN_LANES_X86.
#
#   md5twin_add_lane_kernels(<library> <source> [SET_MACRO <name>])
#
# <source> is one source per set, "{set}" standing for the set's name (src/kernels_{set}.cpp), or
# one source for every set; SET_MACRO defines <name> as the set's name in each object (baseline,
# avx2, avx512), so that one source can put each set's code in a namespace of its own.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
  set(MD5TWIN_LANES_X86 ON)
else()
  set(MD5TWIN_LANES_X86 OFF)
endif()

function(md5twin_add_lane_kernels library source)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "SET_MACRO" "")
  set(sets baseline)
  if(MD5TWIN_LANES_X86)
    list(APPEND sets avx2 avx512)
    target_compile_definitions(${library} PRIVATE MD5TWIN_LANES_X86=1)
  endif()
  set(flags_baseline "")
  set(flags_avx2 -mavx2 -mfma)
  set(flags_avx512 -mavx2 -mfma -mavx512f -mavx512dq -mavx512vl -mavx512bw -mprefer-vector-width=512)
  foreach(set ${sets})
    string(REPLACE "{set}" "${set}" set_source "${source}")
    set(objects ${library}_kernels_${set})
    add_library(${objects} OBJECT ${set_source})
    if(arg_SET_MACRO)
      target_compile_definitions(${objects} PRIVATE ${arg_SET_MACRO}=${set})
    endif()
    target_compile_options(${objects} PRIVATE ${flags_${set}} ${MD5TWIN_ENGINE_CXX_FLAGS})
    target_compile_features(${objects} PRIVATE cxx_std_20)
    target_link_libraries(${objects} PRIVATE $<BUILD_INTERFACE:md5twin_options>)
    # The kernels' shape only (lanes/LaneKernels.hpp), never the library's code.
    target_include_directories(${objects} PRIVATE $<TARGET_PROPERTY:lanes,INTERFACE_INCLUDE_DIRECTORIES>)
    if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT set STREQUAL "baseline")
      # GCC for Windows assumes a stack aligned to 16 bytes only, yet spills 32- and 64-byte vectors
      # with aligned moves; the assembler turns them into unaligned ones.
      target_compile_options(${objects} PRIVATE -Wa,-muse-unaligned-vector-move)
    endif()
    if(BUILD_SHARED_LIBS)
      set_target_properties(${objects} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    endif()
    target_sources(${library} PRIVATE $<TARGET_OBJECTS:${objects}>)
  endforeach()
endfunction()
