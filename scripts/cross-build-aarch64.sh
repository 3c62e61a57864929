#!/usr/bin/env bash
# Cross-builds the measurement core and its tests for 64-bit ARM (aarch64) with Debian's cross compiler, and runs the
# tests under qemu-aarch64. Not part of scripts/test.sh: it checks that the core builds and computes alike on ARM,
# where every vector kernel runs its plain twin (the x86-64 variants are built for x86-64 only).
#   scripts/cross-build-aarch64.sh [ctest arguments]
# The core, its tests and the framework's modules they use are built as the second compiler's core-only build is
# (warnings as errors), and with the core's conformance and reference tests. Nothing of arm64 is installed on this
# machine: the arm64 packages the build links and the programs run on are downloaded with apt-get download and
# unpacked with dpkg-deb -x into build/aarch64/sysroot (cmake/aarch64-linux-gnu.cmake points the build at it).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
# The cross compiler and the emulator, the machine's own (amd64) packages.
missing=()
for p in g++-aarch64-linux-gnu qemu-user; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -q
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

top=$PWD/build/aarch64
sysroot=$top/sysroot
build_dir=$top/build
jobs=${KOLU_JOBS:-$(nproc)}

# The arm64 packages: a C library and C++ runtime to run the programs on, GoogleTest, Boost's headers, the reference
# meter, and the codecs the framework's library links (the reference tests decode recordings). -dev packages give
# the headers, the link names and the pkg-config and CMake files; the others the shared libraries.
arm64_packages=(
    libc6 libgcc-s1 libstdc++6
    libgtest-dev libgmock-dev libboost1.74-dev
    libebur128-dev libebur128-1
    libflac-dev libflac12 libogg-dev libogg0 libvorbis-dev libvorbis0a libvorbisenc2 libvorbisfile3
    libpng-dev libpng16-16 libjpeg62-turbo-dev libjpeg62-turbo zlib1g-dev zlib1g
    # The views library and its axes and scales tests (KOLU_CORE_VIEWS_TESTS): FreeType, which the framework draws
    # text with (and Brotli, which its pkg-config file and library ask for); the X headers the framework's windowing
    # code is compiled with (it loads the X libraries itself when it opens a display, which these tests never do);
    # and the X and OpenGL libraries the views library names for its plug-in windows. The linker drops those from a
    # program that uses none of their functions (Debian's compiler links --as-needed), as the test program does, so
    # what they need in turn (xcb, the OpenGL dispatcher) is left out.
    libfreetype-dev libfreetype6 libbrotli-dev libbrotli1
    x11proto-dev libx11-dev libx11-6 libxext-dev libxrender-dev libxrandr-dev libxinerama-dev libxfixes-dev
    libxcomposite-dev libxcursor-dev
    libgl-dev libgl1 libglx-dev libglx0 libopengl-dev libopengl0
)
# Unpacked again whenever the list changes; a stamp file holds the list the folder was made from.
if [ ! -f "$sysroot/.packages" ] || [ "$(cat "$sysroot/.packages")" != "${arm64_packages[*]}" ]; then
    # apt-get download fetches only packages of an architecture that apt has lists for. Rather than adding arm64 to
    # the machine's dpkg (dpkg --add-architecture, which would make every later apt-get upgrade and install consider
    # arm64 packages for this machine), apt reads and keeps arm64 lists of its own in the build folder, with an empty
    # package status: the machine's apt and dpkg state is left as it was.
    apt_state=$top/apt
    mkdir -p "$apt_state/lists/partial" "$apt_state/cache/archives/partial" "$top/debs"
    touch "$apt_state/status"
    apt_options=(-q -o "Dir::State::Lists=$apt_state/lists" -o "Dir::Cache=$apt_state/cache"
        -o "Dir::State::status=$apt_state/status" -o APT::Architecture=arm64 -o APT::Architectures=arm64
        -o APT::Sandbox::User=root)
    "${sudo_cmd[@]}" apt-get "${apt_options[@]}" update
    rm -f "$top/debs"/*.deb
    (cd "$top/debs" && "${sudo_cmd[@]}" apt-get "${apt_options[@]}" download "${arm64_packages[@]}")

    rm -rf "$sysroot"
    mkdir -p "$sysroot"
    for deb in "$top/debs"/*.deb; do
        dpkg-deb -x "$deb" "$sysroot"
    done
    # A few links name their target from the root (libz.so -> /lib/...): made to point inside the folder instead.
    find "$sysroot" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
        target=$(readlink "$link")
        ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$sysroot$target")" "$link"
    done
    echo "${arm64_packages[*]}" >"$sysroot/.packages"
fi

# The framework's CMake package is the machine's own (juce-modules-source, amd64): it names the modules' source in
# /usr/share/juce and the host tool juceaide (juce-tools). The build looks for packages in the arm64 folder alone,
# so a link there leads to the package's folder.
juce_config=$(dpkg -L juce-modules-source | grep '/JUCEConfig.cmake$' | head -n 1 || true)
if [ -z "$juce_config" ]; then
    echo "juce-modules-source has no JUCEConfig.cmake" >&2
    exit 1
fi
juce_config=$(dirname "$juce_config")
mkdir -p "$sysroot/usr/lib/cmake"
ln -sfn "$juce_config" "$sysroot/usr/lib/cmake/$(basename "$juce_config")"

echo "== Configuring and building for aarch64 ($build_dir)"
cmake -S . -B "$build_dir" -G Ninja \
    --toolchain "$PWD/cmake/aarch64-linux-gnu.cmake" -DKOLU_AARCH64_SYSROOT="$sysroot" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
    -DKOLU_WARNINGS_AS_ERRORS=ON -DKOLU_CORE_ONLY=ON -DKOLU_CORE_CONFORMANCE_TESTS=ON -DKOLU_CORE_VIEWS_TESTS=ON
cmake --build "$build_dir" -j "$jobs"

# ctest runs every test program through qemu-aarch64 -L "$sysroot" (the toolchain file's emulator): the programs'
# loader, C library and the shared libraries they link are taken from the folder. The views' tests are left to the run
# below.
echo "== The core's tests on aarch64, under qemu-aarch64"
started=$SECONDS
status=0
(cd "$build_dir" && ctest --output-on-failure -j "$jobs" -LE views "$@") 2>&1 | tee "$top/core-tests.log" || status=$?
core_seconds=$((SECONDS - started))

# The vertical scale's tests, from the views' test program, run as one process through the same emulator. No display:
# they lay out, drag and draw into images only. A walk over levels that never ends (as a conversion to an integer
# that saturates on ARM once made it) fails on the time limit instead of holding the script.
echo "== The vertical scale's tests on aarch64, under qemu-aarch64 without a display"
views_status=0
env -u DISPLAY timeout 600 qemu-aarch64 -L "$sysroot" "$build_dir/tests/views/kolu_views_tests" \
    --gtest_filter='VerticalScale.*' 2>&1 | tee "$top/vertical-scale-tests.log" || views_status=$?
if [ "$views_status" -eq 124 ]; then
    echo "The vertical scale's tests did not finish within 600 s" | tee -a "$top/vertical-scale-tests.log"
fi

echo "== Summary (aarch64, under qemu-aarch64)"
skipped=$(grep -a -c -E '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$top/core-tests.log" || true)
echo "core: $(grep -a 'tests passed' "$top/core-tests.log" || echo 'no result') (${skipped} skipped), in ${core_seconds} s"
echo "VerticalScale.*: $(grep -a -E '^\[  (PASSED|FAILED)  \] [0-9]+ test' "$top/vertical-scale-tests.log" ||
    echo 'no result') (exit status ${views_status})"
grep -a -E '^\[ +(OK|FAILED) +\] VerticalScale\.OddReferencesAndSizesFinishAtOnce' "$top/vertical-scale-tests.log" || true
if [ "$views_status" -ne 0 ]; then
    status=$views_status
fi
exit "$status"
