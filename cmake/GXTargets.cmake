# Helpers that give every library, program and test of the project the same
# warnings and layout.

# Warnings are errors only where asked (scripts/test.sh, .ci/run): a user's or
# a packager's build must not stop on what a newer compiler starts to warn of.
set(GX_WARNINGS -Wall -Wextra)
if(GX_WERROR)
  list(APPEND GX_WARNINGS -Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 takes std::string assignments inlined at -O2 for overlapping
  # copies (GCC bug 105329); the warning says nothing about our code there.
  list(APPEND GX_WARNINGS -Wno-restrict)
endif()

# gx_library(NAME SOURCES... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# A static library whose public headers live in NAME's folder under include/.
function(gx_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${GX_WARNINGS})
  if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/include")
    target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include")
  endif()
  target_include_directories(${name} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# gx_test(NAME SOURCES... DEPS ... [LABELS ...] [ENV ...])
# One GoogleTest executable, registered with CTest test by test.
function(gx_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS;ENV" ${ARGN})
  if(NOT GX_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${GX_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} test_support GTest::gtest GTest::gmock GTest::gtest_main)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(env QT_QPA_PLATFORM=offscreen GX_UNATTENDED=1 SDL_AUDIODRIVER=dummy
          "GX_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "GX_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}" ${ARG_ENV})
  # The environment rides on an `env` launcher: gtest_discover_tests keeps
  # only the first item of a list-valued ENVIRONMENT property, and discovery
  # itself must already run offscreen.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "/usr/bin/env;${env}")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
endfunction()

# gx_program(NAME SOURCES... DEPS ...)
function(gx_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${GX_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

# gx_add_subfolders(): adds every direct subfolder that has a CMakeLists.txt
# (tests/, bench/ and fuzz/ hold one subfolder per source folder).
function(gx_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# gx_fuzzer(NAME SOURCES... DEPS ... [SANITIZERS list])
# A libFuzzer program (clang). It compiles only its own sources and links
# the libraries it drives, which carry the coverage instrumentation of the
# whole fuzz build (root CMakeLists.txt). SANITIZERS (e.g.
# address,undefined) join the fuzzer's own instrumentation; the fuzz preset
# sanitizes everything already. fuzz/include holds headers the targets share.
function(gx_fuzzer name)
  cmake_parse_arguments(ARG "" "SANITIZERS" "SOURCES;DEPS" ${ARGN})
  set(flag -fsanitize=fuzzer)
  if(ARG_SANITIZERS)
    set(flag "-fsanitize=fuzzer,${ARG_SANITIZERS}")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${GX_WARNINGS} ${flag})
  target_link_options(${name} PRIVATE ${flag})
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/fuzz/include")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()
