# Run by plixen_check_includes at build time: fails, naming each file and
# include, when one of FILES includes a path with a ".." part or an
# absolute one.
set(refused "")
foreach(file IN LISTS FILES)
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(line MATCHES "include(_next)?[ \t]*[<\"]([^>\"]*)[>\"]")
      set(path ${CMAKE_MATCH_2})
      if(path MATCHES "^/" OR path MATCHES "(^|/)\\.\\.(/|$)")
        string(APPEND refused "\n  ${file}: ${line}")
      endif()
    endif()
  endforeach()
endforeach()
if(refused)
  message(FATAL_ERROR "An include may not climb out of its folder or name a path from /: "
                      "another library's header is found through its include root, "
                      "as \"<folder>/<header>\", where the link graph allows it.${refused}")
endif()
file(TOUCH ${STAMP})
