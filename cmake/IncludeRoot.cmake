# Each library finds the headers of another only through that library's
# include root: a folder made in the build tree that holds a link named as
# the library's folder under src/. A target sees the roots of the
# libraries it links and nothing else, so an include that the link graph
# does not allow does not even find its file. The links leave the sources
# where they are, beside their tests' names.
#
# A quoted include is looked for beside the including file first, and a
# path with ".." in it climbs from there, or from a link in a root, into
# any folder of the tree: "../app/program.h" in src/data would find its
# file. So the build refuses such paths, and absolute ones, in every
# library's folder (plixen_check_includes) before it compiles anything of
# it.

# plixen_include_root(<target> <folder>)
# Gives <target> the include root holding src/<folder>, as "<folder>/...".
function(plixen_include_root target folder)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
  plixen_check_includes(${target} ${PROJECT_SOURCE_DIR}/src/${folder})
endfunction()

set(plixen_check_includes_script ${CMAKE_CURRENT_LIST_DIR}/CheckIncludes.cmake)

# plixen_check_includes(<target> <folder or file>...)
# Fails the build of <target>, before any of its sources compiles, when one
# of the files, or a source or header in one of the folders, includes a
# path that climbs out of its folder ("..") or starts at "/". It runs again
# whenever one of those files changes.
function(plixen_check_includes target)
  set(files "")
  foreach(place ${ARGN})
    if(IS_DIRECTORY ${place})
      file(GLOB found CONFIGURE_DEPENDS ${place}/*.h ${place}/*.cpp ${place}/*.c)
      list(APPEND files ${found})
    else()
      list(APPEND files ${place})
    endif()
  endforeach()
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.includes-checked)
  add_custom_command(OUTPUT ${stamp}
                     COMMAND ${CMAKE_COMMAND} "-DFILES=${files}" -DSTAMP=${stamp}
                             -P ${plixen_check_includes_script}
                     DEPENDS ${files} ${plixen_check_includes_script}
                     COMMENT "Checking the includes of ${target}" VERBATIM)
  target_sources(${target} PRIVATE ${stamp})
endfunction()
