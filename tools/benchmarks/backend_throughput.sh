#!/usr/bin/env bash
# Jobs per second through a CUPS scheduler of the benchmark's own, for our lintora backend against
# a backend that only reads the job: the same printer description (lintora.ppd), the same
# filters, one queue each. Each round stops the queue, sends it the jobs (a one-page PDF each),
# starts it and times until the last job has ended; the backends take turns, in an order that
# changes from round to round, so that a load that comes and goes falls on all of them alike.
# The ratio is the median of each round's ratio to the reading backend.
# Usage: sudo tools/benchmarks/backend_throughput.sh [build dir] [jobs] [rounds] [name=backend ...]
#        (more backends to take turns with, such as an older one; each is run as CUPS runs ours)
# Needs root (CUPS runs backends as its user, lp, only when started as root) and CUPS installed.
set -euo pipefail
export LC_ALL=C
build="${1:-build/default}"
jobs="${2:-60}"
rounds="${3:-5}"
shift $(($# < 3 ? $# : 3))

[ "$(id -u)" -eq 0 ] || { echo "backend-throughput: run as root" >&2; exit 1; }
ours="${build}/backend/lintora"
ppd="$(dirname "$0")/../../resources/lintora.ppd"
for f in "${ours}" "${ppd}" /usr/sbin/cupsd; do
  [ -e "$f" ] || { echo "backend-throughput: ${f} is missing" >&2; exit 1; }
done

root=$(mktemp -d /tmp/bexomer-backend-throughput.XXXXXX)
chmod 0755 "${root}"
pid=
cleanup() {
  if [ -n "${pid}" ]; then kill "${pid}" 2>/dev/null && wait "${pid}" 2>/dev/null; fi
  rm -rf "${root}"
}
trap cleanup EXIT

# The scheduler's folders, and the system's filters beside a backend folder of our own.
for sub in etc serverbin serverbin/backend spool spool/tmp cache state log lintora-spool \
           lintora-state; do
  mkdir -p "${root}/${sub}"
  chmod 0755 "${root}/${sub}"
done
for entry in /usr/lib/cups/*; do
  [ "${entry##*/}" = backend ] || ln -s "${entry}" "${root}/serverbin/"
done
chown lp:lp "${root}/lintora-spool"
chmod 0700 "${root}/lintora-spool"

names=(reading lintora)
install -m 0755 "${ours}" "${root}/serverbin/backend/lintora"
cat >"${root}/serverbin/backend/reading" <<'EOF'
#!/bin/sh
# Reads the job and keeps nothing.
if [ $# -eq 0 ]; then echo 'direct reading:/ "Reading" "Reading"'; exit 0; fi
if [ $# -eq 6 ]; then cat -- "$6" >/dev/null; else cat >/dev/null; fi
EOF
chmod 0755 "${root}/serverbin/backend/reading"
for extra in "$@"; do
  names+=("${extra%%=*}")
  install -m 0755 "${extra#*=}" "${root}/serverbin/backend/${extra%%=*}"
done

cat >"${root}/etc/cups-files.conf" <<EOF
ServerRoot ${root}/etc
ServerBin ${root}/serverbin
DataDir /usr/share/cups
RequestRoot ${root}/spool
TempDir ${root}/spool/tmp
CacheDir ${root}/cache
StateDir ${root}/state
ErrorLog ${root}/log/error_log
AccessLog ${root}/log/access_log
PageLog ${root}/log/page_log
Printcap ${root}/printcap
User lp
Group lp
SystemGroup root
FileDevice No
CreateSelfSignedCerts no
SetEnv LINTORA_SPOOL_DIR ${root}/lintora-spool
SetEnv LINTORA_STATE_DIR ${root}/lintora-state
EOF
# No floor and no largest job: the figure is the backend's work, not the disk's room.
printf 'SpoolMaxJobMB=0\nSpoolMinFreeMB=0\n' >"${root}/lintora-state/spool-limits"
chmod 0644 "${root}/lintora-state/spool-limits"
cat >"${root}/etc/cupsd.conf" <<EOF
LogLevel warn
Listen ${root}/cups.sock
Browsing No
BrowseLocalProtocols none
WebInterface No
DefaultAuthType None
MaxJobs 0
PreserveJobHistory No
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
cp /usr/sbin/cupsd "${root}/cupsd"
"${root}/cupsd" -f -c "${root}/etc/cupsd.conf" -s "${root}/etc/cups-files.conf" \
  </dev/null >"${root}/log/cupsd.out" 2>&1 &
pid=$!
export CUPS_SERVER="${root}/cups.sock"
for _ in $(seq 300); do
  lpstat -r 2>/dev/null | grep -q 'scheduler is running' && break
  sleep 0.1
done
lpstat -r 2>/dev/null | grep -q 'scheduler is running' ||
  { cat "${root}/log/cupsd.out" >&2; echo "backend-throughput: cupsd does not answer" >&2; exit 1; }

for name in "${names[@]}"; do
  lpadmin -p "bench_${name}" -E -v "${name}:/" -P "${ppd}" -o printer-error-policy=abort-job \
    2>/dev/null
done

# A one-page PDF, with its cross-reference table.
document="${root}/page.pdf"
content='BT /F1 24 Tf 72 720 Td (Bexomer benchmark page) Tj ET'
objects=("<< /Type /Catalog /Pages 2 0 R >>"
         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>"
         "<< /Length ${#content} >>"$'\n'"stream"$'\n'"${content}"$'\n'"endstream"
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
pdf=$'%PDF-1.4\n'
xref=$'xref\n0 6\n0000000000 65535 f \n'
for i in "${!objects[@]}"; do
  xref+=$(printf '%010d 00000 n ' "${#pdf}")$'\n'
  pdf+="$((i + 1)) 0 obj"$'\n'"${objects[$i]}"$'\n'"endobj"$'\n'
done
printf '%s%strailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' "${pdf}" "${xref}" \
  "${#pdf}" >"${document}"
chmod 0644 "${document}"

# Jobs per second of one queue: the jobs sent while it is stopped, timed from its start to the
# last job's end.
rate() {
  local queue="bench_$1" start end
  cupsdisable "${queue}"
  for _ in $(seq "${jobs}"); do lp -d "${queue}" "${document}" >/dev/null; done
  start=$(date +%s.%N)
  cupsenable "${queue}"
  while lpstat -o "${queue}" 2>/dev/null | grep -q .; do sleep 0.02; done
  end=$(date +%s.%N)
  awk -v n="${jobs}" -v s="${start}" -v e="${end}" 'BEGIN { printf "%.2f", n / (e - s) }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

count=${#names[@]}
declare -A rates ratios
for round in $(seq "${rounds}"); do
  declare -A this=()
  line="round ${round}:"
  for i in $(seq 0 $((count - 1))); do
    name=${names[$(((i + round) % count))]}
    this[${name}]=$(rate "${name}")
    rates[${name}]+="${this[${name}]} "
  done
  for name in "${names[@]}"; do
    line+=" ${name} ${this[${name}]} jobs/s"
    ratios[${name}]+="$(awk -v a="${this[${name}]}" -v b="${this[reading]}" 'BEGIN { printf "%.3f", a / b }') "
  done
  echo "${line}"
done

kept=$(grep -l -x 'printer=bench_lintora' "${root}"/lintora-spool/job-*.info | wc -l)
expected=$((jobs * rounds))
[ "${kept}" -eq "${expected}" ] ||
  { echo "backend-throughput: lintora kept ${kept} jobs of ${expected}" >&2; exit 1; }
for name in "${names[@]}"; do
  printf '%-8s median %s jobs/s, %s of the reading backend (rounds: %s)\n' "${name}" \
    "$(tr ' ' '\n' <<<"${rates[${name}]}" | sed '/^$/d' | median)" \
    "$(tr ' ' '\n' <<<"${ratios[${name}]}" | sed '/^$/d' | median)" \
    "${rates[${name}]% }"
done
