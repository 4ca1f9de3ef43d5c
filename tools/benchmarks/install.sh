#!/usr/bin/env bash
# An install over an existing queue against the bare lpadmin pair that makes the same queue the
# default, against a CUPS scheduler of the benchmark's own (configured as the integration tests'
# private one: its folders, its socket, its backend folder, never the machine's printers).
#
# "install" is what the program runs as root for an unattended install: InstallPkg.sh with its
# contract arguments (the preferences file written fresh before each run, untimed), then
# setDefalutPrinter.sh, each as "/bin/bash <script> ..." in the fixed environment the script
# host gives them. "bare" is `lpadmin -p <queue> -v lintora:/ -P lintora.ppd && lpadmin -d
# <queue>` for the same queue. The two take turns, the order changing each cycle, so that load
# that comes and goes falls on both alike; the ratio is the median of each cycle's ratio.
#
# Usage (as root): tools/benchmarks/install.sh [cycles] [name=resources-folder ...]
#   The resources folder defaults to this checkout's resources/; name more (an older checkout's)
#   to take turns with them too. Prints each one's median wall time and its ratio to bare.
set -euo pipefail
cycles="${1:-30}"
shift $(($# < 1 ? $# : 1))
here=$(cd "$(dirname "$0")/../.." && pwd)

[ "$(id -u)" -eq 0 ] || { echo "install benchmark: run as root (the scripts need it)" >&2; exit 2; }
for tool in /usr/sbin/cupsd /usr/sbin/lpadmin /usr/bin/lpstat; do
  [ -x "$tool" ] || { echo "install benchmark: $tool is missing (CUPS)" >&2; exit 2; }
done

names=(bare)
sources=("")
if [ $# -eq 0 ]; then set -- "install=${here}/resources"; fi
for extra in "$@"; do
  names+=("${extra%%=*}")
  sources+=("${extra#*=}")
done
count=${#names[@]}

folder=$(mktemp -d /tmp/bexomer-install-bench.XXXXXX)
chmod 0755 "$folder"
cupsd_pid=
finish() {
  if [ -n "$cupsd_pid" ]; then
    kill "$cupsd_pid" 2>/dev/null || true
    wait "$cupsd_pid" 2>/dev/null || true
  fi
  rm -rf "$folder"
}
trap finish EXIT

# --- the private scheduler ---------------------------------------------------------------------
cups="$folder/cups"
for sub in "" etc serverbin serverbin/backend spool spool/tmp cache state log; do
  mkdir -p "$cups/$sub"
  chmod 0755 "$cups/$sub"
done
for entry in /usr/lib/cups/*; do
  [ "${entry##*/}" = backend ] || ln -s "$entry" "$cups/serverbin/${entry##*/}"
done
cat >"$cups/etc/cups-files.conf" <<EOF
ServerRoot $cups/etc
ServerBin $cups/serverbin
DataDir /usr/share/cups
RequestRoot $cups/spool
TempDir $cups/spool/tmp
CacheDir $cups/cache
StateDir $cups/state
ErrorLog $cups/log/error_log
AccessLog $cups/log/access_log
PageLog $cups/log/page_log
Printcap $cups/printcap
User lp
Group lp
SystemGroup root
FileDevice No
CreateSelfSignedCerts no
EOF
cat >"$cups/etc/cupsd.conf" <<EOF
LogLevel warn
DirtyCleanInterval 0
ErrorPolicy stop-printer
Listen $cups/cups.sock
Browsing No
BrowseLocalProtocols none
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
# A copy of the scheduler: a security profile for /usr/sbin/cupsd does not apply to it.
cp /usr/sbin/cupsd "$cups/cupsd"
"$cups/cupsd" -f -c "$cups/etc/cupsd.conf" -s "$cups/etc/cups-files.conf" \
  </dev/null >"$cups/log/cupsd.out" 2>&1 &
cupsd_pid=$!
export CUPS_SERVER="$cups/cups.sock" CUPS_SERVERROOT="$cups/etc"
for _ in $(seq 300); do
  [ "$(lpstat -r 2>/dev/null)" = "scheduler is running" ] && break
  sleep 0.1
done
[ "$(lpstat -r 2>/dev/null)" = "scheduler is running" ] ||
  { echo "install benchmark: the private cupsd does not answer" >&2; cat "$cups/log/cupsd.out" >&2; exit 1; }

# --- what each run needs ----------------------------------------------------------------------
root="$folder/root"
home="$folder/home"
mkdir -p "$root" "$home/Library/Preferences"
user_prefs="$home/Library/Preferences/com.selbo.Bexomer.plist"
queue=Bench_PDF
# Each resources folder copied beside the others, as a bundle holds them.
for i in $(seq 1 $((count - 1))); do
  mkdir -p "$folder/res$i"
  for f in InstallPkg.sh setDefalutPrinter.sh bexomer-common.sh bexomer-common-macos.sh lintora lintora.ppd; do
    if [ -e "${sources[$i]}/$f" ]; then cp "${sources[$i]}/$f" "$folder/res$i/$f"; fi
  done
done
ppd="$folder/res1/lintora.ppd"

# The program's fixed environment for a root run, and the test overrides the integration tests
# hand the script host.
script_env=(env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$home" LOGNAME=root USER=root
  CUPS_SERVER="$CUPS_SERVER" CUPS_SERVERROOT="$CUPS_SERVERROOT"
  CUPS_SERVERBIN="$cups/serverbin" BEXOMER_ROOT="$root")

write_preferences() {
  local save="$folder/save"
  rm -rf "$save"
  mkdir -m 0700 "$save"
  cat >"$save/com.selbo.Bexomer.plist" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>PrinterDescription</key>
	<string>Bench PDF</string>
	<key>UID</key>
	<string>123456</string>
</dict>
</plist>
EOF
}

# Runs one of them once; prints its wall time in seconds.
run_one() {
  local i=$1 start end
  if [ "$i" -eq 0 ]; then
    start=$EPOCHREALTIME
    lpadmin -p "$queue" -v lintora:/ -P "$ppd" >/dev/null 2>&1 && lpadmin -d "$queue" >/dev/null 2>&1 ||
      { echo "install benchmark: the bare pair failed" >&2; exit 1; }
    end=$EPOCHREALTIME
  else
    write_preferences
    local res="$folder/res$i"
    start=$EPOCHREALTIME
    "${script_env[@]}" /bin/bash "$res/InstallPkg.sh" "$res" "Bench PDF" lintora:/ UID "$user_prefs" / \
      -allowUntrusted "$folder/save/com.selbo.Bexomer.plist" >/dev/null 2>"$folder/said" &&
      "${script_env[@]}" /bin/bash "$res/setDefalutPrinter.sh" -allowUntrusted >/dev/null 2>>"$folder/said" ||
      { echo "install benchmark: ${names[$i]} failed:" >&2; cat "$folder/said" >&2; exit 1; }
    end=$EPOCHREALTIME
  fi
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The existing queue, made by one install; every one runs once before the measured cycles.
for i in $(seq 1 $((count - 1))) 0; do run_one "$i" >/dev/null; done
[ "$(lpstat -d)" = "system default destination: $queue" ] ||
  { echo "install benchmark: $queue is not the default" >&2; exit 1; }

samples="$folder/samples"
mkdir -p "$samples"
for cycle in $(seq "$cycles"); do
  for k in $(seq 0 $((count - 1))); do
    i=$(((k + cycle) % count))
    run_one "$i" >"$samples/$i.$cycle"
  done
done

echo "${cycles} cycles, an install over the existing queue $queue; median wall time, and the median"
echo "of each cycle's ratio to bare:"
for i in "${!names[@]}"; do
  m=$(cat "$samples/$i".* | median)
  r=$(for c in $(seq "$cycles"); do
        awk -v a="$(cat "$samples/$i.$c")" -v b="$(cat "$samples/0.$c")" 'BEGIN { printf "%.4f\n", a / b }'
      done | median)
  awk -v n="${names[$i]}" -v m="$m" -v r="$r" 'BEGIN { printf "%-10s %9.1f ms  %6.2fx\n", n, m * 1000, r }'
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
