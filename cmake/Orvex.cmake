# Helpers shared by every subsystem's CMakeLists.

# orvex_library(<target> [SOURCES <files...>] [DEPS <libs...>] [PRIVATE_DEPS <libs...>])
# One static library per subsystem, from the given sources, or from every .cpp
# below the current folder when none are given. DEPS are public (the layers
# below); PRIVATE_DEPS stay inside (operating-system libraries of the host
# layer).
function(orvex_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  endif()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    if(ARG_PRIVATE_DEPS)
      target_link_libraries(${target} PRIVATE ${ARG_PRIVATE_DEPS})
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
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

# orvex_test_suite(<suite> <dir> LIBS <libs...> [NETNS] [GOLDEN])
# Every <dir>/*_test.cpp becomes its own GoogleTest executable <suite>_<stem>
# (so one broken file never blocks the others), linked with every
# <dir>/*_helper.cpp; each test case becomes a CTest test. NETNS runs every
# case in a private network namespace with loopback up (tests that bind the
# fixed ports). GOLDEN links the golden-picture helper (tests/common/golden.h)
# and tells each program its pictures' folder, ORVEX_GOLDEN_DIR:
# <dir>/golden, where a net/ folder shares its parent's.
# Every program is listed in <build>/tests/test-programs.tsv (name, source,
# 1 when it runs in a network namespace), which tools/update-goldens.sh
# reads.
function(orvex_test_suite suite dir)
  cmake_parse_arguments(ARG "NETNS;GOLDEN" "" "LIBS" ${ARGN})
  if(ARG_GOLDEN)
    list(APPEND ARG_LIBS orvex_test_support)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${dir}/*_helper.cpp)
  if(helpers)
    add_library(${suite}_helpers STATIC ${helpers})
    target_include_directories(${suite}_helpers PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${suite}_helpers PUBLIC ${ARG_LIBS} GTest::gtest GTest::gmock)
    list(APPEND ARG_LIBS ${suite}_helpers)
    # The one-definition check links every helper library whole.
    set_property(GLOBAL APPEND PROPERTY ORVEX_TEST_HELPERS ${suite}_helpers)
  endif()
  string(REGEX REPLACE "/net$" "" golden_dir ${dir})
  set(golden_dir ${golden_dir}/golden)
  foreach(source ${sources})
    get_filename_component(stem ${source} NAME_WE)
    string(REGEX REPLACE "_test$" "" stem ${stem})
    set(name ${suite}_${stem})
    add_executable(${name} ${source})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    target_compile_definitions(${name} PRIVATE ORVEX_TEST_DATA_DIR="${dir}/data" ORVEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      ORVEX_BINARY_DIR="${PROJECT_BINARY_DIR}")
    if(ARG_GOLDEN)
      target_compile_definitions(${name} PRIVATE ORVEX_GOLDEN_DIR="${golden_dir}")
    endif()
    set(netns 0)
    if(ARG_NETNS)
      set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/netns-run)
      set(netns 1)
    endif()
    set_property(GLOBAL APPEND PROPERTY ORVEX_TEST_PROGRAMS "${name}\t${source}\t${netns}\n")
    # The desktop's clipboard is one per display: the tests that put text
    # there (or copy and cut through it) take turns.
    set(lock "")
    if(stem MATCHES "clipboard|tree_panel|^edit$|^document$|^model$|^project$|^project_writers$")
      set(lock RESOURCE_LOCK desktop_clipboard)
    endif()
    # Value-parameterized cases keep the names their suites give them; each
    # case is labelled with its program's name (ctest -L picks programs).
    # ThreadSanitizer slows a case down several times.
    set(timeout 120)
    if(ORVEX_TSAN)
      set(timeout 300)
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT ${timeout} LABELS ${name}
      ${lock})
  endforeach()
endfunction()
