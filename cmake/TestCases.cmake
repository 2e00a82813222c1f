# Lists the cases of one test program (orvex_test_suite, cmake/Orvex.cmake)
# for CTest: run after each link of the program, it asks the program for
# its cases with the file each is written in and writes OUT, which CTest
# reads. A test is a file's cases, run in one process (--gtest_filter names
# each case): the program's start under the sanitizers and the leak check
# at its exit cost more than most cases, so a process a case spent most of
# a test run starting and ending programs. With EACH_CASE a test is one
# case, named as gtest_discover_tests (NO_PRETTY_VALUES) names it, run
# alone (whole-program scenarios, where the case is the cost: one a test
# lets them run side by side); such tests start first (COST) unless CTest
# has timed them before, so that none of them is left to the end.
#
#   cmake -D PROGRAM=<program> -D OUT=<file> -D SUITE=<suite> -D STEMS=<stem>|<stem>...
#         -D WORKING_DIRECTORY=<folder> -D TIMEOUT=<seconds> [-D EMULATOR=<runner>] [-D EACH_CASE=1]
#         [-D THREADED=<stem>|<stem>...] [-D LOCKED=<regex of stems> -D LOCK=<resource>]
#         [-D EXCLUDE=<regex of case names>] [-D ALONE=<regex of case names>] [-D ENVIRONMENT=<NAME=value>|...]
#         [-D VARIANT_PREFIX=<prefix> -D VARIANT_ENVIRONMENT=<NAME=value>|...] [-D ONCE=<regex of case names>]
#         -P TestCases.cmake
#
# STEMS names the program's files (<stem>_test.cpp). A file's test is named
# <suite>_<stem> and carries that label (ctest -L '^<suite>_<stem>$' picks
# a file's cases in both forms), and "tsan" when its file's stem is one of
# THREADED; the tests of files whose stem matches LOCKED take the resource
# LOCK in turns. Cases whose name (<suite>.<case>) matches EXCLUDE are left
# out. Cases whose name matches ALONE load every processor on purpose:
# their test runs with no other test beside it (RUN_SERIAL), and a file's
# test that holds one runs so too. With VARIANT_PREFIX every test runs once more, named
# <prefix><name>, with VARIANT_ENVIRONMENT added, except the cases whose
# name matches ONCE, which make what the variant gives for themselves and
# run only once. A case TIMEOUT seconds;
# a file's test that many for each of its first five cases. A program
# whose cases all skipped exits with 77 (tests/common/test_main.h): the
# test is reported skipped.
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

# One case, with the properties of its file and the environment given (a
# list of NAME=value): a test of its own, or a part of its file's test.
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
  if(EACH_CASE)
    if(disabled)
      string(APPEND case_properties " DISABLED TRUE")
    endif()
    string(APPEND script "add_test([==[${name}]==] ${EMULATOR} [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.${test}]==]"
      " --gtest_also_run_disabled_tests)\nset_tests_properties([==[${name}]==] PROPERTIES ${case_properties}"
      " TIMEOUT ${TIMEOUT} COST 20)\n")
  else()
    set(group "${prefix}${SUITE}_${stem}")
    string(HEX "${group}" gkey)
    if(NOT DEFINED group_${gkey}_properties)
      list(APPEND groups "${group}")
      set(group_${gkey}_properties "${case_properties}")
      set(group_${gkey}_cases "")
      set(group_${gkey}_disabled "")
    elseif(case_properties MATCHES "RUN_SERIAL" AND NOT group_${gkey}_properties MATCHES "RUN_SERIAL")
      string(APPEND group_${gkey}_properties " RUN_SERIAL TRUE")
    endif()
    # A disabled case is left out of its file's test; a file whose cases
    # are all disabled has a disabled test.
    if(disabled)
      list(APPEND group_${gkey}_disabled "${suite}.${test}")
    else()
      list(APPEND group_${gkey}_cases "${suite}.${test}")
    endif()
  endif()
  math(EXPR count "${count} + 1")
endmacro()

set(script "")
set(groups "")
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
    if(NOT "${EXCLUDE}" STREQUAL "" AND "${suite}.${test}" MATCHES "${EXCLUDE}")
      continue()
    endif()
    set(properties "WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==] SKIP_RETURN_CODE 77")
    string(APPEND properties " LABELS \"${labels}\"")
    if(NOT "${LOCKED}" STREQUAL "" AND stem MATCHES "${LOCKED}")
      string(APPEND properties " RESOURCE_LOCK ${LOCK}")
    endif()
    if(NOT "${ALONE}" STREQUAL "" AND "${suite}.${test}" MATCHES "${ALONE}")
      string(APPEND properties " RUN_SERIAL TRUE")
    endif()
    set(disabled FALSE)
    if(suite MATCHES "^DISABLED_" OR test MATCHES "^DISABLED_")
      set(disabled TRUE)
    endif()
    add_case("" "${environment}")
    if(NOT "${VARIANT_PREFIX}" STREQUAL "" AND ("${ONCE}" STREQUAL "" OR NOT "${suite}.${test}" MATCHES "${ONCE}"))
      add_case("${VARIANT_PREFIX}" "${environment};${variant_environment}")
    endif()
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} lists no case")
endif()
foreach(group IN LISTS groups)
  string(HEX "${group}" gkey)
  set(cases ${group_${gkey}_cases})
  set(properties "${group_${gkey}_properties}")
  if(NOT cases)
    set(cases ${group_${gkey}_disabled})
    string(APPEND properties " DISABLED TRUE")
  endif()
  list(LENGTH cases n)
  if(n GREATER 5)
    set(n 5)
  endif()
  math(EXPR timeout "${TIMEOUT} * ${n}")
  list(JOIN cases ":" filter)
  string(APPEND script "add_test([==[${group}]==] ${EMULATOR} [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==]"
    " --gtest_also_run_disabled_tests)\nset_tests_properties([==[${group}]==] PROPERTIES ${properties}"
    " TIMEOUT ${timeout})\n")
endforeach()
file(WRITE ${OUT} "# The cases of ${SUITE} (cmake/TestCases.cmake).\n${script}")
