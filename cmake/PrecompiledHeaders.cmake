# Precompiled headers. Nearly every unit of ours above the core starts by parsing the framework's module headers (and
# the tests GoogleTest's as well): about 10 s of a test file's 16 s compile. Each set below compiles those headers once; every
# unit of the targets that use the set then loads the result instead of parsing them again.
#
# The compiler takes a precompiled header only in a unit built with the options it was made with (and refuses it with
# -Winvalid-pch, an error here, where they differ): position-independent executables and position-independent
# libraries each need a set of their own, and so do code optimised differently. There are three, each made by a small
# object library that has exactly the flags of its users:
#   kolu_test_pch       tests and the test programs (framework headers and GoogleTest), at the tests' optimisation
#   kolu_benchmark_pch  the benchmarks (framework headers), optimised as released
#   kolu_library_pch    our static libraries above the core (framework headers)
# The plug-in wrappers and the normaliser's program are left out: the framework's plug-in and application
# definitions they are built with change what its headers declare. So are the measurement core and the speech
# detector, whose units barely use the framework (a loaded header costs more than they parse).
#
# A macro given on one target's command line alone (a fixture folder, the version) is fine as long as the framework's
# headers do not use it. A source with compile options of its own that change code generation needs
# SKIP_PRECOMPILE_HEADERS.

# What the units include: the framework's modules up to the plug-in processor and the audio formats; those pull in
# the rest they depend on (graphics, GUI, events, data structures, audio basics, core). The core-only build has only
# the four modules the core needs.
set(kolu_pch_framework_modules
    juce_core
    juce_events
    juce_data_structures
    juce_audio_basics
    juce_audio_formats
    juce_graphics
    juce_gui_basics
    juce_audio_processors)
set(kolu_pch_framework_headers "")
foreach(module IN LISTS kolu_pch_framework_modules)
    if("juce::${module}" IN_LIST kolu_juce_modules)
        list(APPEND kolu_pch_framework_headers "<${module}/${module}.h>")
    endif()
endforeach()

# The compiler cache keeps units that load a precompiled header only when told that it cannot see the macros and
# time macros inside it (the header's own hash stands for its content), and, with GCC, when the preprocessed text
# names the header it loads. Clang must leave the source files' times out of the header, or no two builds would
# make the same file.
function(kolu_precompiled_header_user_settings target)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -fpch-preprocess)
        # GCC 12 inlines the standard library's string code differently in a unit that loads a precompiled header,
        # and then reports a chain of operator+ on strings as copying past the first (a known false report of that
        # release). Such a report is still printed, but does not stop the build.
        if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
            target_compile_options(${target} PRIVATE -Wno-error=array-bounds)
        endif()
    elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    endif()
    if(KOLU_PCH_COMPILER_LAUNCHER)
        set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${KOLU_PCH_COMPILER_LAUNCHER}")
    endif()
endfunction()

# kolu_checksum_precompiled_header(set_target): writes the set's checksum beside it once it is made, which the
# compiler cache hashes instead of the header (cmake/WritePrecompiledHeaderChecksum.cmake); the users of the set wait
# for <set_target>_checksum.
function(kolu_checksum_precompiled_header set_target)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        set(header "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${set_target}.dir/cmake_pch.hxx.gch")
    else()
        set(header "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${set_target}.dir/cmake_pch.hxx.pch")
    endif()
    add_custom_command(OUTPUT "${header}.sum"
        COMMAND ${CMAKE_COMMAND} -DHEADER=${header} -P ${PROJECT_SOURCE_DIR}/cmake/WritePrecompiledHeaderChecksum.cmake
        DEPENDS "${header}" ${PROJECT_SOURCE_DIR}/cmake/WritePrecompiledHeaderChecksum.cmake
        VERBATIM)
    add_custom_target(${set_target}_checksum DEPENDS "${header}.sum")
    add_dependencies(${set_target}_checksum ${set_target})
endfunction()

# kolu_use_precompiled_headers(target TEST|BENCHMARK|LIBRARY): the target's units load the test, benchmark or library set.
function(kolu_use_precompiled_headers target set)
    if(NOT KOLU_PRECOMPILED_HEADERS)
        return()
    endif()
    if(set STREQUAL "TEST")
        target_precompile_headers(${target} REUSE_FROM kolu_test_pch)
        add_dependencies(${target} kolu_test_pch_checksum)
        # GoogleTest's configuration, with which its header in the set was compiled, for the test programs that do
        # not link it.
        target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:GTest::gtest,INTERFACE_COMPILE_OPTIONS>)
    elseif(set STREQUAL "BENCHMARK")
        target_precompile_headers(${target} REUSE_FROM kolu_benchmark_pch)
        add_dependencies(${target} kolu_benchmark_pch_checksum)
    elseif(set STREQUAL "LIBRARY")
        target_precompile_headers(${target} REUSE_FROM kolu_library_pch)
        add_dependencies(${target} kolu_library_pch_checksum)
    else()
        message(FATAL_ERROR "kolu_use_precompiled_headers: the set is TEST, BENCHMARK or LIBRARY, not '${set}'")
    endif()
    kolu_precompiled_header_user_settings(${target})
endfunction()

# The library set, made by an object library that links what our libraries link and so has their flags.
if(KOLU_PRECOMPILED_HEADERS AND NOT KOLU_CORE_ONLY)
    add_library(kolu_library_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/PrecompiledHeaderTarget.cpp)
    target_link_libraries(kolu_library_pch PRIVATE kolu_juce)
    kolu_target_settings(kolu_library_pch)
    target_precompile_headers(kolu_library_pch PRIVATE ${kolu_pch_framework_headers})
    kolu_precompiled_header_user_settings(kolu_library_pch)
    kolu_checksum_precompiled_header(kolu_library_pch)
endif()

# kolu_precompile_executable_headers(): the sets of the test programs and of the benchmarks, each made with the flags of
# its users. Made by object libraries, not by programs: the units of the programs wait for the set's target, and a
# program would first wait for the framework's library to link against. Their units are compiled as a program's are
# (position-independent executable code, not a library's). The two sets differ in optimisation alone: the tests' own
# code is built for a quick build (kolu_test_code_settings), a benchmark's as released, since it times its own loops.
function(kolu_make_executable_set set_target)
    add_library(${set_target} OBJECT ${PROJECT_SOURCE_DIR}/cmake/PrecompiledHeaderTarget.cpp)
    set_target_properties(${set_target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    if(CMAKE_POSITION_INDEPENDENT_CODE)
        target_compile_options(${set_target} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
    endif()
    target_link_libraries(${set_target} PRIVATE kolu_juce)
    kolu_target_settings(${set_target})
    kolu_precompiled_header_user_settings(${set_target})
    kolu_checksum_precompiled_header(${set_target})
endfunction()

function(kolu_precompile_executable_headers)
    # The core-only build's tests load no set (tests/core/CMakeLists.txt).
    if(NOT KOLU_PRECOMPILED_HEADERS OR KOLU_CORE_ONLY)
        return()
    endif()
    if(KOLU_BUILD_TESTS)
        find_package(GTest REQUIRED)
        kolu_make_executable_set(kolu_test_pch)
        target_link_libraries(kolu_test_pch PRIVATE GTest::gtest GTest::gmock)
        kolu_test_code_settings(kolu_test_pch)
        target_precompile_headers(kolu_test_pch PRIVATE ${kolu_pch_framework_headers} <gtest/gtest.h>)
    endif()
    if(KOLU_BUILD_BENCHMARKS)
        kolu_make_executable_set(kolu_benchmark_pch)
        target_precompile_headers(kolu_benchmark_pch PRIVATE ${kolu_pch_framework_headers})
    endif()
endfunction()
