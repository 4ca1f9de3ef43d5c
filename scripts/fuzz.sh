#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset: clang with ASan and UBSan) and runs each one on
# its seed corpus in fuzz/corpus/<target>, for a time or for a number of runs. Inputs that reach
# new code are kept in build/fuzz/corpus/<target>, so a later run goes on from there. An input
# that crashes, leaks, trips UBSan or breaks a property is saved in build/fuzz/findings/<target>/
# and fails the script; the target's whole output is in build/fuzz/logs/<target>.log.
# Usage: scripts/fuzz.sh [-t SECONDS | -r RUNS] [TARGET...]
#   default: 30 seconds for each target; targets: string_table property_list json_readers
#   do_shell_script input_filter shell_quoting sign_in_address
set -euo pipefail
cd "$(dirname "$0")/.."

all=(string_table property_list json_readers do_shell_script input_filter shell_quoting
     sign_in_address)
limit=(-max_total_time=30)
while getopts "t:r:h" option; do
  case "${option}" in
    t) limit=(-max_total_time="${OPTARG}") ;;
    r) limit=(-runs="${OPTARG}") ;;
    *) sed -n '2,9p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

cmake --preset fuzz -DBEXOMER_WERROR=ON >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

status=0
for target in "${targets[@]}"; do
  work="build/fuzz/corpus/${target}"
  findings="build/fuzz/findings/${target}"
  log="build/fuzz/logs/${target}.log"
  mkdir -p "${work}" "${findings}" "$(dirname "${log}")"
  echo "=== fuzz ${target} (${limit[*]})"
  if "build/fuzz/fuzz/fuzz_${target}" "${limit[@]}" -print_final_stats=1 \
       -artifact_prefix="${findings}/" "${work}" "fuzz/corpus/${target}" >"${log}" 2>&1; then
    grep -E '^(Done |stat::(average_exec_per_sec|new_units_added|peak_rss_mb))' "${log}" || true
  else
    status=1
    echo "fuzz ${target}: FAILED; the input is in ${findings}/, the output in ${log}:"
    tail -n 40 "${log}"
  fi
done
exit ${status}
