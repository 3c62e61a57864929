#!/usr/bin/env bash
# Installs the built tree into a scratch folder and checks it as hosts, desktops and packagers see it: every file in
# its place and nothing else, the LV2 bundles found by lilv and clean under LV2's validator, the VST3 bundles
# loaded by the framework's VST3 hosting, kolu's version and manual page, the desktop entry and AppStream file
# valid, the icons at their sizes, and no binary tied to the build folder.
#     installed_layout.sh <build folder> <version> <VST3 loader> <validate_bundles.sh> <analyser URI> <limiter URI>
set -euo pipefail
build="$1" version="$2" vst3_loader="$3" validate_bundles="$4" analyser_uri="$5" limiter_uri="$6"
cmake="${CMAKE:-cmake}"

for tool in lv2ls lv2_validate desktop-file-validate appstreamcli man readelf objcopy strings; do
    command -v "$tool" > /dev/null || { echo "$tool is missing: scripts/setup.sh installs it"; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# The same tree whichever way the prefix is given: straight, and under DESTDIR as packagers stage it.
prefix="$work/usr"
"$cmake" --install "$build" --prefix "$prefix" > "$work/install.txt" || { cat "$work/install.txt"; exit 1; }
DESTDIR="$work/destdir" "$cmake" --install "$build" --prefix /opt/kolu > /dev/null
diff <(cd "$prefix" && find . | sort) <(cd "$work/destdir/opt/kolu" && find . | sort) \
    || fail "DESTDIR with the prefix /opt/kolu installs another tree than the prefix alone"

# Every file the install puts down, and nothing else: no test, benchmark or build-time generator.
expected="./bin/kolu
./bin/kolu-normaliser
./lib/lv2/kolu-limiter.lv2/dsp.ttl
./lib/lv2/kolu-limiter.lv2/kolu-limiter.so
./lib/lv2/kolu-limiter.lv2/manifest.ttl
./lib/lv2/kolu-limiter.lv2/ui.ttl
./lib/lv2/kolu-loudness-suite.lv2/dsp.ttl
./lib/lv2/kolu-loudness-suite.lv2/kolu-loudness-suite.so
./lib/lv2/kolu-loudness-suite.lv2/manifest.ttl
./lib/lv2/kolu-loudness-suite.lv2/ui.ttl
./lib/vst3/kolu-limiter.vst3/Contents/x86_64-linux/kolu-limiter.so
./lib/vst3/kolu-loudness-suite.vst3/Contents/x86_64-linux/kolu-loudness-suite.so
./share/applications/audio.dravin.KoluLoudnessNormaliser.desktop
./share/doc/kolu/LICENSE
./share/doc/kolu/README.md
./share/icons/hicolor/256x256/apps/kolu-normaliser.png
./share/icons/hicolor/48x48/apps/kolu-normaliser.png
./share/icons/hicolor/scalable/apps/kolu-normaliser.svg
./share/man/man1/kolu.1
./share/metainfo/audio.dravin.KoluLoudnessNormaliser.metainfo.xml"
if [ "$(uname -m)" != x86_64 ]; then
    expected="${expected//x86_64-linux/$(uname -m)-linux}"
fi
installed="$(cd "$prefix" && find . -type f -o -type l | LC_ALL=C sort)"
diff <(printf '%s\n' "$expected" | LC_ALL=C sort) <(printf '%s\n' "$installed") \
    || fail "the installed files differ from the expected layout (< expected, > installed)"
if grep -q ' ' <<< "$installed"; then
    fail "an installed path has a space"
fi

# lilv finds both bundles on LV2_PATH, as hosts do in <prefix>/lib/lv2.
found="$(LV2_PATH="$prefix/lib/lv2" lv2ls)"
for uri in "$analyser_uri" "$limiter_uri"; do
    grep -qxF "$uri" <<< "$found" || fail "lv2ls with LV2_PATH=$prefix/lib/lv2 does not list $uri (it lists: $found)"
done

# LV2's validator reads every file of the installed bundles where they lie (a path with a space made it skip them
# all), and reports no error but the documented lv2:enumeration ones.
for bundle in "$prefix"/lib/lv2/*.lv2; do
    lv2_validate "$bundle"/*.ttl > "$work/validate.txt" 2>&1 || true
    # (It skips one file of LV2's own core bundle everywhere.)
    if grep -F "Skipping file $prefix" "$work/validate.txt"; then
        fail "lv2_validate skips files of $bundle"
    fi
done
bash "$validate_bundles" "$prefix"/lib/lv2/*.lv2 || fail "lv2_validate reports errors in the installed bundles"

# The framework's VST3 hosting loads both bundles from <prefix>/lib/vst3, under the names and class IDs hosts have
# always seen: a host's saved session finds its plug-in by that ID (the values are those of the builds before the
# bundles were renamed).
"$vst3_loader" "$prefix/lib/vst3/kolu-loudness-suite.vst3" "Kolu Loudness Suite" dfafd151 || fail "VST3 analyser"
"$vst3_loader" "$prefix/lib/vst3/kolu-limiter.vst3" "Kolu Limiter" e4b1dd4e || fail "VST3 limiter"

# The programs, and kolu's version and manual page.
[ -x "$prefix/bin/kolu-normaliser" ] || fail "bin/kolu-normaliser is not an executable"
kolu_version="$("$prefix/bin/kolu" --version)" || fail "kolu --version fails"
[ "$kolu_version" = "kolu $version" ] || fail "kolu --version prints '$kolu_version', not 'kolu $version'"
page="$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/kolu.1" 2> "$work/man-warnings.txt")" \
    || fail "man cannot render kolu.1"
grep -q "kolu $version" <<< "$page" || fail "kolu's manual page does not carry the version $version"
grep -q '^SYNOPSIS' <<< "$page" || fail "kolu's manual page has no SYNOPSIS"
if [ -s "$work/man-warnings.txt" ]; then
    fail "man warns about kolu.1:"
    cat "$work/man-warnings.txt"
fi

# The desktop entry and the AppStream file, as software centres read them.
desktop-file-validate "$prefix/share/applications/audio.dravin.KoluLoudnessNormaliser.desktop" \
    || fail "desktop-file-validate"
metainfo="$prefix/share/metainfo/audio.dravin.KoluLoudnessNormaliser.metainfo.xml"
appstreamcli validate --no-net "$metainfo" > "$work/appstream.txt" 2>&1 || { cat "$work/appstream.txt"; fail "appstreamcli validate"; }
if grep -E '^(E|W):' "$work/appstream.txt"; then
    fail "appstreamcli reports warnings or errors"
fi
grep -q "<release version=\"$version\"" "$metainfo" || fail "the AppStream file's newest release is not $version"

# The icons at the sizes their folders name: width and height from the PNG header.
for size in 48 256; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/kolu-normaliser.png"
    dimensions="$(od -An -tu1 -j16 -N8 "$png" | awk '{ printf "%dx%d", ($1*16777216)+($2*65536)+($3*256)+$4, ($5*16777216)+($6*65536)+($7*256)+$8 }')"
    [ "$dimensions" = "${size}x${size}" ] || fail "$png is $dimensions"
done

# No binary looks for libraries in a build folder or names it in what it loads. Debug information does name the
# build folder, by design (debuggers find the sources by it, packagers move it into a debug package), so the
# strings are read from a copy without it.
build_real="$(cd "$build" && pwd -P)"
while IFS= read -r -d '' file; do
    [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    if readelf -d "$file" | grep -E '\((RPATH|RUNPATH)\)'; then
        fail "$file has a library search path"
    fi
    objcopy --strip-debug "$file" "$work/stripped"
    if strings "$work/stripped" | grep -F -e "$build" -e "$build_real"; then
        fail "$file names the build folder"
    fi
done < <(find "$prefix" -type f -print0)

exit "$failed"
