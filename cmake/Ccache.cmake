# Compiles through ccache with the same settings however the build is started (scripts/build.sh,
# ninja, an editor): paths relative to the source tree, so every clone and worktree shares one cache.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  get_filename_component(_sorbex_top ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
  if(DEFINED ENV{CCACHE_DIR})
    set(_ccache_dir $ENV{CCACHE_DIR})
  elseif(DEFINED ENV{HOME})
    set(_ccache_dir $ENV{HOME}/.cache/sorbex-ccache)
  else()
    set(_ccache_dir /tmp/.cache/sorbex-ccache)
  endif()
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${_sorbex_top} CCACHE_NOHASHDIR=1
                                  CCACHE_DIR=${_ccache_dir} ${CCACHE_PROGRAM})
endif()
