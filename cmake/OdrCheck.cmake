# The one-definition check: every object is compiled to GCC's intermediate
# code (link-time optimisation), and a link of intermediate code compares
# the classes of all its objects and fails on a class, or a declaration,
# that two of them define differently. Included by the top level when
# ORVEX_ODR_CHECK is on (tools/check-odr.sh builds it in the checks' folder,
# without sanitizers or optimisation), and by the check's own test.
if(ORVEX_UNLINKED_CHECK)
  # In one folder with the unlinked-function check: the objects carry their
  # machine code too, and the programs link that code as they always do,
  # so the linker names the sections it drops. Only the link units below
  # read the intermediate code.
  add_compile_options(-flto -ffat-lto-objects)
  add_link_options(-fno-lto)
else()
  add_compile_options(-flto -fno-fat-lto-objects)
  add_link_options(-flto=auto -Werror=odr -Werror=lto-type-mismatch)
endif()

# orvex_odr_unit(<target> [SOURCES <files...>] LIBS <static libraries...>)
# One link unit: the sources' objects and every object of the libraries,
# not only the objects that something needs (a static library normally
# gives a program only the objects it uses, so two objects that define one
# class differently may not meet in any link today and meet tomorrow). The
# unit is an incremental link that keeps the intermediate code: the
# classes are compared as in a program's link, without generating code and
# without the system libraries, and nothing is written but a stamp.
function(orvex_odr_unit target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(objects)
  if(ARG_SOURCES)
    add_library(${target}_sources OBJECT ${ARG_SOURCES})
    target_link_libraries(${target}_sources PRIVATE ${ARG_LIBS})
    set(objects $<TARGET_OBJECTS:${target}_sources>)
  endif()
  set(archives)
  foreach(lib ${ARG_LIBS})
    list(APPEND archives $<TARGET_FILE:${lib}>)
  endforeach()
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.checked)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_CXX_COMPILER} -flto=auto -r -nostdlib -flinker-output=rel -Werror=odr -Werror=lto-type-mismatch
            ${objects} -Wl,--whole-archive ${archives} -Wl,--no-whole-archive -o /dev/null
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${ARG_LIBS} ${objects} $<$<BOOL:${ARG_SOURCES}>:${target}_sources>
    COMMENT "One definition per name: ${target}"
    COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${stamp})
endfunction()
