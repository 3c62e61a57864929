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
    -DKOLU_WARNINGS_AS_ERRORS=ON -DKOLU_CORE_ONLY=ON -DKOLU_CORE_CONFORMANCE_TESTS=ON
cmake --build "$build_dir" -j "$jobs"

# ctest runs every test program through qemu-aarch64 -L "$sysroot" (the toolchain file's emulator): the programs'
# loader, C library and the shared libraries they link are taken from the folder.
echo "== The core's tests on aarch64, under qemu-aarch64"
started=$SECONDS
status=0
(cd "$build_dir" && ctest --output-on-failure -j "$jobs" "$@") || status=$?
echo "== aarch64 tests took $((SECONDS - started)) s under emulation"
exit "$status"
