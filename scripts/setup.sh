#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the programs need.
# Idempotent: asks apt only for what is missing, and refreshes the package lists only then.
set -euo pipefail

packages=(
    # toolchain
    build-essential cmake ninja-build ccache pkg-config git clang-format
    # the second compiler the core and its tests are built with
    clang
    # the framework and what its modules link on Linux
    juce-modules-source juce-tools
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxcomposite-dev libxcursor-dev
    libxext-dev libxinerama-dev libxrandr-dev libxrender-dev libgl-dev mesa-common-dev libglu1-mesa-dev
    # audio codecs and image formats (the Debian framework bundles none)
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    # core dependencies
    libboost-dev libwebrtc-audio-processing-dev
    # the kolu command line: arguments and sub-commands, JSON Lines; GNU parallel for its batch test
    libcli11-dev nlohmann-json3-dev parallel
    # fonts embedded into the views
    fonts-open-sans
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev libebur128-dev
    xvfb xauth espeak-ng sox drascula-music
    # the drag-out window test moves the real pointer (XTest); the host runs click through the plug-in windows
    libxtst-dev xdotool
    # the peers the normaliser and kolu benchmarks compare with
    ffmpeg bs1770gain
    # profiling the benchmarks (perf record / perf report)
    linux-perf
    # plug-in hosts for the plug-in tests (lilv, jalv on JACK's dummy backend) and the peer
    # LV2 plug-ins the plug-in benchmarks run beside ours
    liblilv-dev lv2-dev lilv-utils jalv jackd2 x42-plugins lsp-plugins-lv2
    # the LV2 validator (lv2_validate runs sord_validate) for the bundles' Turtle
    sordi
    # the installed layout's test: the desktop entry's and the AppStream file's validators, the manual page's reader,
    # and xprop for the window's icon
    desktop-file-utils appstream man-db x11-utils
    # filter design scripts (scripts/design_leqm.py)
    python3-numpy python3-scipy
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
