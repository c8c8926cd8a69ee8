# GoogleTest is built from Debian's source package so the native and the MinGW builds use the same one.
set(SORIVANE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${SORIVANE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# The framework's and the standard library's headers are parsed once per build rather than once per test
# file; every suite takes the same precompiled header. Not under MinGW: its GCC 12 at -O3 then warns falsely
# of string copies in the standard headers.
if(NOT MINGW)
  add_library(sorivane_test_headers OBJECT ${CMAKE_CURRENT_LIST_DIR}/test_headers.cpp)
  target_link_libraries(sorivane_test_headers PRIVATE GTest::gmock GTest::gtest nlohmann_json::nlohmann_json)
  target_precompile_headers(sorivane_test_headers PRIVATE
    <gmock/gmock.h> <gtest/gtest.h> <nlohmann/json.hpp>
    <algorithm> <chrono> <filesystem> <fstream> <functional> <map> <mutex> <optional> <string> <thread> <vector>)
endif()

# The thread-sanitizer build builds only the suites it runs.
add_custom_target(sorivane_thread_suites)

# sorivane_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# Label a suite "threads" when it drives threads: the thread-sanitizer build runs those.
# One executable per suite, one CTest entry each; under the MinGW toolchain CTest runs it through Wine.
function(sorivane_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main nlohmann_json::nlohmann_json)
  if(TARGET sorivane_test_headers)
    target_precompile_headers(${T_NAME} REUSE_FROM sorivane_test_headers)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 300)
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if("threads" IN_LIST T_LABELS)
    add_dependencies(sorivane_thread_suites ${T_NAME})
  endif()
endfunction()
