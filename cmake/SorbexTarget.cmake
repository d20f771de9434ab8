# Common compile settings for every target of the project.
add_library(sorbex_options INTERFACE)
target_compile_options(sorbex_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
if(SORBEX_WERROR)
  target_compile_options(sorbex_options INTERFACE -Werror)
endif()
target_include_directories(sorbex_options INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})

if(SORBEX_SANITIZE STREQUAL "address")
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
elseif(SORBEX_SANITIZE STREQUAL "thread")
  set(_san -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT SORBEX_SANITIZE STREQUAL "")
  message(FATAL_ERROR "SORBEX_SANITIZE must be empty, address or thread")
endif()
if(_san)
  # -O1 is what the sanitizers are tuned for and compiles much faster than -O2; line tables are all
  # a report needs.
  target_compile_options(sorbex_options INTERFACE ${_san} -O1 -g1)
  target_link_options(sorbex_options INTERFACE ${_san})
endif()

# mold links the many test programs several times faster than the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=mold SORBEX_HAVE_MOLD)
if(SORBEX_HAVE_MOLD)
  target_link_options(sorbex_options INTERFACE -fuse-ld=mold)
endif()

# sorbex_library(NAME SHARED|STATIC DIR) builds every .cpp of DIR into one library.
function(sorbex_library name kind dir)
  file(GLOB _sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_library(${name} ${kind} ${_sources})
  target_link_libraries(${name} PUBLIC sorbex_options Threads::Threads)
endfunction()

# sorbex_test(NAME DIR [SANITIZED_FILTER FILTER] LIBS...) builds every .cpp of DIR into one
# GoogleTest program, compiled as a unity build (GoogleTest's headers are most of each file's cost).
# The plain build registers each test with ctest; a sanitizer build registers the program once,
# since starting a sanitized process per test costs more than the tests. SANITIZED_FILTER is a
# negative gtest filter for what adds nothing under a sanitizer (tests of an outside reader).
function(sorbex_test name dir)
  cmake_parse_arguments(T "" "SANITIZED_FILTER" "" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_executable(${name} ${_sources})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  if(NOT SORBEX_SANITIZE STREQUAL "")
    # The test bodies are checked as well unoptimised, and compile much faster; the code under test
    # keeps its -O1.
    target_compile_options(${name} PRIVATE -O0)
  endif()
  target_link_libraries(${name} PRIVATE ${T_UNPARSED_ARGUMENTS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(SORBEX_SANITIZE STREQUAL "")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${name}")
  else()
    set(_filter)
    if(T_SANITIZED_FILTER)
      set(_filter --gtest_filter=-${T_SANITIZED_FILTER})
    endif()
    add_test(NAME ${name} COMMAND ${name} ${_filter})
    set_tests_properties(${name} PROPERTIES LABELS "${name}")
  endif()
endfunction()
