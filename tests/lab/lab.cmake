# Declaring tests that run in the lab (tests/lab/lab.sh). Include this file
# from any CMakeLists.txt that registers lab tests:
#   include(${PROJECT_SOURCE_DIR}/tests/lab/lab.cmake)
#
# Every lab test gets the label "lab", exit code 77 counts as skipped, and the
# environment names what a script needs:
#   VOLM_LAB_SH       path of lab.sh (source it)
#   VOLM_SOURCE_DIR   the project's source tree
#   VOLM_BINARY_DIR   the build tree (programs are found from here)
#   VOLM_LAB_ID_FILE  only with FIXTURE: the file naming the shared lab
include_guard(GLOBAL)

set(VOLM_LAB_SH ${CMAKE_CURRENT_LIST_DIR}/lab.sh)

function(volm__lab_properties test timeout)
  set_tests_properties(${test} PROPERTIES
    LABELS lab
    TIMEOUT ${timeout}
    SKIP_RETURN_CODE 77
    ENVIRONMENT "VOLM_LAB_SH=${VOLM_LAB_SH};VOLM_SOURCE_DIR=${PROJECT_SOURCE_DIR};VOLM_BINARY_DIR=${PROJECT_BINARY_DIR};${ARGN}")
endfunction()

function(volm__lab_id_file fixture out)
  set(${out} ${PROJECT_BINARY_DIR}/lab/${fixture}.id PARENT_SCOPE)
endfunction()

# volm_lab_test(NAME SCRIPT [ARGS arg...] [TIMEOUT seconds] [FIXTURE name]
#               [ENVIRONMENT VAR=value...])
# Runs `bash SCRIPT ARGS...` (SCRIPT relative to the calling folder; ARGS may
# hold generator expressions such as $<TARGET_FILE:prog>). Without FIXTURE the
# script makes its own lab (lab_init), so such tests may run in parallel.
# With FIXTURE the script works on the fixture's shared lab
# (lab_attach --id-file "$VOLM_LAB_ID_FILE"), and tests of one fixture take
# turns (RESOURCE_LOCK), since they share the PC's ports.
function(volm_lab_test name script)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "TIMEOUT;FIXTURE" "ARGS;ENVIRONMENT")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 120)
  endif()
  cmake_path(ABSOLUTE_PATH script BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  add_test(NAME ${name} COMMAND bash ${script} ${arg_ARGS})
  set(env ${arg_ENVIRONMENT})
  if(arg_FIXTURE)
    volm__lab_id_file(${arg_FIXTURE} id_file)
    list(APPEND env VOLM_LAB_ID_FILE=${id_file})
    set_tests_properties(${name} PROPERTIES
      FIXTURES_REQUIRED ${arg_FIXTURE} RESOURCE_LOCK ${arg_FIXTURE})
  endif()
  volm__lab_properties(${name} ${arg_TIMEOUT} ${env})
endfunction()

# volm_lab_fixture(NAME SETUP_SCRIPT [TIMEOUT seconds])
# A lab shared by the tests declared with FIXTURE NAME: the test NAME_up runs
# `lab.sh up --script SETUP_SCRIPT` (SETUP_SCRIPT is sourced and calls lab_*
# functions) before them, NAME_down removes the lab after them, also when they
# failed. Should the run itself be killed, the lab goes when CTest ends.
function(volm_lab_fixture name setup)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "TIMEOUT" "")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 60)
  endif()
  cmake_path(ABSOLUTE_PATH setup BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  volm__lab_id_file(${name} id_file)
  add_test(NAME ${name}_up
    COMMAND bash ${VOLM_LAB_SH} up --id-file ${id_file} --script ${setup})
  add_test(NAME ${name}_down COMMAND bash ${VOLM_LAB_SH} down --id-file ${id_file})
  set_tests_properties(${name}_up PROPERTIES FIXTURES_SETUP ${name})
  set_tests_properties(${name}_down PROPERTIES FIXTURES_CLEANUP ${name})
  volm__lab_properties(${name}_up ${arg_TIMEOUT})
  volm__lab_properties(${name}_down ${arg_TIMEOUT})
endfunction()

# Every tests/lab/test_*.sh is a lab test of its own lab, named lab_<stem>;
# a line "# lab-timeout: SECONDS" in it changes the time-out.
function(volm_lab_tests_in folder)
  file(GLOB scripts CONFIGURE_DEPENDS ${folder}/test_*.sh)
  foreach(script ${scripts})
    get_filename_component(stem ${script} NAME_WE)
    file(STRINGS ${script} timeout_line REGEX "^# lab-timeout: *[0-9]+" LIMIT_COUNT 1)
    set(timeout 120)
    if(timeout_line)
      string(REGEX REPLACE "^# lab-timeout: *([0-9]+).*" "\\1" timeout "${timeout_line}")
    endif()
    # "# lab-requires: TARGET": the script drives a program that only some
    # builds make (the desktop program's tests); without it there is no test.
    file(STRINGS ${script} requires_line REGEX "^# lab-requires: *[A-Za-z0-9_]+" LIMIT_COUNT 1)
    if(requires_line)
      string(REGEX REPLACE "^# lab-requires: *([A-Za-z0-9_]+).*" "\\1" required "${requires_line}")
      if(NOT TARGET ${required})
        continue()
      endif()
    endif()
    volm_lab_test(lab_${stem} ${script} TIMEOUT ${timeout})
  endforeach()
endfunction()
