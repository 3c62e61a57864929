#!/usr/bin/env bash
# LV2's validator on built bundles: fails on any error but one the validator of Debian's LV2 1.18
# cannot help reporting. lv2:enumeration on an lv2:Parameter is what gives hosts a menu for an
# enumerated parameter, yet that validator only accepts the property on ports, so those lines are
# allowed. The validator takes no paths with spaces: each bundle is validated from a copy.
#     validate_bundles.sh <bundle.lv2>...
set -euo pipefail
for tool in lv2_validate sord_validate; do
    command -v "$tool" > /dev/null || { echo "$tool is missing: scripts/setup.sh installs it"; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
for bundle in "$@"; do
    name="$(basename "$bundle" .lv2 | tr -c 'A-Za-z0-9_\n' '_')"
    copy="$work/$name.lv2"
    cp -r "$bundle" "$copy"
    lv2_validate "$copy"/*.ttl > "$work/$name.txt" 2>&1 || true
    # Each error is its line and the indented lines after it; "Found N errors" closes the report.
    report="$(awk '
        /^error: / { if (e != "") print e; e = $0; next }
        /^[^ ]/    { if (e != "") print e; e = ""; next }
        e != ""    { gsub(/^ +/, ""); e = e " | " $0 }
        END        { if (e != "") print e }' "$work/$name.txt")"
    total="$(grep -c '^error: ' "$work/$name.txt" || true)"
    allowed_pattern='^error: Subject not in domain <http://lv2plug.in/ns/lv2core#Port> \| [^|]* \| http://lv2plug.in/ns/lv2core#portProperty \| http://lv2plug.in/ns/lv2core#enumeration$'
    other="$(printf '%s\n' "$report" | grep '^error: ' | grep -v -E "$allowed_pattern" || true)"
    if ! grep -q '^Found [0-9]* errors' "$work/$name.txt"; then
        echo "$bundle: the validator did not finish:"
        cat "$work/$name.txt"
        failed=1
        continue
    fi
    echo "$bundle: $total errors, $((total - $(printf '%s' "$other" | grep -c '^error: ' || true))) of them lv2:enumeration on a parameter"
    if [ -n "$other" ]; then
        printf '%s\n' "$other"
        failed=1
    fi
done
exit "$failed"
