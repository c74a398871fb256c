# libFuzzer targets (host tree, clang, not with ThreadSanitizer). ./test runs each for a few
# seconds; scripts/fuzz runs them for longer.
#
# The code under test is built once more for them, instrumented for coverage
# (-fsanitize=fuzzer-no-link), so that libFuzzer sees the branches of the routines it feeds and
# not only the harness's own; the trees' other programs keep the plain libraries.
set(VOX_FUZZ_SECONDS 5 CACHE STRING "Seconds each fuzz target runs in ctest")

if(WIN32 OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR VOX_SANITIZE_THREAD)
  set(VOX_FUZZING OFF)
else()
  set(VOX_FUZZING ON)
endif()

# copy: the sources, settings and usage requirements of library, compiled with coverage for the
# fuzzer; the libraries it links are their instrumented copies where there are such.
function(vox_instrumented_copy library copy)
  get_target_property(sources ${library} SOURCES)
  get_target_property(folder ${library} SOURCE_DIR)
  set(paths)
  foreach(source IN LISTS sources)
    if(IS_ABSOLUTE "${source}")
      list(APPEND paths "${source}")
    else()
      list(APPEND paths "${folder}/${source}")
    endif()
  endforeach()
  add_library(${copy} STATIC ${paths})
  target_include_directories(${copy}
    PRIVATE $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>
    INTERFACE $<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(${copy}
    PRIVATE $<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>
    INTERFACE $<TARGET_PROPERTY:${library},INTERFACE_COMPILE_DEFINITIONS>)
  target_compile_options(${copy} PRIVATE $<TARGET_PROPERTY:${library},COMPILE_OPTIONS>
                                         -fsanitize=fuzzer-no-link)
  get_target_property(links ${library} LINK_LIBRARIES)
  if(links)
    foreach(link IN LISTS links)
      if(TARGET ${link}_fuzz)
        target_link_libraries(${copy} PUBLIC ${link}_fuzz)
      else()
        target_link_libraries(${copy} PUBLIC ${link})
      endif()
    endforeach()
  endif()
endfunction()

# vox_fuzz_target(NAME SOURCE... [LIBRARIES LIBRARY...] [SEEDS FILE...]): a fuzz target over the
# instrumented copies of the libraries (default: the portable core), starting from the seed
# files as well as from its own corpus.
function(vox_fuzz_target name)
  if(NOT VOX_FUZZING)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LIBRARIES;SEEDS")
  if(NOT arg_LIBRARIES)
    set(arg_LIBRARIES voxportable)
  endif()
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  # fuzz_check.h: the check all fuzz targets share.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/fuzz_support)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  foreach(library IN LISTS arg_LIBRARIES)
    if(NOT TARGET ${library}_fuzz)
      vox_instrumented_copy(${library} ${library}_fuzz)
    endif()
    target_link_libraries(${name} PRIVATE ${library}_fuzz)
  endforeach()
  set(seeds)
  if(arg_SEEDS)
    list(JOIN arg_SEEDS "," joined)
    set(seeds "-seed_inputs=${joined}")
  endif()
  add_test(NAME ${name} COMMAND ${name} -max_total_time=${VOX_FUZZ_SECONDS} -rss_limit_mb=2048
                                -print_final_stats=0 ${seeds})
  set_tests_properties(${name} PROPERTIES TIMEOUT 120 LABELS fuzz)
endfunction()
