#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, checks that the sources a Mac compiles use nothing only
# Linux has (scripts/check-portability.py), compiles them syntax only with clang 16 and libc++
# and no GTK, GLib, ATK, GDK, X11 or WebKitGTK header in reach (scripts/check-mac-compile.py),
# checks that src/ keeps its layers
# (scripts/check-layers.py) and starts programs only through its one door
# (scripts/check-process-starts.py), builds everything and runs every test: the default
# build, then the build with clang 16 and libc++ (the C++ library of Apple's compilers; no wx
# binding, no Linux-only tests), then the suite again under AddressSanitizer/UBSan and
# ThreadSanitizer, then each fuzz target for 30 seconds (scripts/fuzz.sh), then the Debian
# package: built, checked, installed on this machine, checked again and purged
# (scripts/package-test.sh), then rolled out to this machine by the Ansible playbook against a
# print-server double and taken off again (scripts/deployment-test.sh). Before the package, as
# root, the build's root entries run in a local user's hostile surroundings
# (scripts/root-entries-test.sh; the package test runs them again on the installed programs).
# These last three change the machine: each runs alone, never beside ctest.
# Usage: scripts/test.sh [preset...]
#        (default: default libcxx asan tsan fuzz root package deployment)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(default libcxx asan tsan fuzz root package deployment)

status=0
echo "=== portability: the sources a Mac compiles"
if ! python3 scripts/check-portability.py; then status=1; fi
echo "=== mac compile: the GUI, test, tool and Mac-only sources, clang 16 and libc++, no GTK/X11"
# Syntax only: wx here is built for libstdc++ and GTK, so nothing links; what a Mac's compiler
# would reject for a Linux-only header fails here (scripts/check-mac-compile.py).
if ! { cmake --preset mac-syntax >/dev/null && python3 scripts/check-mac-compile.py; }; then
  status=1
fi
echo "=== layers: every include of src/ points down"
if ! python3 scripts/check-layers.py; then status=1; fi
echo "=== workflows: their shell steps pass shellcheck"
if ! python3 scripts/check-workflow-shell.py; then status=1; fi
echo "=== process starts: only the door of src/platform/child_process.* starts programs"
if ! python3 scripts/check-process-starts.py; then status=1; fi

# The GUI tests need a display: use the one we have, or a virtual one the size of the smallest
# work area the windows are made for.
run_with_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then "$@"; else xvfb-run -a -s "-screen 0 1280x720x24" "$@"; fi
}

for preset in "${presets[@]}"; do
  if [ "${preset}" = fuzz ]; then
    if ! bash scripts/fuzz.sh; then status=1; fi
    continue
  fi
  if [ "${preset}" = root ]; then
    echo "=== root: the build's root entries in hostile surroundings"
    if [ "$(id -u)" -ne 0 ]; then
      echo "root: skipped (not root)"
    else
      b=build/default
      if ! bash scripts/root-entries-test.sh "${b}/bexomer-installer.app/Contents/MacOS/bexomer-installer" \
           "${b}/bexomer-settings.app/Contents/MacOS/bexomer-settings" \
           "${b}/tools/print_server_double/print-server-double"; then status=1; fi
    fi
    continue
  fi
  if [ "${preset}" = package ]; then
    echo "=== package: build, check, install, purge"
    if ! bash scripts/package-test.sh; then status=1; fi
    continue
  fi
  if [ "${preset}" = deployment ]; then
    echo "=== deployment: the Ansible playbook installs the package and the printer, twice"
    if ! bash scripts/deployment-test.sh; then status=1; fi
    continue
  fi
  echo "=== ${preset}: configure and build"
  cmake --preset "${preset}" -DBEXOMER_WERROR=ON >/dev/null
  cmake --build --preset "${preset}" -j "$(nproc)"
  echo "=== ${preset}: tests"
  if ! run_with_display ctest --preset "${preset}" -j "$(nproc)"; then status=1; fi
  if [ "${preset}" = default ]; then
    # Each benchmark and probe once, briefly, so that none of them rots; the figures come from
    # the longer runs docs/performance.md gives.
    echo "=== ${preset}: benchmarks, once each"
    bench=build/default/tools/benchmarks
    log="$(mktemp)"
    # A benchmark that skips with an error still exits 0; its report says so. The client's log
    # lines go to the file, shown only when something failed.
    if ! "${bench}/bexomer_benchmarks" --benchmark_min_time=0.01 2>"${log}" | tee -a "${log}" ||
       grep -q 'ERROR OCCURRED' "${log}" ||
       ! run_with_display "${bench}/wait-stall" --delay-ms 200 ||
       ! run_with_display tools/benchmarks/startup.sh build/default 1 ||
       { [ "$(id -u)" -eq 0 ] && ! tools/benchmarks/backend_throughput.sh build/default 3 1; }; then
      grep -v 'theResult: OK' "${log}" | tail -20
      echo "benchmarks: a run failed"
      status=1
    fi
    rm -f "${log}"
  fi
done
exit ${status}
