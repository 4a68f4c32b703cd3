# One static library per folder, made of every source file in it, and one test
# program per file in its tests/ folder. EXCLUDE names source files of the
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
  if(QUORIX_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    foreach(test ${tests})
      get_filename_component(base ${test} NAME_WE)
      set(target ${name}_${base})
      add_executable(${target} ${test} ${PROJECT_SOURCE_DIR}/cmake/TestUserFolder.cpp)
      # Each test program in a folder of its own, which is also its user's
      # folder (TestUserFolder.cpp): that folder holds marker files and what
      # the program writes, and tests that make them must not meet the others.
      set_target_properties(${target} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tests/${base})
      target_link_libraries(${target} PRIVATE ${name} GTest::gtest_main)
      target_compile_definitions(${target} PRIVATE
        QUORIX_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
      # ctest runs every test case as a process of its own: the cases of one
      # program share its folder (marker files beside the program, files
      # written to the current folder), so they take turns, and they work in
      # that folder rather than in one shared by all programs of the library.
      gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tests/${base}
        PROPERTIES RESOURCE_LOCK ${target})
    endforeach()
  endif()
endfunction()
