# The unlinked-function check (tools/check-unlinked.sh builds this in its
# own folder, without sanitizers or optimisation, and reads what the links
# leave behind). Included by the top level when ORVEX_UNLINKED_CHECK is on,
# after the build-time generators and before src/.
#
# Every function gets a section of its own, so the linker can drop, and
# name, each function that nothing the program runs reaches.
add_compile_options(-ffunction-sections)
# The check's script, which is also the links' launcher.
set(ORVEX_UNLINKED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/../tools/check-unlinked.sh)

# orvex_unlinked_links(<program>...)
# Links each program with the unused sections dropped and named: the
# linker's list of the sections it removed goes to
# <build>/unlinked/<program>.gc, its map (which archive members it loaded)
# to <build>/unlinked/<program>.map.
#
# An inline function of a header is emitted only where something calls it,
# so one that only tests call leaves no trace in the programs' objects. The
# target orvex_unlinked_headers compiles every header of src/ in one object
# with every inline function emitted (-fkeep-inline-functions); the check
# reads its functions beside those of the libraries. Nothing links that
# object. (The flag costs too much to give every object of the build.)
function(orvex_unlinked_links)
  set(dir ${PROJECT_BINARY_DIR}/unlinked)
  file(MAKE_DIRECTORY ${dir})
  foreach(program ${ARGN})
    set(out ${dir}/${program})
    target_link_options(${program} PRIVATE -Wl,--gc-sections,--print-gc-sections,-Map=${out}.map)
    # The linker prints the removed sections on its error stream; the
    # launcher keeps them in a file and passes everything else on.
    set_property(TARGET ${program} PROPERTY RULE_LAUNCH_LINK
      "${ORVEX_UNLINKED_SCRIPT} --link ${out}.gc")
  endforeach()

  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/src/*.h)
  list(SORT headers)
  set(content "// Every header of src/, for the unlinked-function check.\n")
  foreach(header ${headers})
    string(APPEND content "#include \"${header}\"\n")
  endforeach()
  file(GENERATE OUTPUT ${dir}/headers.cpp CONTENT "${content}")
  add_library(orvex_unlinked_headers OBJECT ${dir}/headers.cpp)
  target_compile_options(orvex_unlinked_headers PRIVATE -fkeep-inline-functions)
  # The include folders of every library, the host layer's system headers
  # among them.
  foreach(program ${ARGN})
    target_include_directories(orvex_unlinked_headers PRIVATE $<TARGET_PROPERTY:${program},INCLUDE_DIRECTORIES>)
  endforeach()
  if(TARGET orvex_host)
    target_include_directories(orvex_unlinked_headers PRIVATE $<TARGET_PROPERTY:orvex_host,INCLUDE_DIRECTORIES>)
  endif()
endfunction()
