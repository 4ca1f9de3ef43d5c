#!/usr/bin/env bash
# Rolls the printer out to this machine as an administrator would: runs the Ansible playbook
# (packaging/ansible/site.yml) with the Debian package and a preset naming a print-server double
# on loopback, checks what it did (the play reported "changed", a lintora queue that is the
# default printer, the preferences files), runs it again and checks that nothing changed, then
# with settings the organisation manages instead of the preset (refused while they hold a secret
# the administrator did not allow; allowed, the managed file laid down, the installer run without
# --config, the managed values installed), then with --check --diff and secrets in the managed
# settings (no secret anywhere in what the play prints), then once more without the
# print server, which must fail and say why, then rolls it back (bexomer_state=absent: the
# printer taken off, the package purged, the managed file removed), twice. Puts the machine back
# afterwards, whatever happened: the queue removed, the previous default printer restored, the
# package purged, the preset, /var/lib/bexomer and the preferences files it made removed, and
# the double and the scheduler stopped when it started them.
# Changes the machine while it runs: run it as root, alone, on a machine where the package is
# not installed for real. Reuses build/package/bexomer_*.deb when it is there.
set -euo pipefail
cd "$(dirname "$0")/.."

[ "$(id -u)" -eq 0 ] || { echo "deployment-test: run as root" >&2; exit 2; }
if dpkg-query -W -f='${Status}' bexomer 2>/dev/null | grep -q 'install ok installed'; then
  echo "deployment-test: bexomer is installed on this machine; not touching it" >&2
  exit 2
fi

failures=0
fail() { echo "deployment-test: FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "deployment-test: ok: $*"; }

preset_dest=/etc/bexomer/preset.plist
managed_dest="/Library/Managed Preferences/com.selbo.Bexomer.plist"
state_dir=/var/lib/bexomer
backend=/usr/lib/cups/backend/lintora
spool=/var/spool/lintora
root_home=$(getent passwd 0 | cut -d: -f6)
prefs_files=("${root_home}/Library/Preferences/com.selbo.Bexomer.plist"
             /Library/Preferences/com.selbo.Bexomer.plist)
printer_description="Bexomer Deployment Test"
managed_description="Bexomer Managed Deployment Test"

# --- what is needed: the package and the double --------------------------------------------------
deb=$(ls build/package/bexomer_*.deb 2>/dev/null | head -n 1 || true)
if [ -z "${deb}" ]; then
  echo "deployment-test: building the package"
  cmake --preset package -DBEXOMER_WERROR=ON >/dev/null
  nice cmake --build --preset package -j "$(nproc)"
  cpack --preset package >/dev/null
  deb=$(ls build/package/bexomer_*.deb)
fi
deb=$(realpath "${deb}")
echo "deployment-test: package ${deb}"
double=build/default/tools/print_server_double/print-server-double
if [ ! -x "${double}" ]; then
  cmake --preset default >/dev/null
  nice cmake --build --preset default --target print-server-double
fi

work=$(mktemp -d /tmp/bexomer-deployment-test.XXXXXX)

lintora_queues() {
  { lpstat -v 2>/dev/null || true; } | sed -n 's/^device for \([^ ]*\): lintora:.*$/\1/p' | sort
}
# lpstat -r exits 0 whether or not the scheduler runs; only what it prints tells.
cups_answers() { lpstat -r 2>/dev/null | grep -q 'scheduler is running'; }
default_destination() {
  { lpstat -d 2>/dev/null || true; } | sed -n 's/^system default destination: //p'
}

started_cupsd=
double_pid=
recorded=
cleanup() {
  set +e
  if [ -n "${recorded}" ]; then
    # Queues of our backend that were not there before; the previous default first, so that
    # removing ours leaves it (removing the default queue leaves none, as before).
    if [ -n "${default_before}" ]; then lpadmin -d "${default_before}" >/dev/null 2>&1; fi
    for queue in $(comm -13 <(printf '%s\n' "${queues_before}") <(lintora_queues)); do
      lpadmin -x "${queue}"
    done
    if dpkg-query -W -f='${Status}' bexomer 2>/dev/null | grep -q 'installed'; then
      apt-get purge -y -qq bexomer >/dev/null 2>&1 || dpkg --purge bexomer >/dev/null 2>&1
    fi
    rm -f "${preset_dest}"
    [ -e "${work}/preset.saved" ] && cp -p "${work}/preset.saved" "${preset_dest}"
    rm -f "${managed_dest}"
    [ -e "${work}/managed.saved" ] && cp -p "${work}/managed.saved" "${managed_dest}"
    [ -n "${had_preset_dir}" ] || rmdir "${preset_dest%/*}" 2>/dev/null
    [ -n "${had_deb_cache}" ] || rm -rf /var/cache/bexomer
    rm -rf "${state_dir}"
    [ -e "${work}/state.saved" ] && cp -a "${work}/state.saved" "${state_dir}"
    [ -n "${had_backend}" ] || rm -f "${backend}"
    [ -n "${had_spool}" ] || rm -rf "${spool}"
    for i in "${!prefs_files[@]}"; do
      rm -f "${prefs_files[$i]}"
      [ -e "${work}/prefs-$i.saved" ] && cp -p "${work}/prefs-$i.saved" "${prefs_files[$i]}"
    done
    for dir in "${made_dirs[@]}"; do rmdir "${dir}" 2>/dev/null; done
  fi
  [ -n "${double_pid}" ] && kill "${double_pid}" 2>/dev/null && wait "${double_pid}" 2>/dev/null
  if [ -n "${started_cupsd}" ]; then kill "${started_cupsd}" 2>/dev/null && wait "${started_cupsd}" 2>/dev/null; fi
  rm -rf "${work}"
}
trap cleanup EXIT

# --- what was there before, to put back ---------------------------------------------------------
if ! cups_answers; then
  /usr/sbin/cupsd -f >/dev/null 2>&1 &
  started_cupsd=$!
  for _ in $(seq 150); do cups_answers && break; sleep 0.2; done
  cups_answers || { echo "deployment-test: cannot start the CUPS scheduler" >&2; exit 1; }
  echo "deployment-test: started the CUPS scheduler"
fi
queues_before=$(lintora_queues)
default_before=$(default_destination)
echo "deployment-test: default destination before: ${default_before:-none}"
had_backend=; [ -e "${backend}" ] && had_backend=1
had_spool=; [ -e "${spool}" ] && had_spool=1
had_preset_dir=; [ -d "${preset_dest%/*}" ] && had_preset_dir=1
had_deb_cache=; [ -d /var/cache/bexomer ] && had_deb_cache=1
[ -e "${preset_dest}" ] && cp -p "${preset_dest}" "${work}/preset.saved"
[ -e "${managed_dest}" ] && cp -p "${managed_dest}" "${work}/managed.saved"
[ -e "${state_dir}" ] && cp -a "${state_dir}" "${work}/state.saved"
for i in "${!prefs_files[@]}"; do
  [ -e "${prefs_files[$i]}" ] && cp -p "${prefs_files[$i]}" "${work}/prefs-$i.saved"
done
# Folders the run may create for the preferences, removed afterwards when left empty.
made_dirs=()
for dir in "${root_home}/Library/Preferences" "${root_home}/Library" /Library/Preferences \
           "${managed_dest%/*}" /Library; do
  [ -d "${dir}" ] || made_dirs+=("${dir}")
done
recorded=1

# --- the double, on a free loopback port ---------------------------------------------------------
"${double}" --port 0 >"${work}/double.out" 2>&1 &
double_pid=$!
port=
for _ in $(seq 50); do
  port=$(sed -n 's|^print-server-double listening on http://127\.0\.0\.1:\([0-9]*\).*$|\1|p' "${work}/double.out")
  [ -n "${port}" ] && break
  sleep 0.1
done
[ -n "${port}" ] || { cat "${work}/double.out" >&2; echo "deployment-test: the double did not start" >&2; exit 1; }
echo "deployment-test: print-server double on 127.0.0.1:${port}"

preset="${work}/preset.plist"
cat >"${preset}" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>PrinterDescription</key>
	<string>${printer_description}</string>
	<key>ServerName</key>
	<string>127.0.0.1</string>
	<key>UseHttps</key>
	<string>0</string>
	<key>ServerPort</key>
	<string>${port}</string>
	<key>UID</key>
	<string>10001</string>
</dict>
</plist>
PLIST

# --- the playbook, twice ---------------------------------------------------------------------------
play() {  # the log file, then more ansible-playbook options
  local log=$1
  shift
  # The user's copy of the preferences goes to the user who asked for the run: here root, even
  # when this script itself was started through sudo.
  env -u SUDO_UID -u SUDO_GID -u SUDO_USER -u PKEXEC_UID ANSIBLE_NOCOLOR=1 \
    ansible-playbook -i localhost, -c local packaging/ansible/site.yml \
    -e ansible_python_interpreter=/usr/bin/python3 \
    -e "bexomer_deb=${deb}" -e "bexomer_preset_src=${preset}" -e "bexomer_preset_dest=${preset_dest}" \
    "$@" >"${log}" 2>&1
}
recap() { sed -n 's/^localhost *: \(.*\)$/\1/p' "$1" | tr -s ' '; }
# What a task reported: "changed", "ok", "skipping" or "fatal".
task_result() {  # the log file, the task's name
  awk -v task="TASK [bexomer : $2]" 'index($0, task) == 1 { on = 1; next }
       on && /^(changed|ok|fatal|skipping):/ { sub(/:.*/, ""); print; exit }' "$1"
}
installer_result() { task_result "$1" "Run the unattended installer"; }

if play "${work}/first.log"; then
  pass "first run succeeded: $(recap "${work}/first.log")"
else
  cat "${work}/first.log" >&2
  fail "first run failed"
fi
if [ "$(installer_result "${work}/first.log")" = changed ]; then
  pass "the installer reported changed"
else
  fail "the installer's task reported '$(installer_result "${work}/first.log")', expected changed"
fi

new_queues=$(comm -13 <(printf '%s\n' "${queues_before}") <(lintora_queues))
if [ "$(printf '%s\n' "${new_queues}" | sed '/^$/d' | wc -l)" -eq 1 ]; then
  queue=${new_queues}
  pass "queue ${queue}: $(lpstat -v "${queue}")"
  if [ "$(default_destination)" = "${queue}" ]; then
    pass "${queue} is the default destination"
  else
    fail "the default destination is '$(default_destination)', expected ${queue}"
  fi
  details=$(lpstat -l -p "${queue}" 2>&1 || true)
  if [[ ${details} == *"Description: ${printer_description}"* ]]; then
    pass "its description is the preset's PrinterDescription"
  else
    fail "description of ${queue}: ${details}"
  fi
else
  fail "expected one new queue of the lintora backend, found: ${new_queues:-none}"
fi
for file in "${prefs_files[@]}"; do
  if [ -f "${file}" ] && grep -q "<string>127.0.0.1</string>" "${file}" &&
     grep -q "<string>${port}</string>" "${file}"; then
    pass "${file} names the double"
  else
    fail "${file} is missing or does not name 127.0.0.1:${port}"
  fi
done
if [ "$(stat -c '%U:%G %a' "${preset_dest}" 2>/dev/null)" = "root:root 600" ]; then
  pass "${preset_dest} is root's, mode 0600"
else
  fail "${preset_dest}: $(stat -c '%U:%G %a' "${preset_dest}" 2>&1)"
fi

if [ "$(task_result "${work}/first.log" "Run the printer check")" = ok ] &&
   [ "$(task_result "${work}/first.log" "Fail a host that cannot print")" = skipping ]; then
  pass "the printer check after the install passed"
else
  sed -n '/Run the printer check/,/^PLAY RECAP/p' "${work}/first.log" >&2
  fail "the printer check after the install did not pass"
fi
# The check alone, each host's report kept on the controlling machine.
mkdir -p "${work}/reports"
if play "${work}/check.log" -e bexomer_state=check -e "bexomer_check_report_dir=${work}/reports" &&
   jq -e '.ok == true and (.steps | length) == 7' "${work}/reports/localhost.json" >/dev/null; then
  pass "bexomer_state=check passed and kept the report"
else
  cat "${work}/check.log" "${work}/reports/localhost.json" >&2 || true
  fail "the check alone: $(recap "${work}/check.log")"
fi

if play "${work}/second.log"; then
  pass "second run succeeded: $(recap "${work}/second.log")"
else
  cat "${work}/second.log" >&2
  fail "second run failed"
fi
if recap "${work}/second.log" | grep -q 'changed=0 .*failed=0 '; then
  pass "second run changed nothing"
else
  sed -n '/^TASK/,$p' "${work}/second.log" >&2
  fail "second run: $(recap "${work}/second.log")"
fi

# Root's own run in a user's environment (su -m, doas keepenv: HOME is the user's, no SUDO_UID),
# while another user has left a folder at the name the written file once had in /tmp. The run is
# root's: it writes root's copy again and leaves nothing of root's in that user's home, and
# nothing in /tmp blocks it.
user_home="${work}/home of nobody"
mkdir -p "${user_home}"
chown nobody: "${user_home}"
chmod 0755 "${work}"
old_staged=/tmp/com.selbo.Bexomer.plist
old_staged_aside=
if [ -e "${old_staged}" ] || [ -L "${old_staged}" ]; then
  old_staged_aside="${work}/old-staged.aside"
  mv "${old_staged}" "${old_staged_aside}"
fi
mkdir "${old_staged}"
chown nobody: "${old_staged}"
rm -f "${prefs_files[0]}"
if env -u SUDO_UID -u SUDO_GID -u SUDO_USER -u PKEXEC_UID HOME="${user_home}" USER=nobody \
     LOGNAME=nobody /usr/bin/bexomer-installer --unattended --config "${preset_dest}" \
     >"${work}/as-su.out" 2>&1; then
  pass "root's run with another user's HOME succeeded past another user's folder in /tmp"
else
  cat "${work}/as-su.out" >&2
  fail "root's run with another user's HOME failed"
fi
if [ -f "${prefs_files[0]}" ] && [ "$(stat -c %U "${prefs_files[0]}")" = root ]; then
  pass "it wrote root's own copy, ${prefs_files[0]}"
else
  fail "root's copy ${prefs_files[0]} was not written"
fi
roots_in_home=$(find "${user_home}" -mindepth 1 -user root 2>/dev/null)
if [ -z "$(find "${user_home}" -mindepth 1 2>/dev/null)" ]; then
  pass "nothing was written into the user's home"
else
  fail "written into the user's home: $(find "${user_home}" -mindepth 1 -printf '%p %u\n') ${roots_in_home}"
fi
rm -rf "${old_staged}" "${user_home}"
[ -z "${old_staged_aside}" ] || mv "${old_staged_aside}" "${old_staged}"

# Settings the organisation manages instead of the preset: the role lays down the managed file
# (root's, 0644) and runs the installer without --config; the managed values are what is
# installed. The print user ID is a secret every user could read there: the role refuses it
# until the administrator says so.
managed_settings=$(jq -cn --arg port "${port}" --arg description "${managed_description}" \
  '{bexomer_managed_settings: {ServerName: "127.0.0.1", ServerPort: $port, UseHttps: "0",
                                UID: "10001", PrinterDescription: $description}}')
managed_before=$(sha256sum "${managed_dest}" 2>/dev/null || true)
if play "${work}/refused.log" -e bexomer_preset_src= -e "${managed_settings}"; then
  fail "managed settings holding UID were not refused"
elif [ "$(task_result "${work}/refused.log" "Refuse secrets in the managed settings")" = fatal ] &&
     grep -q 'bexomer_managed_settings holds UID, which every user' "${work}/refused.log" &&
     [ "$(sha256sum "${managed_dest}" 2>/dev/null || true)" = "${managed_before}" ]; then
  pass "managed settings holding UID are refused without bexomer_managed_settings_allow_secrets"
else
  sed -n '/^TASK/,$p' "${work}/refused.log" >&2
  fail "the run with UID in the managed settings failed otherwise"
fi
managed_settings=$(jq -c '. + {bexomer_managed_settings_allow_secrets: true}' <<<"${managed_settings}")
if play "${work}/managed.log" -v -e bexomer_preset_src= -e "${managed_settings}"; then
  pass "the run with managed settings and no preset succeeded: $(recap "${work}/managed.log")"
else
  cat "${work}/managed.log" >&2
  fail "the run with managed settings failed"
fi
# -v shows each task's result, the command it ran among it.
if grep -q '"cmd": \["/usr/bin/bexomer-installer", "--unattended"\]' "${work}/managed.log"; then
  pass "the installer ran without --config"
else
  fail "the installer's command: $(grep -o '"cmd": \[[^]]*\]' "${work}/managed.log" | head -n 1)"
fi
if [ "$(installer_result "${work}/managed.log")" = changed ]; then
  pass "the installer reported changed"
else
  fail "the installer's task reported '$(installer_result "${work}/managed.log")', expected changed"
fi
if [ "$(stat -c '%U:%G %a' "${managed_dest}" 2>/dev/null)" = "root:root 644" ] &&
   python3 -c 'import plistlib, sys; d = plistlib.load(open(sys.argv[1], "rb")); sys.exit(d.get("PrinterDescription") != sys.argv[2])' \
     "${managed_dest}" "${managed_description}"; then
  pass "${managed_dest} is root's, mode 0644, and holds the managed settings"
else
  fail "${managed_dest}: $(stat -c '%U:%G %a' "${managed_dest}" 2>&1)"
fi
# The printer name is the managed one: its queue is made beside the preset's and is the default.
managed_queue=${managed_description// /_}
if [[ $(lpstat -v "${managed_queue}" 2>&1 || true) == *": lintora:"* ]] &&
   [[ $(lpstat -l -p "${managed_queue}" 2>&1 || true) == *"Description: ${managed_description}"* ]]; then
  pass "queue ${managed_queue} prints through lintora, described by the managed PrinterDescription"
else
  fail "queue ${managed_queue}: $(lpstat -l -p "${managed_queue}" 2>&1 | head -n 3 || true)"
fi
if [ "$(default_destination)" = "${managed_queue}" ]; then
  pass "${managed_queue} is the default destination"
else
  fail "the default destination is '$(default_destination)', expected ${managed_queue}"
fi
for file in "${prefs_files[@]}"; do
  if [ -f "${file}" ] && grep -q "<string>${managed_description}</string>" "${file}"; then
    pass "${file} holds the managed PrinterDescription"
  else
    fail "${file} does not hold the managed PrinterDescription"
  fi
done

# Secrets the administrator allowed in the managed settings never show: a run with --check --diff
# and -v that would change the managed file prints neither value, nor changes the file.
secret_password="deploy-secret-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
secret_uid="7$(od -An -N4 -tu4 /dev/urandom | tr -d ' \n')"
secret_settings=$(jq -c --arg password "${secret_password}" --arg uid "${secret_uid}" \
  '.bexomer_managed_settings += {Password: $password, UID: $uid}' <<<"${managed_settings}")
managed_before=$(sha256sum "${managed_dest}" 2>/dev/null || true)
if play "${work}/diff.log" --check --diff -v -e bexomer_preset_src= -e bexomer_check=false \
     -e "${secret_settings}"; then
  pass "the run with --check --diff and secrets in the managed settings succeeded: $(recap "${work}/diff.log")"
else
  sed -n '/^TASK/,$p' "${work}/diff.log" >&2
  fail "the run with --check --diff and secrets in the managed settings failed"
fi
# "changed": a diff would have been shown, had the task not hidden it.
if [ "$(task_result "${work}/diff.log" "Write the managed settings")" = changed ] &&
   ! grep -qF -e "${secret_password}" -e "${secret_uid}" "${work}/diff.log" &&
   [ "$(sha256sum "${managed_dest}" 2>/dev/null || true)" = "${managed_before}" ]; then
  pass "no secret of the managed settings is in what the play printed"
else
  grep -nF -e "${secret_password}" -e "${secret_uid}" "${work}/diff.log" >&2 || true
  fail "the managed settings' secrets in the output, or the task did not report changed: $(task_result "${work}/diff.log" "Write the managed settings")"
fi

# With the print server gone the installer stops at its check (69) and the play fails, saying so.
kill "${double_pid}" 2>/dev/null || true
wait "${double_pid}" 2>/dev/null || true
double_pid=
if play "${work}/third.log"; then
  fail "the run without a print server succeeded"
elif grep -q 'exited 69 (the print-server check failed)' "${work}/third.log"; then
  pass "without a print server the play fails: $(grep -o 'exited 69 ([^)]*)' "${work}/third.log" | head -n 1)"
else
  sed -n '/^TASK/,$p' "${work}/third.log" >&2
  fail "the run without a print server failed otherwise"
fi
# With the print server gone the check alone fails the host at its print-server step.
if play "${work}/check-gone.log" -e bexomer_state=check; then
  fail "the check without a print server succeeded"
elif grep -q '\[print-server\]' "${work}/check-gone.log"; then
  pass "without a print server the check fails at its print-server step"
else
  cat "${work}/check-gone.log" >&2
  fail "the check without a print server failed otherwise"
fi

# --- and back: bexomer_state=absent, twice --------------------------------------------------------
# Given the managed settings, the roll-back also removes the file the role laid down.
if play "${work}/absent.log" -e bexomer_state=absent -e "${managed_settings}"; then
  pass "the roll-back succeeded: $(recap "${work}/absent.log")"
else
  cat "${work}/absent.log" >&2
  fail "the roll-back failed"
fi
if [ "$(task_result "${work}/absent.log" "Run the installer's uninstall")" = changed ]; then
  pass "the uninstall reported changed"
else
  fail "the uninstall's task reported '$(task_result "${work}/absent.log" "Run the installer's uninstall")', expected changed"
fi
if [ "$(lintora_queues)" = "${queues_before}" ]; then
  pass "no queue of ours is left but those there before"
else
  fail "queues of the lintora backend left: $(lintora_queues | tr '\n' ' ')"
fi
if [ "$(default_destination)" = "${default_before}" ]; then
  pass "the default destination is the one before: ${default_before:-none}"
else
  fail "the default destination is '$(default_destination)', expected '${default_before}'"
fi
left=()
[ -n "${had_backend}" ] || [ ! -e "${backend}" ] || left+=("${backend}")
[ -e "${work}/state.saved" ] || [ ! -e "${state_dir}" ] || left+=("${state_dir}")
[ -n "${had_spool}" ] || [ ! -e "${spool}" ] || left+=("${spool}")
[ -e "${work}/prefs-1.saved" ] || [ ! -e "${prefs_files[1]}" ] || left+=("${prefs_files[1]}")
[ -e "${work}/prefs-0.saved" ] || [ ! -e "${prefs_files[0]}" ] || left+=("${prefs_files[0]}")
[ -e "${work}/preset.saved" ] || [ ! -e "${preset_dest}" ] || left+=("${preset_dest}")
[ -e "${work}/managed.saved" ] || [ ! -e "${managed_dest}" ] || left+=("${managed_dest}")
if dpkg-query -W -f='${Status}' bexomer 2>/dev/null | grep -q 'installed'; then left+=("the package"); fi
if [ ${#left[@]} -eq 0 ]; then
  pass "the package, the driver, its records, the preferences, the preset and the managed file are gone"
else
  fail "left after the roll-back: ${left[*]}"
fi
if play "${work}/absent-again.log" -e bexomer_state=absent &&
   recap "${work}/absent-again.log" | grep -q 'changed=0 .*failed=0 '; then
  pass "the roll-back again changed nothing: $(recap "${work}/absent-again.log")"
else
  sed -n '/^TASK/,$p' "${work}/absent-again.log" >&2
  fail "the roll-back again: $(recap "${work}/absent-again.log")"
fi

if [ "${failures}" -gt 0 ]; then
  echo "deployment-test: ${failures} check(s) failed" >&2
  exit 1
fi
echo "deployment-test: all checks passed"
