# Unity builds: the sources of a target are compiled in batches, each batch one translation unit, so the
# Qt, QCoro and standard headers that every source includes are parsed once a batch instead of once a
# file. Off with -DPARLIVO_UNITY_BUILD=OFF (one file, one translation unit), e.g. to check that each file
# includes what it uses.
option(PARLIVO_UNITY_BUILD "Compile each target's sources in batches" ON)
set(PARLIVO_UNITY_BATCH_SIZE 12 CACHE STRING "Sources per unity batch")

# parlivo_unity_build(<target> [BATCH <n>])
function(parlivo_unity_build target)
  cmake_parse_arguments(UNITY "" "BATCH" "" ${ARGN})
  if(NOT PARLIVO_UNITY_BUILD)
    return()
  endif()
  if(NOT UNITY_BATCH)
    set(UNITY_BATCH ${PARLIVO_UNITY_BATCH_SIZE})
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${UNITY_BATCH})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC warns about a type of an anonymous namespace inside a coroutine frame whenever the file is not
    # the main file of its translation unit, which in a batch all but one are.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()
