# One static library per folder, made of every source file in it, and one test
# program for the files in its tests/ folder. EXCLUDE names source files of the
# folder that are not part of the library (a program's entry point).
function(quorix_library name)
  cmake_parse_arguments(Q "" "" "LINKS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded ${Q_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${Q_LINKS})
  else()
    # A folder whose modules are still headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${Q_LINKS})
  endif()
  if(QUORIX_TESTS)
    cmake_language(DEFER CALL quorix_long_tests_first)
  endif()
  if(QUORIX_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(tests)
      quorix_folder_tests(${name} ${tests})
    endif()
  endif()
endfunction()

# The whole-program and window tests run for tens of seconds each, a test
# program's case for a fraction of one. A fresh build folder has no record of
# how long each took, so ctest would start the long ones in the order it met
# them, and one could run alone at the end while the other cores idle. Every
# test a folder adds by name (not the cases its test program lists) gets a
# cost, the one allowed the longest first, and so starts before the cases.
# Run at the end of the folder's list file, when its tests are all added.
function(quorix_long_tests_first)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} TIMEOUT limit)
    if(NOT limit)
      set(limit 100)
    endif()
    set_tests_properties(${test} PROPERTIES COST ${limit})
  endforeach()
endfunction()

# The test files of a folder make one program, `<library>_tests`, linked once
# rather than once per file (some 400 links of the same libraries). Each file
# still behaves as a program of its own: its cases run from the folder
# tests/<File>/, through a hard link named `<library>_<File>` there, so that
# folder is also their user's folder (TestUserFolder.cpp) and the one beside
# the program; its cases take turns and meet no other file's files. Every case
# stays one ctest entry, found after each link (QuorixDiscoverTests.cmake).
# Building `<library>_<File>` builds the folder's program; what one test file
# needs of its own (a library, a definition) is given to the folder's program.
function(quorix_folder_tests name)
  set(program ${name}_tests)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/tests)
  add_executable(${program} ${ARGN})
  set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${folder})
  target_link_libraries(${program} PRIVATE ${name} quorix_test_main GTest::gtest_main)
  target_compile_definitions(${program} PRIVATE
    QUORIX_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  quorix_test_compile_options(${program} ${ARGN})
  set(bases)
  foreach(test ${ARGN})
    get_filename_component(base ${test} NAME_WE)
    list(APPEND bases ${base})
    add_custom_target(${name}_${base})
    add_dependencies(${name}_${base} ${program})
  endforeach()
  string(REPLACE ";" "|" bases "${bases}")
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${program}_cases.cmake)
  add_custom_command(TARGET ${program} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:${program}> -D FILES=${bases} -D PREFIX=${name}
            -D FOLDER=${folder} -D CTEST_FILE=${ctest_file} -D TIMEOUT=60
            -P ${PROJECT_SOURCE_DIR}/cmake/QuorixDiscoverTests.cmake
    BYPRODUCTS ${ctest_file}
    VERBATIM)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${program}_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS \"${ctest_file}\")\n"
    "  include(\"${ctest_file}\")\n"
    "else()\n"
    "  add_test(${program}_NOT_BUILT ${program}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# Test files are compiled for a short build, not for speed: their work is in
# the libraries, which keep the build type's optimisation. Without
# optimisation and with line tables only, a test file compiles in about half
# the time, and a failure or a sanitizer's report still names its line.
# QUORIX_TEST_OPTIMIZE gives them the build type's options again.
#
# A folder's test files are also compiled several to a unit
# (QUORIX_TEST_UNITY): most of a test file's compile time goes to the headers
# every one of them reads (GoogleTest, the module headers), so a unit reads
# them once. Which files share a unit is written in QuorixTestGroups.cmake
# (scripts/test-unity-groups.py): files whose helpers bear the same names are
# kept apart. A file the list does not name is compiled alone.
include(${CMAKE_CURRENT_LIST_DIR}/QuorixTestsAlone.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/QuorixTestGroups.cmake)
set(quorix_pairs ${QUORIX_TEST_GROUPS})
while(quorix_pairs)
  list(POP_FRONT quorix_pairs quorix_path quorix_group)
  set("QUORIX_TEST_GROUP_${quorix_path}" ${quorix_group})
endwhile()
function(quorix_test_compile_options program)
  if(NOT QUORIX_TEST_OPTIMIZE)
    target_compile_options(${program} PRIVATE -O0 -g1)
  endif()
  if(QUORIX_TEST_UNITY)
    set_target_properties(${program} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    # In a unit a file's fixtures come from an included file, which GCC
    # takes for a header that would give each unit its own type.
    target_compile_options(${program} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    foreach(test ${ARGN})
      file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${test})
      if(DEFINED "QUORIX_TEST_GROUP_${path}" AND NOT path IN_LIST QUORIX_TEST_ALONE)
        set_source_files_properties(${test} PROPERTIES UNITY_GROUP ${QUORIX_TEST_GROUP_${path}})
      endif()
    endforeach()
  endif()
endfunction()
