# Helpers shared by every subsystem's CMakeLists.

# The table of the layers (cmake/layers.txt): which library or program owns
# which files below src/ and which libraries each may use. Read once here;
# ORVEX_LAYER_NAMES lists its rows, ORVEX_LAYER_<name>_OWNS the paths of a
# row and ORVEX_LAYER_<name>_USES the libraries it may use. (A project that
# sets ORVEX_LAYERS_FILE first, as the check's own test does, reads its own
# table.)
if(NOT DEFINED ORVEX_LAYERS_FILE)
  set(ORVEX_LAYERS_FILE ${CMAKE_CURRENT_LIST_DIR}/layers.txt)
endif()
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORVEX_LAYERS_FILE})
file(STRINGS ${ORVEX_LAYERS_FILE} orvex_layer_lines)
set(ORVEX_LAYER_NAMES)
foreach(line IN LISTS orvex_layer_lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  if(NOT line MATCHES "^([^:]+):([^:]*)$")
    message(FATAL_ERROR "${ORVEX_LAYERS_FILE}: a row is <name> <path>... : <library>...; not \"${line}\"")
  endif()
  separate_arguments(owns UNIX_COMMAND "${CMAKE_MATCH_1}")
  separate_arguments(uses UNIX_COMMAND "${CMAKE_MATCH_2}")
  list(POP_FRONT owns name)
  if(name IN_LIST ORVEX_LAYER_NAMES)
    message(FATAL_ERROR "${ORVEX_LAYERS_FILE}: ${name} has two rows")
  endif()
  list(APPEND ORVEX_LAYER_NAMES ${name})
  set(ORVEX_LAYER_${name}_OWNS ${owns})
  set(ORVEX_LAYER_${name}_USES ${uses})
endforeach()
foreach(name IN LISTS ORVEX_LAYER_NAMES)
  foreach(used IN LISTS ORVEX_LAYER_${name}_USES)
    if(NOT used IN_LIST ORVEX_LAYER_NAMES)
      message(FATAL_ERROR "${ORVEX_LAYERS_FILE}: ${name} uses ${used}, which has no row")
    endif()
  endforeach()
endforeach()

# orvex_layer_closure(<out> <name>)
# The libraries <name> may use: the ones its row lists and everything those
# may use (the table's edges are transitive). Fails on a cycle.
function(orvex_layer_closure out name)
  set(result)
  set(pending ${ORVEX_LAYER_${name}_USES})
  while(pending)
    list(POP_FRONT pending next)
    if(next STREQUAL name)
      message(FATAL_ERROR "${ORVEX_LAYERS_FILE}: ${name} reaches itself")
    endif()
    if(NOT next IN_LIST result)
      list(APPEND result ${next})
      list(APPEND pending ${ORVEX_LAYER_${next}_USES})
    endif()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# No row reaches itself.
foreach(name IN LISTS ORVEX_LAYER_NAMES)
  orvex_layer_closure(closure ${name})
endforeach()

# orvex_layer_owner(<out> <path below src/>)
# The row that owns a file: the one whose longest path matches it (empty
# when none does).
function(orvex_layer_owner out path)
  set(owner "")
  set(best -1)
  foreach(name IN LISTS ORVEX_LAYER_NAMES)
    foreach(pattern IN LISTS ORVEX_LAYER_${name}_OWNS)
      string(LENGTH "${pattern}" length)
      if(length LESS_EQUAL best)
        continue()
      endif()
      if(pattern MATCHES "/$")
        string(FIND "${path}" "${pattern}" at)
        set(matches 0)
        if(at EQUAL 0)
          set(matches 1)
        endif()
      else()
        string(REGEX REPLACE "([][.+?^$()|\\])" "\\\\\\1" regex "${pattern}")
        string(REPLACE "*" "[^/]*" regex "${regex}")
        set(matches 0)
        if(path MATCHES "^${regex}$")
          set(matches 1)
        endif()
      endif()
      if(matches)
        set(owner ${name})
        set(best ${length})
      endif()
    endforeach()
  endforeach()
  set(${out} "${owner}" PARENT_SCOPE)
endfunction()

# orvex_layer_sources(<out> <name>)
# The .cpp and .c files below src/ that the table gives to <name>.
function(orvex_layer_sources out name)
  set(candidates)
  foreach(pattern IN LISTS ORVEX_LAYER_${name}_OWNS)
    if(pattern MATCHES "/$")
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${pattern}*.cpp
        ${PROJECT_SOURCE_DIR}/src/${pattern}*.c)
    else()
      file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${pattern})
      list(FILTER found INCLUDE REGEX "\\.(cpp|c)$")
    endif()
    list(APPEND candidates ${found})
  endforeach()
  list(REMOVE_DUPLICATES candidates)
  list(SORT candidates)
  set(sources)
  foreach(source IN LISTS candidates)
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR}/src ${source})
    orvex_layer_owner(owner ${path})
    if(owner STREQUAL name)
      list(APPEND sources ${source})
    endif()
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# The include tree of a row: <build>/layers/<name>/ holds a link to every
# header below src/ (same path) that the row may include: its own and those
# of the libraries it may use. A library or a program compiles against its
# tree alone, so an include (quoted or in angle brackets) of a header its
# row may not use fails at compile time, as tools/check-layers.sh says. The
# trees are made anew at each configure; -ffile-prefix-map names the
# headers by their place in src/ in the objects' debug information and
# __FILE__.
file(GLOB_RECURSE ORVEX_LAYER_HEADERS CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/src
  ${PROJECT_SOURCE_DIR}/src/*.h ${PROJECT_SOURCE_DIR}/src/*.inc)
set(ORVEX_LAYER_TREES ${PROJECT_BINARY_DIR}/layers)
file(REMOVE_RECURSE ${ORVEX_LAYER_TREES})
function(orvex_layer_include_tree target)
  orvex_layer_closure(allowed ${target})
  list(APPEND allowed ${target})
  set(tree ${ORVEX_LAYER_TREES}/${target})
  file(MAKE_DIRECTORY ${tree})
  foreach(header IN LISTS ORVEX_LAYER_HEADERS)
    # Each header's row is looked up once a configure.
    get_property(known GLOBAL PROPERTY ORVEX_HEADER_OWNER_${header} SET)
    if(NOT known)
      orvex_layer_owner(owner ${header})
      set_property(GLOBAL PROPERTY ORVEX_HEADER_OWNER_${header} "${owner}")
    endif()
    get_property(owner GLOBAL PROPERTY ORVEX_HEADER_OWNER_${header})
    if(owner IN_LIST allowed)
      get_filename_component(folder ${tree}/${header} DIRECTORY)
      file(MAKE_DIRECTORY ${folder})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${header} ${tree}/${header} SYMBOLIC)
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES ORVEX_LAYER ON)
  target_include_directories(${target} PRIVATE ${tree})
  target_compile_options(${target} PRIVATE -ffile-prefix-map=${tree}=${PROJECT_SOURCE_DIR}/src)
endfunction()

# What a library gives those that link it: src/ as the include path, but
# not to the libraries and programs of the table, which have their trees.
set(ORVEX_LAYER_INTERFACE_INCLUDE "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:ORVEX_LAYER>>>:${PROJECT_SOURCE_DIR}/src>")

# Checks that <target> has a row and that <deps> names no library of the
# table: the links between the project's libraries come from the table
# alone.
function(orvex_layer_check_row target deps)
  if(NOT target IN_LIST ORVEX_LAYER_NAMES)
    message(FATAL_ERROR "${target} has no row in ${ORVEX_LAYERS_FILE}")
  endif()
  foreach(dep IN LISTS deps)
    if(dep IN_LIST ORVEX_LAYER_NAMES)
      message(FATAL_ERROR "${target}: ${dep} is a library of the layers; "
        "the libraries ${target} may use are listed in ${ORVEX_LAYERS_FILE}")
    endif()
  endforeach()
endfunction()

# orvex_library(<target> [SOURCES <files...>] [DEPS <libs...>] [PRIVATE_DEPS <libs...>])
# One static library per row of the layer table, from the given sources, or
# from every .cpp and .c file the table gives it when none are given. It
# links, publicly, the libraries its row lists; DEPS adds public libraries
# from outside the project (PNG, FreeType), PRIVATE_DEPS private ones (the
# host layer's operating-system libraries).
function(orvex_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  orvex_layer_check_row(${target} "${ARG_DEPS};${ARG_PRIVATE_DEPS}")
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    orvex_layer_sources(sources ${target})
  endif()
  set(deps ${ORVEX_LAYER_${target}_USES} ${ARG_DEPS})
  if(sources)
    add_library(${target} STATIC ${sources})
    orvex_layer_include_tree(${target})
    target_include_directories(${target} INTERFACE ${ORVEX_LAYER_INTERFACE_INCLUDE})
    target_link_libraries(${target} PUBLIC ${deps})
    if(ARG_PRIVATE_DEPS)
      target_link_libraries(${target} PRIVATE ${ARG_PRIVATE_DEPS})
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${ORVEX_LAYER_INTERFACE_INCLUDE})
    target_link_libraries(${target} INTERFACE ${deps})
  endif()
endfunction()

# orvex_program(<target>)
# A program from the files the layer table gives it, linked with the
# libraries its row lists.
function(orvex_program target)
  orvex_layer_check_row(${target} "")
  orvex_layer_sources(sources ${target})
  if(NOT sources)
    message(FATAL_ERROR "${target}: the table ${ORVEX_LAYERS_FILE} gives it no source")
  endif()
  add_executable(${target} ${sources})
  orvex_layer_include_tree(${target})
  target_link_libraries(${target} PRIVATE ${ORVEX_LAYER_${target}_USES})
endfunction()

# orvex_ship_skins(<target> <folder>)
# A target that puts the generated skins (ORVEX_SKINS_DIR, drawn by the
# asset generator) into <folder>/Resources/Skins: the skin folder of the
# programs that live in <folder>, which look for it beside themselves. The
# copy is made anew whenever the generator redraws the skins.
function(orvex_ship_skins target folder)
  set(stamp ${folder}/Resources/Skins/Pixel/skin.txt)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${folder}/Resources/Skins
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${ORVEX_SKINS_DIR} ${folder}/Resources/Skins
    DEPENDS ${ORVEX_SKINS_DIR}/Pixel/skin.txt orvex_assets
    COMMENT "Shipping the skins to ${folder}/Resources/Skins"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${stamp})
endfunction()

# The folder of this file, for the scripts the build runs from it.
set(ORVEX_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# orvex_test_code(<target>...)
# Test code (test files, helpers, test support) compiles without
# optimisation in the sanitizer builds: it is most of what those builds
# compile, and at -O1 it takes twice as long to compile while the product's
# code, which keeps the build's flags, is what the sanitizers watch. Other
# builds (the benchmarks' optimised one) keep the build's flags.
function(orvex_test_code)
  if(ORVEX_SANITIZE OR ORVEX_TSAN)
    foreach(target ${ARGN})
      target_compile_options(${target} PRIVATE -O0)
    endforeach()
  endif()
endfunction()

# orvex_test_precompiled(<target>...)
# GoogleTest's header, compiled once a build (the target orvex_test_pch) and
# given to every file of the targets ahead of its own includes: parsing it
# took about half of a test file's compile. The targets must compile with
# the flags of orvex_test_pch (test code: orvex_test_code); GCC refuses
# (-Winvalid-pch, an error under -Werror) a precompiled header built with
# other options or other definitions, but not the definitions of the
# target's own (ORVEX_TEST_DATA_DIR and the like), which the header never
# names. _REENTRANT, which SDL's flags give the programs that link it and
# the C library's headers look at, is defined for all of them: the C
# library has not needed it for years (features.h), so it changes nothing
# but makes the flags alike. ccache caches such compiles only with the
# sloppiness its manual asks for with precompiled headers (the launcher's,
# CMakeLists.txt).
function(orvex_test_precompiled)
  if(NOT TARGET orvex_test_pch)
    set(source ${PROJECT_BINARY_DIR}/orvex_test_pch.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// The owner of the test code's precompiled header.\n")
    add_library(orvex_test_pch OBJECT ${source})
    target_link_libraries(orvex_test_pch PRIVATE GTest::gtest)
    orvex_test_code(orvex_test_pch)
    target_compile_definitions(orvex_test_pch PRIVATE _REENTRANT)
    target_precompile_headers(orvex_test_pch PRIVATE <gtest/gtest.h>)
  endif()
  foreach(target orvex_test_pch ${ARGN})
    if(NOT target STREQUAL orvex_test_pch)
      target_compile_definitions(${target} PRIVATE _REENTRANT)
      target_precompile_headers(${target} REUSE_FROM orvex_test_pch)
    endif()
  endforeach()
endfunction()

# orvex_test_suite(<suite> <dir> LIBS <libs...> [NETNS] [GOLDEN] [EACH_CASE] [THREADED <stems...>]
#                  [LEAKS_IN <libraries...>] [VARIANT <prefix> <environment>] [ONCE <regex>]
#                  [ALONE <regex>])
# Every <dir>/*_test.cpp goes into one GoogleTest program named <suite>,
# linked with every <dir>/*_helper.cpp and <dir>/*_helper_*.cpp (the static
# library <suite>_helpers).
# (One program per suite: a separately linked program per file cost most of
# a cold build.) So the files of one suite share a program, and batches of
# them one compile (ORVEX_UNITY_TESTS): each keeps its own classes,
# functions and variables in an anonymous namespace, no two files of a
# suite define one name there or leave a macro defined behind them, and
# two files never give a test the same name. Each file's cases are a CTest test
# named and labelled <suite>_<stem> (tests/script/compiler_test.cpp:
# script_tests_compiler; ctest -L picks a file's cases), run in a process of
# its own, found by the file each case names when the program lists its
# cases (cmake/TestCases.cmake, after each link); a file's cases must
# leave nothing behind that the next case of the file would see. EACH_CASE
# makes each case a test of its own, run alone.
# NETNS runs every case in a private network namespace with loopback up
# (tests that bind the fixed ports). GOLDEN links the golden-picture helper
# (tests/common/golden.h) and tells the program its pictures' folder,
# ORVEX_GOLDEN_DIR: <dir>/golden, where a net/ folder shares its parent's.
# Every file is listed in <build>/tests/test-programs.tsv (program, label,
# source, 1 when it runs in a network namespace), which
# tools/update-goldens.sh reads. THREADED names the files (by stem) whose
# tests start threads or drive the product's own: their cases carry the
# label "tsan" too, and in a ThreadSanitizer build (ORVEX_TSAN) the program
# holds those files alone (a suite without one has no program there); the
# programs are listed in the global property ORVEX_TSAN_PROGRAMS
# (tools/tsan.sh runs them). LEAKS_IN names system libraries (file names,
# e.g. libdbus-1.so) whose own blocks, kept for the process's life, the
# leak check of the program's cases does not report. VARIANT runs every
# case once more, named <prefix><case>, with <environment> (NAME=value);
# ONCE: the cases whose name (<suite>.<case>) matches the regex make for
# themselves what the variant gives (a case that starts its own window
# manager) and run only in the first form.
# ALONE: the cases whose name (<suite>.<case>) matches the regex keep every
# processor busy on purpose; CTest runs each with no other test beside it,
# whose programs it would starve.
function(orvex_test_suite suite dir)
  cmake_parse_arguments(ARG "NETNS;GOLDEN;EACH_CASE" "ALONE;ONCE" "LIBS;THREADED;LEAKS_IN;VARIANT" ${ARGN})
  foreach(stem ${ARG_THREADED})
    if(NOT EXISTS ${dir}/${stem}_test.cpp)
      message(FATAL_ERROR "orvex_test_suite(${suite}): THREADED names ${stem}, which has no ${stem}_test.cpp")
    endif()
  endforeach()
  if(ARG_GOLDEN)
    list(APPEND ARG_LIBS orvex_test_support)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${dir}/*_helper.cpp ${dir}/*_helper_*.cpp)
  if(helpers)
    add_library(${suite}_helpers STATIC ${helpers})
    target_include_directories(${suite}_helpers PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${suite}_helpers PUBLIC ${ARG_LIBS} GTest::gtest GTest::gmock)
    orvex_test_code(${suite}_helpers)
    orvex_test_precompiled(${suite}_helpers)
    list(APPEND ARG_LIBS ${suite}_helpers)
    # The one-definition check links every helper library whole.
    set_property(GLOBAL APPEND PROPERTY ORVEX_TEST_HELPERS ${suite}_helpers)
  endif()
  set(stems)
  foreach(source ${sources})
    get_filename_component(stem ${source} NAME_WE)
    string(REGEX REPLACE "_test$" "" stem ${stem})
    list(APPEND stems ${stem})
  endforeach()
  set_property(GLOBAL PROPERTY ORVEX_TEST_SUITE_${suite}_STEMS ${stems})
  # A ThreadSanitizer build runs the threaded files alone.
  set(built ${stems})
  if(ORVEX_TSAN)
    set(built ${ARG_THREADED})
    set(sources)
    foreach(stem ${built})
      list(APPEND sources ${dir}/${stem}_test.cpp)
    endforeach()
  endif()
  set_property(GLOBAL PROPERTY ORVEX_TEST_SUITE_${suite}_BUILT ${built})
  if(NOT sources)
    return()
  endif()

  if(ARG_LEAKS_IN)
    list(TRANSFORM ARG_LEAKS_IN PREPEND "leak:")
    list(JOIN ARG_LEAKS_IN "\\n" patterns)
    set(leaks ${CMAKE_CURRENT_BINARY_DIR}/${suite}_leaks.cpp)
    file(CONFIGURE OUTPUT ${leaks} @ONLY CONTENT
      "// The system libraries whose own blocks live as long as the process.\nextern \"C\" const char* __lsan_default_suppressions() { return \"@patterns@\\n\"; }\n")
    list(APPEND sources ${leaks})
  endif()
  add_executable(${suite} ${sources})
  # The files of a suite compile a few at a time, each batch in one run of
  # the compiler (a unity build): most of a test file's compile is the
  # headers it shares with its neighbours (the precompiled GoogleTest, the
  # product's headers), which a batch reads once. A file with definitions
  # of its own (orvex_test_file) compiles alone. A fixture of a file's
  # anonymous namespace is the base of test classes outside it, which GCC
  # questions only when the fixture comes from an included file, as every
  # file of a batch is.
  if(ORVEX_UNITY_TESTS)
    set_target_properties(${suite} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ORVEX_UNITY_TESTS_BATCH})
    target_compile_options(${suite} PRIVATE -Wno-subobject-linkage)
  endif()
  # In the sanitizer build, a position-dependent program: every case starts
  # the program anew, and the loader then relocates nothing of it (a suite
  # program there carries some 300 000 relative relocations, a seventh of
  # a case's start-up).
  if(ORVEX_SANITIZE)
    target_link_options(${suite} PRIVATE -no-pie)
  endif()
  target_include_directories(${suite} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${suite} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock orvex_test_main Threads::Threads)
  orvex_test_code(${suite})
  orvex_test_precompiled(${suite})
  target_compile_definitions(${suite} PRIVATE ORVEX_TEST_DATA_DIR="${dir}/data" ORVEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ORVEX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(ARG_GOLDEN)
    string(REGEX REPLACE "/net$" "" golden_dir ${dir})
    target_compile_definitions(${suite} PRIVATE ORVEX_GOLDEN_DIR="${golden_dir}/golden")
  endif()
  set(netns 0)
  set(emulator "")
  if(ARG_NETNS)
    set(netns 1)
    set(emulator ${PROJECT_SOURCE_DIR}/tools/netns-run)
  endif()
  # <suite>_<stem> builds the program that holds the file (the name each
  # file's program had when every file was linked alone).
  foreach(stem ${built})
    set_property(GLOBAL APPEND PROPERTY ORVEX_TEST_PROGRAMS "${suite}\t${suite}_${stem}\t${dir}/${stem}_test.cpp\t${netns}\n")
    if(NOT TARGET ${suite}_${stem})
      add_custom_target(${suite}_${stem})
      add_dependencies(${suite}_${stem} ${suite})
    endif()
  endforeach()
  if(ARG_THREADED)
    set_property(GLOBAL APPEND PROPERTY ORVEX_TSAN_PROGRAMS ${suite})
  endif()

  # The cases, listed after each link into <build>/tests/<suite>_cases.cmake,
  # which CTest reads. The desktop's clipboard is one per display: the
  # files whose tests put text there (or copy and cut through it) take
  # turns. ThreadSanitizer slows a case down several times. The cases run
  # in the environment a user's program has: what the program needs of it
  # (Mesa's llvmpipe drawing without worker threads, which the leak check
  # could not always stop at exit) the program sets for itself.
  set(timeout 120)
  set(exclude "")
  if(ORVEX_TSAN)
    set(timeout 300)
    # The 20 MB clipboard transfers take the paths the 1 MB ones take, many
    # times slower under ThreadSanitizer: they are left to the main run.
    set(exclude "/20MB$")
  endif()
  list(JOIN ARG_THREADED "|" threaded)
  list(JOIN built "|" built_stems)
  # Besides the files named, every file that puts text on the clipboard or
  # pastes from it through the editor's commands takes its turn, so that a
  # new such file cannot race the others.
  set(locked "clipboard|tree_panel|^edit$|^document$|^model$|^project$|^project_writers$|^roundtrip$|^pasted_pictures$|^textpaste$|^window_budget$")
  foreach(stem ${built})
    file(STRINGS ${dir}/${stem}_test.cpp clipboard_use
      REGEX "Clipboard_(Set|Get)Text|FourCC\\(\"(copy|cut |past)\"\\)|Editor_(copy|cut|paste)\\(\\)")
    if(clipboard_use)
      string(APPEND locked "|^${stem}$")
    endif()
  endforeach()
  set(variant_prefix "")
  set(variant_environment "")
  if(ARG_VARIANT)
    list(GET ARG_VARIANT 0 variant_prefix)
    list(GET ARG_VARIANT 1 variant_environment)
  endif()
  set(cases ${CMAKE_CURRENT_BINARY_DIR}/${suite}_cases.cmake)
  add_custom_command(TARGET ${suite} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:${suite}> -D EMULATOR=${emulator} -D OUT=${cases}
      -D SUITE=${suite} -D STEMS=${built_stems} -D WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR} -D TIMEOUT=${timeout}
      -D THREADED=${threaded} -D LOCKED=${locked}
      -D LOCK=desktop_clipboard
      -D VARIANT_PREFIX=${variant_prefix} -D VARIANT_ENVIRONMENT=${variant_environment} -D ONCE=${ARG_ONCE}
      -D EACH_CASE=${ARG_EACH_CASE} -D EXCLUDE=${exclude} -D ALONE=${ARG_ALONE}
      -P ${ORVEX_CMAKE_DIR}/TestCases.cmake
    BYPRODUCTS ${cases}
    VERBATIM)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${suite}_include.cmake)
  file(WRITE ${include} "if(EXISTS \"${cases}\")\n  include(\"${cases}\")\nelse()\n"
    "  add_test(${suite}_NOT_BUILT ${suite}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# orvex_test_file(<suite> <stem> [DEFINITIONS <definitions...>] [LIBS <libs...>] [DEPENDS <targets...>])
# What one file of a suite needs beyond the suite: compile definitions for
# that file alone, and libraries and targets (programs it runs) for the
# suite's program. Nothing when this build's program leaves the file out
# (a ThreadSanitizer build); an error when the suite has no such file.
function(orvex_test_file suite stem)
  cmake_parse_arguments(ARG "" "" "DEFINITIONS;LIBS;DEPENDS" ${ARGN})
  get_property(stems GLOBAL PROPERTY ORVEX_TEST_SUITE_${suite}_STEMS)
  get_property(built GLOBAL PROPERTY ORVEX_TEST_SUITE_${suite}_BUILT)
  if(NOT stem IN_LIST stems)
    message(FATAL_ERROR "orvex_test_file(${suite} ${stem}): the suite has no ${stem}_test.cpp")
  endif()
  if(NOT stem IN_LIST built)
    return()
  endif()
  get_target_property(sources ${suite} SOURCES)
  list(FILTER sources INCLUDE REGEX "/${stem}_test\\.cpp$")
  if(ARG_DEFINITIONS)
    set_property(SOURCE ${sources} APPEND PROPERTY COMPILE_DEFINITIONS ${ARG_DEFINITIONS})
  endif()
  if(ARG_LIBS)
    target_link_libraries(${suite} PRIVATE ${ARG_LIBS})
  endif()
  if(ARG_DEPENDS)
    add_dependencies(${suite} ${ARG_DEPENDS})
  endif()
endfunction()
