# Rebuilds of the framework modules and of unchanged sources come from the compiler cache.
# Paths below the source folder are hashed relative to it, so that several checkouts of the
# project (and CI's fresh clone) share cache entries.
find_program(KOLU_CCACHE ccache)
if(KOLU_CCACHE)
    set(kolu_ccache_launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${KOLU_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${kolu_ccache_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${kolu_ccache_launcher})
    # Targets that make or load a precompiled header (cmake/PrecompiledHeaders.cmake): the cache cannot look inside
    # the header for the macros it defines or for time macros, and keeps such units only when told that the header's
    # own content, which it hashes, stands for them.
    set(KOLU_PCH_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
        CCACHE_SLOPPINESS=pch_defines,time_macros ${KOLU_CCACHE})
endif()
