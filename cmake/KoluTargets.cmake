# Compiler settings for the project's own targets (not for the framework modules).
function(kolu_target_settings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wpedantic)
    if(KOLU_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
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
