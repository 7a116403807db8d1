# Each library finds the headers of another only through that library's
# include root: a folder made in the build tree that holds a link named as
# the library's folder under src/ (or, for a few headers, a link to each).
# A target sees the roots of the libraries it links and nothing else, so an
# include that the link graph does not allow does not even find its file.
# The links leave the sources where they are, beside their tests' names.

# plixen_include_root(<target> <folder> [<header>...])
# Gives <target> the include root holding src/<folder>, as "<folder>/...":
# the whole folder, or only the headers named.
function(plixen_include_root target folder)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  set(source ${PROJECT_SOURCE_DIR}/src/${folder})
  if(ARGN)
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(header IN LISTS ARGN)
      file(CREATE_LINK ${source}/${header} ${root}/${folder}/${header} SYMBOLIC)
    endforeach()
  else()
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${source} ${root}/${folder} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
