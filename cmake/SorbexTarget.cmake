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
  target_compile_options(sorbex_options INTERFACE ${_san})
  target_link_options(sorbex_options INTERFACE ${_san})
endif()

# sorbex_library(NAME SHARED|STATIC DIR) builds every .cpp of DIR into one library.
function(sorbex_library name kind dir)
  file(GLOB _sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_library(${name} ${kind} ${_sources})
  target_link_libraries(${name} PUBLIC sorbex_options Threads::Threads)
endfunction()

# sorbex_test(NAME DIR LIBS...) builds every .cpp of DIR into one GoogleTest program.
function(sorbex_test name dir)
  file(GLOB _sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_executable(${name} ${_sources})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${name}")
endfunction()
