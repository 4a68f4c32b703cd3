# Run after each link of a folder's test program (QuorixModule.cmake): finds
# which test file holds each case, gives every file its folder FOLDER/<File>
# with a hard link to the program named PREFIX_<File>, and writes CTEST_FILE
# with one ctest entry per case, as GoogleTest's own discovery names them, run
# through that file's link, in that file's folder, under that file's lock.
#   PROGRAM     the folder's test program
#   FILES       the test files' names without extension, separated by "|"
#   PREFIX      the folder's library name
#   FOLDER      where the files' folders go
#   CTEST_FILE  the list of cases ctest reads
#   TIMEOUT     seconds a listing may take
cmake_minimum_required(VERSION 3.22)

string(REPLACE "|" ";" files "${FILES}")
get_filename_component(program_folder "${PROGRAM}" DIRECTORY)
get_filename_component(program_name "${PROGRAM}" NAME)
set(listing "${program_folder}/${program_name}.cases.json")

execute_process(
  COMMAND "${PROGRAM}" --gtest_list_tests "--gtest_output=json:${listing}"
  WORKING_DIRECTORY "${program_folder}"
  TIMEOUT ${TIMEOUT}
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output
  RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT EXISTS "${listing}")
  message(FATAL_ERROR "Listing the cases of ${PROGRAM} failed (${result}):\n${output}")
endif()

# The listing is GoogleTest's JSON, one key a line: a suite's name is indented
# six blanks, a case's name and file ten. Only "/" is escaped in such names.
file(READ "${listing}" json)
file(REMOVE "${listing}")
string(REGEX MATCHALL "\n      \"name\": \"[^\"]*\"|\n          \"name\": \"[^\"]*\"|\n          \"file\": \"[^\"]*\""
       keys "${json}")
foreach(file ${files})
  set(cases_${file})
endforeach()
set(suite "")
set(case "")
foreach(key ${keys})
  string(REGEX REPLACE "^\n *\"[a-z]+\": \"(.*)\"$" "\\1" value "${key}")
  string(REPLACE "\\/" "/" value "${value}")
  if(key MATCHES "^\n      \"name\"")
    set(suite "${value}")
  elseif(key MATCHES "\"name\"")
    set(case "${value}")
  else()
    get_filename_component(file "${value}" NAME_WE)
    if(NOT file IN_LIST files)
      message(FATAL_ERROR "${PROGRAM}: the case ${suite}.${case} lies in ${value}, "
                          "which is not one of the folder's test files")
    endif()
    list(APPEND cases_${file} "${suite}.${case}")
  endif()
endforeach()

# GoogleTest's discovery, each file's cases alone: their names come out as they
# always did. Its script would run on inclusion in script mode; here it only
# lends its procedure.
set(CMAKE_SCRIPT_MODE_FILE "")
include("${CMAKE_ROOT}/Modules/GoogleTestAddTests.cmake")
file(WRITE "${CTEST_FILE}" "")
set(flush_tests_MODE APPEND)
foreach(file ${files})
  if(NOT cases_${file})
    continue()
  endif()
  set(here "${FOLDER}/${file}")
  set(link "${here}/${PREFIX}_${file}")
  file(MAKE_DIRECTORY "${here}")
  file(REMOVE "${link}")
  file(CREATE_LINK "${PROGRAM}" "${link}" COPY_ON_ERROR)
  string(REPLACE ";" ":" filter "${cases_${file}}")
  gtest_discover_tests_impl(
    TEST_EXECUTABLE "${link}"
    TEST_WORKING_DIR "${here}"
    TEST_FILTER "${filter}"
    TEST_LIST ${PREFIX}_${file}_TESTS
    CTEST_FILE "${CTEST_FILE}"
    TEST_DISCOVERY_TIMEOUT ${TIMEOUT}
    TEST_PROPERTIES RESOURCE_LOCK ${PREFIX}_${file})
  set(flush_tests_MODE APPEND)
endforeach()
