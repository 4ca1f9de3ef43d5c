#!/bin/bash
# Fails when a binary in one of the given bundles still refers to a library under /opt/homebrew
# or /usr/local (otool -L): such a bundle starts only on a Mac with the same Homebrew libraries,
# elsewhere it stops with "Library not loaded". Fails too when a binary needs a newer macOS
# (its LC_BUILD_VERSION minos) than the bundle's LSMinimumSystemVersion promises.
# macOS only (otool, plutil); build-pkg.sh runs it.
# Usage: scripts/check-mac-bundle.sh BUNDLE.app...
set -euo pipefail

# Whether version $1 is newer than $2 (dotted numbers).
newer() {
    awk -v a="$1" -v b="$2" 'BEGIN {
        n = split(a, x, "."); m = split(b, y, "."); if (m > n) n = m
        for (i = 1; i <= n; i++) { if (x[i] + 0 > y[i] + 0) exit 0; if (x[i] + 0 < y[i] + 0) exit 1 }
        exit 1 }'
}

status=0
for bundle in "$@"; do
    minimum=$(plutil -extract LSMinimumSystemVersion raw "$bundle/Contents/Info.plist")
    while IFS= read -r -d '' item; do
        file -b "$item" | grep -q 'Mach-O' || continue
        if otool -L "$item" | tail -n +2 | grep -E '^[[:space:]]*(/opt/homebrew|/usr/local)/'; then
            echo "check-mac-bundle: $item refers to the libraries above, outside the bundle" >&2
            status=1
        fi
        needs=$(otool -l "$item" | awk '$1 == "minos" { print $2; exit }')
        if [ -n "$needs" ] && newer "$needs" "$minimum"; then
            echo "check-mac-bundle: $item needs macOS $needs; LSMinimumSystemVersion is $minimum" >&2
            status=1
        fi
    done < <(find "$bundle" -type f -print0)
done
exit $status
