# Header-only libraries from Debian. The cross build cannot search /usr/include as a whole (glibc headers
# would shadow MinGW's), so it sees only a link to the library's own folder.
function(sorivane_header_only_library target folder)
  if(TARGET ${target})
    return()
  endif()
  set(root ${CMAKE_BINARY_DIR}/header-only/${folder})
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK /usr/include/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  string(MAKE_C_IDENTIFIER ${target} plain)
  add_library(${plain} INTERFACE)
  target_include_directories(${plain} SYSTEM INTERFACE ${root})
  add_library(${target} ALIAS ${plain})
endfunction()

sorivane_header_only_library(nlohmann_json::nlohmann_json nlohmann)
