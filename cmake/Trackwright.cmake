# Shared build helpers.

# tw_library(<name> <folder> [LINK libs...] [PRIVATE libs...]): a library from every source of
# one folder. LINK: what its headers expose to its users; PRIVATE: what only its sources use.
function(tw_library name folder)
  cmake_parse_arguments(ARG "SHARED" "" "LINK;PRIVATE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.c)
  if(NOT srcs)
    # A layer whose code is still to come.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    if(ARG_LINK OR ARG_PRIVATE)
      target_link_libraries(${name} INTERFACE ${ARG_LINK} ${ARG_PRIVATE})
    endif()
    return()
  endif()
  if(ARG_SHARED)
    add_library(${name} SHARED ${srcs})
  else()
    add_library(${name} STATIC ${srcs})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  if(ARG_LINK)
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
  endif()
  if(ARG_PRIVATE)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE})
  endif()
endfunction()

# tw_version_block(<target> DESCRIPTION <text> [INTERNAL_NAME <name>]): embeds the version block
# that CFileVersionInfo reads back from the built file.
function(tw_version_block target)
  cmake_parse_arguments(ARG "" "DESCRIPTION;INTERNAL_NAME;ORIGINAL_NAME" "" ${ARGN})
  if(NOT ARG_INTERNAL_NAME)
    set(ARG_INTERNAL_NAME ${target})
  endif()
  if(NOT ARG_ORIGINAL_NAME)
    set(ARG_ORIGINAL_NAME ${target})
  endif()
  set(TW_VB_DESCRIPTION "${ARG_DESCRIPTION}")
  set(TW_VB_INTERNAL_NAME "${ARG_INTERNAL_NAME}")
  set(TW_VB_ORIGINAL_NAME "${ARG_ORIGINAL_NAME}")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_block.cpp)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version_block.cpp.in ${out} @ONLY)
  target_sources(${target} PRIVATE ${out})
endfunction()

# tw_test(<file.cpp> LINK libs...): one test executable per test file, run by CTest.
function(tw_test file)
  cmake_parse_arguments(ARG "" "" "LINK;PROPERTIES" ${ARGN})
  get_filename_component(base ${file} NAME_WE)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix "${rel}")
  set(name test_${prefix}_${base})
  add_executable(${name} ${file})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  target_link_libraries(${name} PRIVATE ${ARG_LINK} tw_testsupport GTest::gtest GTest::gmock)
  # The folder the build lays the program out in (Lng, plug-ins, our run-time libraries).
  # The source tree, for test data (__FILE__ is relative when the compiler cache rewrites paths).
  target_compile_definitions(${name} PRIVATE TW_PROGRAM_DIR="${TW_PROGRAM_DIR}"
                                             TW_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${ARG_PROPERTIES})
endfunction()

# tw_tests(LINK libs... [PROPERTIES name value...]): every *_test.cpp of the current folder.
function(tw_tests)
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(f ${files})
    tw_test(${f} ${ARGN})
  endforeach()
endfunction()
