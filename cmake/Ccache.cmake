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
    # own content stands for them; it hashes the checksum written beside the header rather than its some hundred
    # megabytes. On a miss the cache would first run the preprocessor, which loads the whole header once more; in
    # depend mode it takes the included files from the compiler's own dependency list (-MD, which CMake's Ninja build
    # always asks for) instead.
    set(KOLU_PCH_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
        CCACHE_SLOPPINESS=pch_defines,time_macros CCACHE_PCH_EXTSUM=1 CCACHE_DEPEND=1 ${KOLU_CCACHE})
endif()
