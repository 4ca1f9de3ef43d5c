#!/usr/bin/env bash
# Start-up of the two programs against wxWidgets alone showing the same layout (xrc-frame; as
# xrc-ticked with the one check box ticked that the form ticks too) and an empty wx frame: exec -> window mapped (wall time, and the CPU time the process used on
# the way), and peak memory (maximum resident set from /usr/bin/time). Every program ends
# through the start-up probe as soon as its window is mapped. The programs take turns, in an
# order that changes from cycle to cycle, so that a load that comes and goes on the machine
# falls on all of them alike; ratios are the medians of each cycle's ratio to xrc-frame.
# Usage: xvfb-run -a -s "-screen 0 1280x1024x24" tools/benchmarks/startup.sh [build dir] [cycles]
#        [name=command ...]   (more programs to take turns with, such as an older build)
set -euo pipefail
build="${1:-build/default}"
cycles="${2:-30}"
shift $(( $# < 2 ? $# : 2 ))

installer="${build}/bexomer-installer.app/Contents/MacOS/bexomer-installer"
settings="${build}/bexomer-settings.app/Contents/MacOS/bexomer-settings"
frame="${build}/tools/benchmarks/xrc-frame"
layout="${build}/bexomer-installer.app/Contents/Resources/xrc/setup.xrc"
for f in "${installer}" "${settings}" "${frame}" "${layout}"; do
  [ -e "$f" ] || { echo "startup: ${f} is missing; build the default preset first" >&2; exit 1; }
done
[ -n "${DISPLAY:-}" ] || { echo "startup: needs a display (xvfb-run -a)" >&2; exit 1; }
export BEXOMER_STARTUP_PROBE=1

names=(xrc-frame xrc-ticked installer settings bare-frame)
commands=("${frame} ${layout}" "${frame} ${layout} btnChkHttps" "${installer}" "${settings}"
          "${frame} --bare")
for extra in "$@"; do
  names+=("${extra%%=*}")
  commands+=("${extra#*=}")
done
count=${#names[@]}

# The probe's own line once for each: every one reached its window (and warms the caches).
for i in "${!names[@]}"; do
  printf '%-10s ' "${names[$i]}"
  ${commands[$i]} 2>&1 >/dev/null | grep '^startup probe:' || { echo "no window"; exit 1; }
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
samples="$(mktemp -d)"
trap 'rm -rf "${samples}"' EXIT

for cycle in $(seq "${cycles}"); do
  args=()
  for k in $(seq 0 $((count - 1))); do
    i=$(( (k + cycle) % count ))
    args+=(-n "${names[$i]}" "${commands[$i]}")
  done
  hyperfine -N --style none --runs 1 --export-json "${samples}/run.json" "${args[@]}" >/dev/null
  jq -r '.results[] | "\(.command) \(.times[0]) \(.user + .system)"' "${samples}/run.json" |
    while read -r name wall cpu; do
      echo "${wall}" >"${samples}/${name}.wall.${cycle}"
      echo "${cpu}" >"${samples}/${name}.cpu.${cycle}"
    done
  for i in "${!names[@]}"; do
    /usr/bin/time -f '%M' -o "${samples}/${names[$i]}.rss.${cycle}" ${commands[$i]} >/dev/null 2>&1
  done
done

# The median of a figure over the cycles, and the median of its per-cycle ratio to a base.
summary() {
  local name="$1" kind="$2" base="$3"
  local m r
  m="$(cat "${samples}/${name}.${kind}".* | median)"
  r="$(for c in $(seq "${cycles}"); do
         awk -v a="$(cat "${samples}/${name}.${kind}.${c}")" -v b="$(cat "${samples}/${base}.${kind}.${c}")" \
           'BEGIN { printf "%.4f\n", a / b }'
       done | median)"
  echo "${m} ${r}"
}

for base in xrc-frame xrc-ticked; do
  echo
  echo "${cycles} cycles; median, and median ratio to ${base}:"
  printf '%-10s %24s %24s %22s\n' program "exec->mapped wall" "CPU user+sys" "peak RSS"
  for n in "${names[@]}"; do
    read -r wm wr <<<"$(summary "$n" wall "${base}")"
    read -r cm cr <<<"$(summary "$n" cpu "${base}")"
    read -r rm rr <<<"$(summary "$n" rss "${base}")"
    awk -v n="$n" -v wm="$wm" -v wr="$wr" -v cm="$cm" -v cr="$cr" -v rm="$rm" -v rr="$rr" 'BEGIN {
      printf "%-10s %10.1f ms (%5.2fx) %10.1f ms (%5.2fx) %9d kB (%5.2fx)\n", n, wm * 1000, wr, cm * 1000, cr, rm, rr }'
  done
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
