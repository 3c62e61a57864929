# Compiler settings for the project's own targets (not for the framework modules).
function(kolu_target_settings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wpedantic)
    if(KOLU_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    # A floating-point value converted to an integer type that cannot hold it is undefined, and processors differ in
    # what they give: x86-64 the lowest integer, 64-bit ARM the nearest, so a loop bounded by such a number can end at
    # once on one and never on the other. GCC's UndefinedBehaviorSanitizer checks for it only when asked (clang's
    # does with the rest): our own code is checked in every sanitizer build with it.
    if(KOLU_SANITIZERS MATCHES "undefined" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -fsanitize=float-cast-overflow -fno-sanitize-recover=float-cast-overflow)
    endif()
endfunction()

# The tests' own code (fixtures, assertions, signal makers) is compiled for a quick build and a readable debugger
# rather than for speed: -Og takes about half the time of -O2 on a test file, and a test spends its time in the code
# under test, which our libraries build as released. Empty keeps the build type's optimisation.
set(KOLU_TEST_CODE_OPTIMISATION "-Og" CACHE STRING "Optimisation of the tests' own code (the libraries they test keep the build type's)")
function(kolu_test_code_settings target)
    if(KOLU_TEST_CODE_OPTIMISATION)
        target_compile_options(${target} PRIVATE ${KOLU_TEST_CODE_OPTIMISATION})
    endif()
endfunction()
