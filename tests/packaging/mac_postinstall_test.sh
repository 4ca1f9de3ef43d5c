#!/bin/bash
# The Mac package's postinstall against a fake root: with and without managed settings, with a
# preset, with no user logged in, and a failing install that still leaves the package installed.
# Usage: mac_postinstall_test.sh POSTINSTALL   (the configured script)
set -u
postinstall=$1
failures=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The paths the configured script uses, each below its target volume ("$target").
# shellcheck disable=SC2016
program_path=$(sed -n 's/^program="\$target\(.*\)"$/\1/p' "$postinstall")
# shellcheck disable=SC2016
preset_path=$(sed -n 's/^preset="\$target\(.*\)"$/\1/p' "$postinstall")
if [ -z "$program_path" ] || [ -z "$preset_path" ]; then
    echo "cannot read the paths from $postinstall"
    exit 1
fi

# A fake root with the installer program standing in: it records its arguments and environment
# and ends with $FAKE_STATUS (read from a file, as the postinstall clears the environment).
make_root() {
    root=$scratch/$1
    mkdir -p "$root$(dirname "$program_path")" "$root/Library/Managed Preferences" \
             "$root$(dirname "$preset_path")"
    cat >"$root$program_path" <<STAND_IN
#!/bin/bash
printf '%s\n' "\$@" >"$root/arguments"
env >"$root/environment"
exit \$(cat "$root/status" 2>/dev/null || echo 0)
STAND_IN
    chmod +x "$root$program_path"
}

check() {
    local what=$1 expected_status=$2 expected_arguments=$3 status=0
    bash "$postinstall" /tmp/Bexomer.pkg /Applications "$root" 2>"$root/said" || status=$?
    local arguments=""
    [ -f "$root/arguments" ] && arguments=$(tr '\n' ' ' <"$root/arguments")
    if [ "$status" != "$expected_status" ] || [ "$arguments" != "$expected_arguments" ]; then
        echo "FAIL $what: status $status, arguments '$arguments'"
        echo "     expected $expected_status, '$expected_arguments'; said: $(cat "$root/said")"
        failures=$((failures + 1))
    else
        echo "ok   $what"
    fi
}

make_root nothing
check "neither managed settings nor a preset: nothing runs, the package succeeds" 0 ""

make_root managed
touch "$root/Library/Managed Preferences/com.selbo.Bexomer.plist"
check "managed settings: the unattended install without a preset" 0 "--unattended "

make_root preset
touch "$root$preset_path"
check "a preset: the unattended install with it" 0 "--unattended --config $root$preset_path "

make_root both
touch "$root/Library/Managed Preferences/com.selbo.Bexomer.plist" "$root$preset_path"
check "managed settings and a preset: the preset is passed" 0 \
      "--unattended --config $root$preset_path "

# Enrolment: no user logged in, the installer's own environment says nothing of one. The program
# runs as it is, with a fixed environment of its own whatever the caller's held.
make_root nobody
touch "$root/Library/Managed Preferences/com.selbo.Bexomer.plist"
status=0
env -i PATH=/usr/bin:/bin DYLD_INSERT_LIBRARIES=/tmp/evil.dylib \
    bash "$postinstall" pkg /Applications "$root" 2>/dev/null || status=$?
if [ $status -ne 0 ] || [ ! -f "$root/environment" ] ||
   grep -q -e '^DYLD_' -e '^USER=' -e '^SUDO_' "$root/environment" ||
   ! grep -qx 'HOME=/var/root' "$root/environment"; then
    echo "FAIL no user logged in: status $status, environment: $(tr '\n' ' ' <"$root/environment" 2>/dev/null)"
    failures=$((failures + 1))
else
    echo "ok   no user logged in: the machine's part runs with root's fixed environment"
fi

make_root failing
touch "$root/Library/Managed Preferences/com.selbo.Bexomer.plist"
echo 69 >"$root/status"
check "the print server does not answer: said, and the package still succeeds" 0 "--unattended "
grep -q "status 69" "$root/said" || { echo "FAIL the failure is not said"; failures=$((failures + 1)); }

make_root broken
rm "$root$program_path"
check "the program missing from the package: the package fails" 1 ""

[ $failures -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
