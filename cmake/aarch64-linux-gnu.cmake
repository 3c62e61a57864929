# Cross-building for 64-bit ARM with Debian's cross compiler (g++-aarch64-linux-gnu), as scripts/cross-build-aarch64.sh
# does. The compiler brings its own C library and C++ runtime to link against (/usr/aarch64-linux-gnu). The libraries
# the core and its tests link, and a C library and C++ runtime to run them on, are Debian's arm64 packages unpacked
# into KOLU_AARCH64_SYSROOT (not installed): packages and libraries are looked for there, and the test programs run
# under qemu-aarch64 with that folder as their root for libraries. The framework's modules are source, and its CMake
# package (the same for every processor) with its host tool juceaide is the machine's own, linked into the folder.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

if(NOT KOLU_AARCH64_SYSROOT)
    message(FATAL_ERROR "KOLU_AARCH64_SYSROOT names the folder the arm64 packages are unpacked into")
endif()
# The compiler's checks (try_compile) read this file again and need the folder too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KOLU_AARCH64_SYSROOT)
set(kolu_sysroot "${KOLU_AARCH64_SYSROOT}")

set(CMAKE_FIND_ROOT_PATH "${kolu_sysroot}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the arm64 packages' files alone, and puts the folder before the paths they give.
set(ENV{PKG_CONFIG_DIR} "")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_LIBDIR} "${kolu_sysroot}/usr/lib/aarch64-linux-gnu/pkgconfig:${kolu_sysroot}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${kolu_sysroot}")

# The headers Debian keeps per architecture (the JPEG library's jconfig.h), which the framework's image loaders include:
# the cross compiler looks in its own folder for them, not in the arm64 packages'.
set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES "${kolu_sysroot}/usr/include/aarch64-linux-gnu")
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES "${kolu_sysroot}/usr/include/aarch64-linux-gnu")

# Libraries linked by name alone (-lz, which the framework's core asks for), and those that the linked libraries ask
# for in turn, are found in the folder too.
set(kolu_folder_links "-L${kolu_sysroot}/usr/lib/aarch64-linux-gnu")
foreach(dir "${kolu_sysroot}/lib/aarch64-linux-gnu" "${kolu_sysroot}/usr/lib/aarch64-linux-gnu")
    string(APPEND kolu_folder_links " -Wl,-rpath-link,${dir}")
endforeach()
set(CMAKE_EXE_LINKER_FLAGS_INIT "${kolu_folder_links}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${kolu_folder_links}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${kolu_folder_links}")

# ctest runs the test programs (and gtest_discover_tests lists their tests) through the emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L "${kolu_sysroot}")
