# Lists the cases of one test program (orvex_test_suite, cmake/Orvex.cmake)
# for CTest: run after each link of the program, it asks the program for
# its cases with the file each is written in and writes OUT, which CTest
# reads: one test a case, run alone in its own process, named as
# gtest_discover_tests (NO_PRETTY_VALUES) names it.
#
#   cmake -D PROGRAM=<program> -D OUT=<file> -D SUITE=<suite> -D STEMS=<stem>|<stem>...
#         -D WORKING_DIRECTORY=<folder> -D TIMEOUT=<seconds> [-D EMULATOR=<runner>]
#         [-D THREADED=<stem>|<stem>...] [-D LOCKED=<regex of stems> -D LOCK=<resource>]
#         [-D ENVIRONMENT=<NAME=value>|...] [-D VARIANT_PREFIX=<prefix> -D VARIANT_ENVIRONMENT=<NAME=value>|...]
#         -P TestCases.cmake
#
# STEMS names the program's files (<stem>_test.cpp). Each case carries the
# label <suite>_<stem> of its file, and "tsan" when its
# file's stem is one of THREADED; the cases of files whose stem matches
# LOCKED take the resource LOCK in turns. With VARIANT_PREFIX every case
# runs once more, named <prefix><case>, with VARIANT_ENVIRONMENT added.
cmake_minimum_required(VERSION 3.25)

foreach(required PROGRAM OUT SUITE STEMS WORKING_DIRECTORY TIMEOUT)
  if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
    message(FATAL_ERROR "TestCases.cmake: ${required} is not given")
  endif()
endforeach()
string(REPLACE "|" ";" stems "${STEMS}")
string(REPLACE "|" ";" threaded "${THREADED}")
string(REPLACE "|" ";" environment "${ENVIRONMENT}")
string(REPLACE "|" ";" variant_environment "${VARIANT_ENVIRONMENT}")

# The program lists its cases as XML, with the file and line of each.
set(listing ${OUT}.xml)
file(REMOVE ${listing})
execute_process(COMMAND ${PROGRAM} --gtest_list_tests --gtest_output=xml:${listing}
  WORKING_DIRECTORY ${WORKING_DIRECTORY} TIMEOUT 60 RESULT_VARIABLE result OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT EXISTS ${listing})
  message(FATAL_ERROR "${PROGRAM} did not list its cases (${result}):\n${output}")
endif()
file(READ ${listing} xml)
file(REMOVE ${listing})
# The parameters' values are not part of the names; what is left holds no
# list separators.
string(REGEX REPLACE " value_param=\"[^\"]*\"" "" xml "${xml}")
if(xml MATCHES "[][;]")
  message(FATAL_ERROR "${PROGRAM}: a case name holds one of [ ] ; which CTest names cannot hold")
endif()
string(REPLACE "\n" ";" lines "${xml}")

function(xml_text out text)
  string(REPLACE "&lt;" "<" text "${text}")
  string(REPLACE "&gt;" ">" text "${text}")
  string(REPLACE "&quot;" "\"" text "${text}")
  string(REPLACE "&apos;" "'" text "${text}")
  string(REPLACE "&amp;" "&" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# One case: its test and the properties of its file, with the environment
# given (a list of NAME=value).
macro(add_case prefix env)
  set(name "${prefix}${name_suite}.${name_test}")
  # The files of a program share its names: two cases of one name would
  # both run under it.
  string(HEX "${name}" key)
  if(DEFINED file_of_${key})
    message(FATAL_ERROR "${PROGRAM}: two cases are named ${name}: in ${file_of_${key}} and in ${file}")
  endif()
  set(file_of_${key} "${file}")
  set(case_properties "${properties}")
  set(case_environment "${env}")
  list(REMOVE_ITEM case_environment "")
  if(case_environment)
    string(APPEND case_properties " ENVIRONMENT \"${case_environment}\"")
  endif()
  string(APPEND script "add_test([==[${name}]==] ${EMULATOR} [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.${test}]==]"
    " --gtest_also_run_disabled_tests)\nset_tests_properties([==[${name}]==] PROPERTIES ${case_properties})\n")
  math(EXPR count "${count} + 1")
endmacro()

set(script "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^  <testsuite name=\"([^\"]*)\"")
    xml_text(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^    <testcase name=\"([^\"]*)\"( type_param=\"([^\"]*)\")? file=\"([^\"]*)\"")
    xml_text(test "${CMAKE_MATCH_1}")
    xml_text(type "${CMAKE_MATCH_3}")
    set(file "${CMAKE_MATCH_4}")
    # The path as the compiler was given it (relative when ccache shortens
    # it): the file's name tells the program's file.
    get_filename_component(stem "${file}" NAME)
    string(REGEX REPLACE "_test\\.cpp$" "" stem "${stem}")
    if(NOT stem IN_LIST stems)
      message(FATAL_ERROR "${PROGRAM}: ${suite}.${test} is written in ${file}, not in one of the program's files")
    endif()
    # The name: a typed suite's cases are <suite>.<case><type>, a disabled
    # one's without its DISABLED_ prefix.
    set(name_suite "${suite}")
    set(name_test "${test}")
    if(NOT type STREQUAL "")
      string(REGEX REPLACE "/.*" "" name_suite "${suite}")
      set(name_test "${test}<${type}>")
    endif()
    string(REGEX REPLACE "^DISABLED_" "" name_suite "${name_suite}")
    string(REGEX REPLACE "^DISABLED_" "" name_test "${name_test}")
    set(labels "${SUITE}_${stem}")
    if(stem IN_LIST threaded)
      string(APPEND labels ";tsan")
    endif()
    set(properties "WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==] SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
    string(APPEND properties " TIMEOUT ${TIMEOUT} LABELS \"${labels}\"")
    if(NOT "${LOCKED}" STREQUAL "" AND stem MATCHES "${LOCKED}")
      string(APPEND properties " RESOURCE_LOCK ${LOCK}")
    endif()
    if(suite MATCHES "^DISABLED_" OR test MATCHES "^DISABLED_")
      string(APPEND properties " DISABLED TRUE")
    endif()
    add_case("" "${environment}")
    if(NOT "${VARIANT_PREFIX}" STREQUAL "")
      add_case("${VARIANT_PREFIX}" "${environment};${variant_environment}")
    endif()
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} lists no case")
endif()
file(WRITE ${OUT} "# The cases of ${SUITE} (cmake/TestCases.cmake).\n${script}")
