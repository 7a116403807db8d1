# Each library finds the headers of another only through that library's
# include root: a folder made in the build tree that holds a link named as
# the library's folder under src/. A target sees the roots of the
# libraries it links and nothing else, so an include that the link graph
# does not allow does not even find its file. The links leave the sources
# where they are, beside their tests' names.

# plixen_include_root(<target> <folder>)
# Gives <target> the include root holding src/<folder>, as "<folder>/...".
function(plixen_include_root target folder)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()
