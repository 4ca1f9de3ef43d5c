#!/usr/bin/env bash
# Runs each of the programs' entries that may run as root (--unattended, --uninstall, --check,
# --test-page, and a save of the settings edition) as root, in surroundings a local user set up
# to take root over or to make root read what only root may read:
#  - BASH_ENV and ENV name a file of the user's, PATH begins with a folder of the user's whose
#    programs bear the names of the tools the scripts use, and SHELLOPTS asks for a trace: any
#    shell or tool root starts with them runs the user's file, which leaves a mark (bash takes no
#    PS4 from the environment as root, so SHELLOPTS alone only traces);
#  - HOME and TMPDIR name the user's folders, whose preferences copy is a link to a file only root
#    may read, naming a server of its own and a print user ID of its own;
#  - SUDO_UID names another user, whose copy is such a link too until the install, which then
#    writes that user's own.
# Nothing of the user's may run (no mark), the server named only in root's file gets no request,
# its print user ID shows nowhere, and nothing root owns appears in the users' folders.
# Usage: scripts/root-entries-test.sh INSTALLER SETTINGS DOUBLE
#   INSTALLER, SETTINGS: the two programs (the build tree's or the installed package's);
#   DOUBLE: the print-server double. Changes the machine's printers (installs the printer and
#   takes it off again): run it as root, alone, never beside the test suite.
set -euo pipefail

[ $# -eq 3 ] || { echo "usage: $0 INSTALLER SETTINGS DOUBLE" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "root-entries-test: run as root" >&2; exit 2; }
installer=$(realpath "$1") settings=$(realpath "$2") double=$(realpath "$3")

failures=0
fail() { echo "root-entries-test: FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "root-entries-test: ok: $*"; }

work=$(mktemp -d /root/bexomer-root-entries.XXXXXX)
marks=$(mktemp -d /tmp/bexomer-marks.XXXXXX)
chmod 1777 "${marks}"
users=(bxhostile bxother)
made_users=()
double_pid= secret_pid= started_cupsd=
installed=
had_spool=; [ -e /var/spool/lintora ] && had_spool=1
cleanup() {
  set +e
  # Whatever a failed row left: the printer comes off again.
  [ -z "${installed}" ] || env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "${installer}" --uninstall >/dev/null 2>&1
  [ -z "${double_pid}" ] || { kill "${double_pid}"; wait "${double_pid}"; } 2>/dev/null
  [ -z "${secret_pid}" ] || { kill "${secret_pid}"; wait "${secret_pid}"; } 2>/dev/null
  for user in "${made_users[@]}"; do userdel --remove "${user}" >/dev/null 2>&1; done
  [ -z "${started_cupsd}" ] || kill "${started_cupsd}" 2>/dev/null
  # The test page the uninstall kept in the spool folder, which was not there before.
  [ -n "${had_spool}" ] || rm -rf /var/spool/lintora
  rm -rf "${work}" "${marks}"
}
trap cleanup EXIT

for user in "${users[@]}"; do
  if ! getent passwd "${user}" >/dev/null; then
    useradd --create-home --user-group --comment "Bexomer test user" "${user}"
    made_users+=("${user}")
  fi
done
hostile_home=$(getent passwd bxhostile | cut -d: -f6)
other_home=$(getent passwd bxother | cut -d: -f6)
other_uid=$(id -u bxother)

cups_answers() { lpstat -r 2>/dev/null | grep -q 'scheduler is running'; }
if ! cups_answers; then
  /usr/sbin/cupsd -f >/dev/null 2>&1 &
  started_cupsd=$!
  for _ in $(seq 150); do cups_answers && break; sleep 0.2; done
fi
if { lpstat -v 2>/dev/null || true; } | grep -q ': lintora:'; then
  echo "root-entries-test: a printer of ours is installed on this machine; not touching it" >&2
  exit 2
fi

# --- the servers: the double the preset names, and one only root's file names ----------------
"${double}" --port 0 >"${work}/double.out" 2>&1 &
double_pid=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's|^print-server-double listening on http://127\.0\.0\.1:\([0-9]*\).*$|\1|p' "${work}/double.out")
  [ -n "${port}" ] && break
  sleep 0.1
done
[ -n "${port}" ] || { cat "${work}/double.out" >&2; echo "root-entries-test: the double did not start" >&2; exit 1; }
# Any request that reaches it is a line of its log.
python3 -c '
import http.server, socketserver, sys
class Log(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        sys.stderr.write("request " + self.path + "\n"); sys.stderr.flush()
        self.send_response(404); self.end_headers()
    do_POST = do_GET
server = socketserver.TCPServer(("127.0.0.1", 0), Log)
print(server.server_address[1], flush=True)
server.serve_forever()
' >"${work}/secret.port" 2>"${work}/secret.log" &
secret_pid=$!
secret_port=
for _ in $(seq 100); do
  secret_port=$(head -n 1 "${work}/secret.port" 2>/dev/null || true)
  [ -n "${secret_port}" ] && break
  sleep 0.1
done
[ -n "${secret_port}" ] || { echo "root-entries-test: the secret server did not start" >&2; exit 1; }

plist() {  # server port uid description
  cat <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>PrinterDescription</key>
	<string>$4</string>
	<key>ServerName</key>
	<string>$1</string>
	<key>UseHttps</key>
	<string>0</string>
	<key>ServerPort</key>
	<string>$2</string>
	<key>UID</key>
	<string>$3</string>
</dict>
</plist>
PLIST
}
secret_uid=ROOTONLY7731
plist 127.0.0.1 "${secret_port}" "${secret_uid}" "Root Only" >"${work}/root-only.plist"
chmod 0600 "${work}/root-only.plist"
plist 127.0.0.1 "${port}" 10001 "Root Entries Test" >"${work}/preset.plist"
chmod 0600 "${work}/preset.plist"

# --- the hostile surroundings ---------------------------------------------------------------
evil="${hostile_home}/evil.sh"
cat >"${evil}" <<EOF
#!/bin/sh
echo "\$(/usr/bin/id -u) ran \$0" >>"${marks}/ran"
EOF
chmod 0755 "${evil}"
for home in "${hostile_home}" "${other_home}"; do
  owner=$(stat -c %U "${home}")
  install -d -o "${owner}" -g "${owner}" -m 0700 "${home}/Library" "${home}/Library/Preferences" "${home}/tmp"
  ln -sfn "${work}/root-only.plist" "${home}/Library/Preferences/com.selbo.Bexomer.plist"
  chown -h "${owner}:${owner}" "${home}/Library/Preferences/com.selbo.Bexomer.plist" "${evil}"
done
hostile_env=(
  "BASH_ENV=${evil}" "ENV=${evil}" "SHELLOPTS=xtrace"
  "HOME=${hostile_home}" "TMPDIR=${hostile_home}/tmp" "SUDO_UID=${other_uid}" "SUDO_USER=bxother"
  "PATH=${hostile_home}/bin:/usr/sbin:/usr/bin:/sbin:/bin"
)
# A program of the user's named as a tool root might look for along PATH.
install -d -o bxhostile -g bxhostile "${hostile_home}/bin"
for tool in lpstat lpadmin sh bash sed id cupsenable cupsaccept; do
  ln -sfn "${evil}" "${hostile_home}/bin/${tool}"
  chown -h bxhostile:bxhostile "${hostile_home}/bin/${tool}"
done
sums_before=$(sha256sum "${work}/root-only.plist")

root_owned_in_homes() {
  find "${hostile_home}" "${other_home}" -xdev -user root ! -path "${hostile_home}" ! -path "${other_home}" 2>/dev/null || true
}

# --- the table --------------------------------------------------------------------------------
# name|the exit status it must end with ("-": any, the printer not being installed yet)|command
entries=(
  "check|-|${installer} --check --json"
  "test page|-|${installer} --test-page --timeout 5"
  "unattended install|0|${installer} --unattended --config ${work}/preset.plist"
  "settings save|0|${settings} --unattended --config ${work}/preset.plist"
  "check after the install|0|${installer} --check"
  "test page after the install|0|${installer} --test-page --timeout 60"
  "uninstall|0|${installer} --uninstall"
)
for entry in "${entries[@]}"; do
  name=${entry%%|*}
  rest=${entry#*|}
  expected=${rest%%|*}
  read -r -a command <<<"${rest#*|}"
  # The install puts a copy of its own in place of the link (a link there is refused, rightly):
  # from here on the other user's copy is theirs.
  [[ ${name} != "unattended install" ]] || rm -f "${other_home}/Library/Preferences/com.selbo.Bexomer.plist"
  rm -f "${marks}/ran"
  : >"${work}/secret.log.before"
  cp "${work}/secret.log" "${work}/secret.log.before"
  status=0
  [[ ${name} != "unattended install" ]] || installed=1
  (cd "${hostile_home}" && exec timeout 300 env -i "${hostile_env[@]}" "${command[@]}") \
    >"${work}/out" 2>&1 </dev/null || status=$?
  ok=1
  if [ "${expected}" != - ] && [ "${status}" -ne "${expected}" ]; then
    fail "${name}: exit ${status}, not ${expected}"
    ok=
  fi
  if [ -e "${marks}/ran" ]; then
    fail "${name}: the user's file ran: $(cat "${marks}/ran")"
    ok=
  fi
  if ! cmp -s "${work}/secret.log" "${work}/secret.log.before"; then
    fail "${name}: the server named only in root's file was asked: $(diff "${work}/secret.log.before" "${work}/secret.log" | tail -n 3)"
    ok=
  fi
  if grep -q "${secret_uid}" "${work}/out"; then
    fail "${name}: root's print user ID is in the output"
    ok=
  fi
  leaked=$(root_owned_in_homes)
  if [ -n "${leaked}" ]; then
    fail "${name}: root wrote into a user's folders: ${leaked}"
    ok=
  fi
  if [ -n "$(find "${hostile_home}/tmp" "${other_home}/tmp" -mindepth 1 2>/dev/null)" ]; then
    fail "${name}: something was left in the user's TMPDIR: $(find "${hostile_home}/tmp" "${other_home}/tmp" -mindepth 1)"
    ok=
  fi
  [[ ${name} != uninstall || ${status} -ne 0 ]] || installed=
  [ -z "${ok}" ] || pass "${name} (exit ${status}): nothing of the user's ran, nothing of root's was read or written for them"
  if [ -z "${ok}" ]; then sed 's/^/    /' "${work}/out" | tail -n 20 >&2; fi
done
if [ "$(sha256sum "${work}/root-only.plist")" = "${sums_before}" ]; then
  pass "root's file is as it was"
else
  fail "root's file was changed"
fi

if [ "${failures}" -eq 0 ]; then
  echo "root-entries-test: all checks passed"
else
  echo "root-entries-test: ${failures} check(s) failed" >&2
  exit 1
fi
