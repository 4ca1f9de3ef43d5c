#!/usr/bin/env bash
# Builds the Debian package (the package preset), checks it with lintian, desktop-file-validate
# and appstreamcli, installs it on this machine, checks what it put where (the programs' short
# names on the PATH too), the polkit action in both languages and the privileged helper's
# refusals (a table of hostile argument sets), then installs a printer with the bundle's script,
# purges the package and checks that nothing of the package or the printer is left. Changes the
# machine while it runs: run it as root, on a machine where the package is not installed for
# real. A system message bus, polkitd and the CUPS scheduler are started when they are not
# running, and stopped again afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."

[ "$(id -u)" -eq 0 ] || { echo "package-test: run as root" >&2; exit 2; }
if dpkg-query -W -f='${Status}' bexomer 2>/dev/null | grep -q 'install ok installed'; then
  echo "package-test: bexomer is installed on this machine; not touching it" >&2
  exit 2
fi

prefix=/usr/lib/bexomer
helper=$prefix/libexec/bexomer-run-script
action=com.selbo.bexomer.run-script
failures=0
fail() { echo "package-test: FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "package-test: ok: $*"; }

# --- build and static checks -----------------------------------------------------------------
cmake --preset package -DBEXOMER_WERROR=ON >/dev/null
cmake --build --preset package -j "$(nproc)"
rm -f build/package/bexomer_*.deb
cpack --preset package >/dev/null
deb=$(ls build/package/bexomer_*.deb)
echo "package-test: built ${deb}"

# lintian: no error and no warning (information tags are listed, not failed on).
lintian_out=$(lintian --fail-on none --tag-display-limit 0 -I "${deb}" 2>/dev/null || true)
printf '%s\n' "${lintian_out}" | sed '/^$/d; s/^/  lintian: /'
if printf '%s\n' "${lintian_out}" | grep -qE '^[EW]: '; then
  fail "lintian reports errors or warnings"
else
  pass "lintian: no errors, no warnings"
fi
for desktop in build/package/generated/*.desktop; do
  if desktop-file-validate "${desktop}"; then
    pass "desktop-file-validate ${desktop##*/}"
  else
    fail "desktop-file-validate ${desktop##*/}"
  fi
done
for metainfo in build/package/generated/*.metainfo.xml; do
  if appstreamcli validate --no-net "${metainfo}" >"${metainfo}.validation" 2>&1; then
    pass "appstreamcli validate ${metainfo##*/}"
  else
    cat "${metainfo}.validation" >&2
    fail "appstreamcli validate ${metainfo##*/}"
  fi
done

# --- services polkit needs ----------------------------------------------------------------------
started_bus=
started_polkitd=
stop_services() {
  if [ -n "${started_polkitd}" ]; then kill "${started_polkitd}" 2>/dev/null || true; fi
  if [ -n "${started_bus}" ]; then kill "${started_bus}" 2>/dev/null || true; fi
  started_polkitd=''
  started_bus=
}
purge() {
  if dpkg-query -W -f='${Status}' bexomer 2>/dev/null | grep -q 'installed'; then
    apt-get purge -y -qq bexomer >/dev/null 2>&1 || dpkg --purge bexomer >/dev/null 2>&1 || true
  fi
}
trap 'purge; stop_services' EXIT

if ! dbus-send --system --print-reply --dest=org.freedesktop.DBus / \
     org.freedesktop.DBus.GetId >/dev/null 2>&1; then
  mkdir -p /run/dbus
  rm -f /run/dbus/pid
  started_bus=$(dbus-daemon --system --fork --print-pid)
fi
if ! pgrep -x polkitd >/dev/null; then
  /usr/lib/polkit-1/polkitd --no-debug >/dev/null 2>&1 &
  started_polkitd=$!
fi

# --- install ---------------------------------------------------------------------------------------
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./${deb}" >/dev/null
pass "installed ${deb##*/}"

# Owners and modes: everything root's, nothing writable but by root; programs, scripts and the
# helper runnable.
while IFS= read -r path; do
  [ -e "${path}" ] || continue
  case "${path}" in /usr/share/doc | /usr/share/* | /usr/lib) [ -d "${path}" ] && continue ;; esac
  if [ -L "${path}" ]; then  # the short names; checked below
    owner=$(stat -c '%U:%G' "${path}")
    [ "${owner}" = root:root ] || fail "${path} is owned by ${owner}"
    continue
  fi
  owner=$(stat -c '%U:%G' "${path}")
  mode=$(stat -c '%a' "${path}")
  expected=644
  if [ -d "${path}" ]; then expected=755; fi
  case "${path}" in
    */Resources/bexomer-common*.sh) ;;  # sourced by the root scripts, never run
    */Contents/MacOS/* | */Resources/*.sh | */Resources/lintora | "${helper}") expected=755 ;;
  esac
  [ "${owner}" = root:root ] || fail "${path} is owned by ${owner}"
  [ "${mode}" = "${expected}" ] || fail "${path} has mode ${mode}, expected ${expected}"
done < <(dpkg -L bexomer)
for path in "${prefix}/bexomer-installer.app/Contents/MacOS/bexomer-installer" \
            "${prefix}/bexomer-settings.app/Contents/MacOS/bexomer-settings" \
            "${prefix}/bexomer-installer.app/Contents/Resources/InstallPkg.sh" \
            "${prefix}/bexomer-installer.app/Contents/Resources/AppIcon-256.png" \
            "${helper}" \
            /usr/share/applications/com.selbo.bexomer-installer.desktop \
            /usr/share/applications/com.selbo.bexomer-settings.desktop \
            /usr/share/metainfo/com.selbo.bexomer-installer.metainfo.xml \
            /usr/share/icons/hicolor/scalable/apps/bexomer.svg \
            /usr/share/icons/hicolor/48x48/apps/bexomer.png \
            /usr/share/polkit-1/actions/com.selbo.bexomer.policy \
            /usr/share/doc/bexomer/copyright \
            /usr/share/man/man1/bexomer-installer.1.gz \
            /usr/share/man/man1/bexomer-settings.1.gz; do
  [ -e "${path}" ] || fail "missing ${path}"
done
pass "files, owners and modes checked"

# The short names: links on the PATH that lead to the programs in their bundles.
for program in bexomer-installer bexomer-settings; do
  link=/usr/bin/${program}
  target=${prefix}/${program}.app/Contents/MacOS/${program}
  if [ -L "${link}" ] && [ "$(readlink -f "${link}")" = "${target}" ] && [ -x "${link}" ]; then
    pass "${link} leads to ${target}"
  else
    fail "${link} is not a link to ${target}: $(ls -l "${link}" 2>&1)"
  fi
  # Run by its short name, from a folder of no importance: it still finds its bundle.
  if version=$(cd / && "${program}" --version 2>&1) &&
     [ "${version}" = "${program} $(dpkg-query -W -f='${Version}' bexomer)" ]; then
    pass "${program} --version: ${version}"
  else
    fail "${program} --version: ${version}"
  fi
done

# --- the polkit action, in both languages ------------------------------------------------------------
shown=""
for _ in $(seq 50); do
  shown=$(pkaction --action-id "${action}" --verbose 2>/dev/null || true)
  [ -n "${shown}" ] && break
  sleep 0.2
done
if printf '%s' "${shown}" | grep -q "description:.*Install the Bexomer printer" &&
   printf '%s' "${shown}" | grep -q "exec.path -> ${helper}" &&
   printf '%s' "${shown}" | grep -qE "implicit active: *auth_admin$"; then
  pass "pkaction shows the action in English"
else
  fail "pkaction in English: ${shown:-nothing}"
fi
# pkaction asks in the locale it runs in, which this machine may not have generated; polkitd's
# own interface takes the locale as a plain argument.
shown_zh=$(dbus-send --system --print-reply --dest=org.freedesktop.PolicyKit1 \
  /org/freedesktop/PolicyKit1/Authority org.freedesktop.PolicyKit1.Authority.EnumerateActions \
  string:zh_CN.UTF-8 2>/dev/null | grep -A3 "\"${action}\"" || true)
if printf '%s' "${shown_zh}" | grep -q "安装 Bexomer 打印机及其设置" &&
   printf '%s' "${shown_zh}" | grep -q "安装 Bexomer 打印机需要认证"; then
  pass "polkit shows the action in Simplified Chinese"
else
  fail "polkit in Simplified Chinese: ${shown_zh:-nothing}"
fi

# --- the helper ------------------------------------------------------------------------------
resources=${prefix}/bexomer-settings.app/Contents/Resources
work=$(mktemp -d /tmp/bexomer-package-test.XXXXXX)
refused_with() {  # the status expected, what, then the helper's arguments
  local expected=$1 what=$2 status
  shift 2
  set +e
  "${helper}" "$@" >"${work}/out" 2>"${work}/err"
  status=$?
  set -e
  # The start marker, then exactly one line that says what was refused, with no control
  # character of the arguments in it.
  if [ "${status}" -eq "${expected}" ] && grep -q 'bexomer-shell-script-host: started' "${work}/err" &&
     [ "$(grep -c '^bexomer-run-script: ' "${work}/err")" -eq 1 ] &&
     [ "$(wc -l <"${work}/err")" -eq 2 ] && ! grep -q $'\033' "${work}/err"; then
    pass "the helper refuses ${what}"
  else
    fail "the helper on ${what}: status ${status}: $(cat "${work}/err")"
  fi
}
refused() { refused_with 77 "$@"; }
printf 'touch %q\n' "${work}/ran" >"${work}/outside.sh"
refused "a script outside its bundle" "${work}/outside.sh"
ln -s "${work}/outside.sh" "${resources}/Linked.sh"
refused "a link that leads out" "${resources}/Linked.sh"
rm -f "${resources}/Linked.sh"
refused "the default-printer script" "${resources}/setDefalutPrinter.sh"
chmod g+w "${resources}"
refused "a script in a group-writable folder" "${resources}/CopyPlist.sh"
chmod g-w "${resources}"
[ ! -e "${work}/ran" ] || fail "a refused script ran"

# The install script with what a local user could ask root to do. Each set is refused before
# anything runs: a planted preferences file stays where it is, and nothing of CUPS's, the state
# folder or the system preferences changes.
install_script=${prefix}/bexomer-installer.app/Contents/Resources/InstallPkg.sh
installer_resources=${install_script%/*}
user_prefs=/home/nobody/Library/Preferences/com.selbo.Bexomer.plist
mkdir -p "${work}/evil"
ln -s /etc/shadow "${work}/evil/lintora"
cp "${installer_resources}/lintora.ppd" "${work}/evil/lintora.ppd"
fingerprint() {
  local path
  for path in /usr/lib/cups/backend /etc/cups/printers.conf /etc/cups/ppd /var/lib/bexomer \
              /var/spool/lintora /Library/Preferences; do
    if [ -e "${path}" ]; then
      find "${path}" -xdev -printf '%p %U %m %s %T@\n' 2>/dev/null | sort
    else
      echo "${path} missing"
    fi
  done
}
before=$(fingerprint)
# The file a save writes: in a folder of its own that only its user (here root) may enter.
staged_dir=$(mktemp -d /tmp/bexomer.XXXXXX)
staged=${staged_dir}/com.selbo.Bexomer.plist
printf '<plist version="1.0"><dict><key>UID</key><string>1</string></dict></plist>\n' >"${staged}"
ok_args=("${installer_resources}" "Office PDF" lintora:/ UID "${user_prefs}" / -allowUntrusted "${staged}")
refused "a foreign resources folder (a link to a root-only file as its backend)" \
  "${install_script}" "${work}/evil" "Office PDF" lintora:/ UID "${user_prefs}" / -allowUntrusted "${staged}"
refused "the settings bundle's resources folder for the installer's script" \
  "${install_script}" "${resources}" "Office PDF" lintora:/ UID "${user_prefs}" / -allowUntrusted "${staged}"
refused "a file: device URI" \
  "${install_script}" "${installer_resources}" "Office PDF" file:/etc/passwd UID "${user_prefs}" / -allowUntrusted "${staged}"
refused "a device URI with a line break and an escape sequence" \
  "${install_script}" "${installer_resources}" "Office PDF" "$(printf 'lintora:/\n\033[2J')" UID "${user_prefs}" / -allowUntrusted "${staged}"
refused "another scheme's device URI" \
  "${install_script}" "${installer_resources}" "Office PDF" ipp://192.0.2.1/ipp UID "${user_prefs}" / -allowUntrusted "${staged}"
# Almost right: our scheme's name inside another URI, a scheme that ends in ours, a preferences
# path whose file name only ends in ours or goes on after it, a script whose name begins as ours.
refused "our scheme inside an ipp device URI" \
  "${install_script}" "${installer_resources}" "Office PDF" ipp://192.0.2.1/lintora:/ UID "${user_prefs}" / -allowUntrusted "${staged}"
refused "a scheme that ends in ours" \
  "${install_script}" "${installer_resources}" "Office PDF" xlintora:/ UID "${user_prefs}" / -allowUntrusted "${staged}"
refused "a preferences file whose name ends in ours" \
  "${install_script}" "${installer_resources}" "Office PDF" lintora:/ UID \
  /home/nobody/Library/Preferences/xcom.selbo.Bexomer.plist / -allowUntrusted "${staged}"
refused "the copy script with our preferences file's name and more" \
  "${resources}/CopyPlist.sh" "${user_prefs}.bak" -allowUntrusted "${staged}"
cp -p "${resources}/CopyPlist.sh" "${resources}/CopyPlist.sh.orig"
refused "a script whose name begins as ours" "${resources}/CopyPlist.sh.orig" "${user_prefs}" -allowUntrusted "${staged}"
rm -f "${resources}/CopyPlist.sh.orig"
refused_with 64 "an extra word" "${install_script}" "${ok_args[@]}" extra
refused_with 64 "a missing word" "${install_script}" "${ok_args[@]:0:7}"
refused_with 64 "a print user ID as argument 4" \
  "${install_script}" "${installer_resources}" "Office PDF" lintora:/ 12345 "${user_prefs}" / -allowUntrusted "${staged}"
refused_with 64 "the copy script with an extra word" "${resources}/CopyPlist.sh" "${user_prefs}" -allowUntrusted "${staged}" x
# The written file: only one of the caller's in a folder only the caller may enter. The shared
# name it once had in /tmp, where any user can leave anything, is no such place.
old_staged=/tmp/com.selbo.Bexomer.plist
[ -e "${old_staged}" ] || [ -L "${old_staged}" ] && mv "${old_staged}" "${work}/old-staged.before"
cp "${staged}" "${old_staged}"
refused "a written file at the shared name in /tmp" "${install_script}" "${ok_args[@]:0:7}" "${old_staged}"
rm -f "${old_staged}"
[ -e "${work}/old-staged.before" ] || [ -L "${work}/old-staged.before" ] && mv "${work}/old-staged.before" "${old_staged}"
others_dir=$(mktemp -d /tmp/bexomer.XXXXXX)
cp "${staged}" "${others_dir}/com.selbo.Bexomer.plist"
chown -R nobody: "${others_dir}"
refused "another user's written file" "${install_script}" "${ok_args[@]:0:7}" "${others_dir}/com.selbo.Bexomer.plist"
rm -rf "${others_dir}"
# The bundle's own folder, with its backend or its description swapped for a link.
mv "${installer_resources}/lintora" "${work}/lintora.saved"
ln -s /etc/shadow "${installer_resources}/lintora"
refused "a link to a root-only file as the backend" "${install_script}" "${ok_args[@]}"
rm -f "${installer_resources}/lintora"
mv "${work}/lintora.saved" "${installer_resources}/lintora"
mv "${installer_resources}/lintora.ppd" "${work}/lintora.ppd.saved"
ln -s "${work}/evil/lintora.ppd" "${installer_resources}/lintora.ppd"
refused "a printer description elsewhere" "${install_script}" "${ok_args[@]}"
rm -f "${installer_resources}/lintora.ppd"
mv "${work}/lintora.ppd.saved" "${installer_resources}/lintora.ppd"
if [ -f "${staged}" ] && [ "$(fingerprint)" = "${before}" ]; then
  pass "the refused install runs changed nothing"
else
  fail "a refused install run changed something: $(diff <(printf '%s\n' "${before}") <(fingerprint))"
fi
rm -rf "${staged_dir}"

# The bundle's copy script with a hostile path as one argument: the user's copy lands exactly
# there and nothing in the path runs. The system copy is put back afterwards.
system_copy=/Library/Preferences/com.selbo.Bexomer.plist
staged_dir=$(mktemp -d /tmp/bexomer.XXXXXX)
staged=${staged_dir}/com.selbo.Bexomer.plist
[ -e "${system_copy}" ] && cp -p "${system_copy}" "${work}/system-copy.saved"
cat >"${staged}" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>PrinterDescription</key><string>package test</string></dict></plist>
PLIST
chmod 0600 "${staged}"
hostile_dir="${work}/it's \$(touch ${work}/ran); \`id\` \"x\""
set +e
"${helper}" "${resources}/CopyPlist.sh" "${hostile_dir}/com.selbo.Bexomer.plist" -allowUntrusted \
  "${staged}" >"${work}/out" 2>"${work}/err"
status=$?
set -e
if [ "${status}" -eq 0 ] && [ -f "${hostile_dir}/com.selbo.Bexomer.plist" ] &&
   grep -q 'package test' "${hostile_dir}/com.selbo.Bexomer.plist" && [ ! -e "${work}/ran" ]; then
  pass "the helper runs the bundle's script with a hostile argument as one argument"
else
  fail "the copy script through the helper: status ${status}: $(cat "${work}/err")"
fi
rm -rf "${staged_dir}"
if [ -e "${work}/system-copy.saved" ]; then
  cp -p "${work}/system-copy.saved" "${system_copy}"
else
  rm -f "${system_copy}"
  rmdir /Library/Preferences /Library 2>/dev/null || true
fi
rm -rf "${work}"

# --- the root entries in hostile surroundings ---------------------------------------------------
# The installed programs' root entries, each run as root with a local user's BASH_ENV, ENV, PATH,
# HOME, TMPDIR and SUDO_UID: nothing of the user's runs, nothing root-only is read for them.
double=build/default/tools/print_server_double/print-server-double
if [ ! -x "${double}" ]; then
  cmake --preset default >/dev/null
  nice cmake --build --preset default --target print-server-double
fi
if bash scripts/root-entries-test.sh /usr/bin/bexomer-installer /usr/bin/bexomer-settings "${double}"; then
  pass "the installed programs' root entries in hostile surroundings"
else
  fail "the installed programs' root entries in hostile surroundings"
fi

# --- a printer for the purge to take off ---------------------------------------------------------
# The installed bundle's own install script, run as root, against the machine's CUPS (started
# here when it is not running). The purge must remove the queue, the backend, the records and
# the computer's preferences copy; the user's copy in a home folder is the user's and stays.
cups_answers() { lpstat -r 2>/dev/null | grep -q 'scheduler is running'; }
lintora_queues() {
  { lpstat -v 2>/dev/null || true; } | sed -n 's/^device for \([^ ]*\): lintora:.*$/\1/p' | sort
}
started_cupsd=
if ! cups_answers; then
  /usr/sbin/cupsd -f >/dev/null 2>&1 &
  started_cupsd=$!
  for _ in $(seq 150); do cups_answers && break; sleep 0.2; done
fi
trap 'purge; stop_services; [ -z "${started_cupsd}" ] || kill "${started_cupsd}" 2>/dev/null || true' EXIT
queues_before=$(lintora_queues)
root_home=$(getent passwd 0 | cut -d: -f6)
user_copy="${root_home}/Library/Preferences/com.selbo.Bexomer.plist"
had_user_copy=; [ -e "${user_copy}" ] && had_user_copy=1
installer_resources=${prefix}/bexomer-installer.app/Contents/Resources
staged_dir=$(mktemp -d /tmp/bexomer.XXXXXX)
staged=${staged_dir}/com.selbo.Bexomer.plist
cat >"${staged}" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>PrinterDescription</key><string>Package Test</string><key>UID</key><string>10001</string></dict></plist>
PLIST
chmod 0600 "${staged}"
install_out=$(mktemp)
# Through the helper, from a caller that limits the size of every file written to one block: the
# helper sets the limit back (or, where root may not raise a hard limit, refuses the run before it
# starts), so the backend is installed whole or not at all, never cut short.
ulimit_status=0
(ulimit -f 1 && exec env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "${helper}" \
  "${installer_resources}/InstallPkg.sh" "${installer_resources}" "Package Test" lintora:/ UID \
  "${user_copy}" / -allowUntrusted "${staged}") >"${install_out}" 2>&1 || ulimit_status=$?
if [ "${ulimit_status}" -eq 0 ] && cmp -s "${installer_resources}/lintora" /usr/lib/cups/backend/lintora; then
  pass "the helper under ulimit -f 1 installed the whole backend"
elif [ "${ulimit_status}" -eq 77 ] && grep -q 'cannot reset a resource limit' "${install_out}" &&
     [ ! -e /usr/lib/cups/backend/lintora ] && [ -f "${staged}" ]; then
  pass "the helper under ulimit -f 1 refused to run the script, having installed nothing"
else
  fail "the helper under ulimit -f 1: status ${ulimit_status}: $(cat "${install_out}"; ls -l /usr/lib/cups/backend/lintora 2>&1)"
fi
if [ ! -e /usr/lib/cups/backend/lintora ]; then
  # Refused above: the same install without the limit.
  env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "${helper}" "${installer_resources}/InstallPkg.sh" \
    "${installer_resources}" "Package Test" lintora:/ UID "${user_copy}" / -allowUntrusted \
    "${staged}" >"${install_out}" 2>&1 || true
fi
if [ "$(comm -13 <(printf '%s\n' "${queues_before}") <(lintora_queues))" = Package_Test ]; then
  pass "the bundle's install script made the queue Package_Test through the helper"
else
  fail "the bundle's install script through the helper: $(cat "${install_out}")"
fi
rm -rf "${staged_dir}" "${install_out}"

# --- purge -------------------------------------------------------------------------------------
# From a caller whose environment names a user's folder: TMPDIR, a BASH_ENV file that would leave
# a mark there if a root shell read it, and the test overrides (BEXOMER_ROOT, CUPS_SERVERBIN,
# CUPS_SERVER) pointing at copies of our files there. The purge runs nothing of the folder's,
# writes nothing in it, removes nothing from it, and still takes the real printer off.
purge_user=bexomer-purge-test
userdel "${purge_user}" >/dev/null 2>&1 || true
useradd --system --no-create-home --shell /usr/sbin/nologin "${purge_user}"
user_dir=$(mktemp -d /tmp/bexomer-purge-user.XXXXXX)
trap 'purge; stop_services; [ -z "${started_cupsd}" ] || kill "${started_cupsd}" 2>/dev/null || true
      userdel "${purge_user}" >/dev/null 2>&1 || true; rm -rf "${user_dir}"' EXIT
mkdir -p "${user_dir}/tmp" "${user_dir}/root/var/lib/bexomer" "${user_dir}/root/var/spool/lintora" \
  "${user_dir}/root/Library/Preferences" "${user_dir}/serverbin/backend"
printf 'printf "%%s\\n" "$0" >>"%s/ran-as-root"\n' "${user_dir}" >"${user_dir}/env.sh"
echo Laser >"${user_dir}/root/var/lib/bexomer/earlier-default"
echo "the user's" >"${user_dir}/root/Library/Preferences/com.selbo.Bexomer.plist"
printf '#!/bin/sh\nexit 0\n' >"${user_dir}/serverbin/backend/lintora"
chown -R "${purge_user}:" "${user_dir}"
chmod 0700 "${user_dir}"
user_dir_now() { find "${user_dir}" -printf '%p %u %m %s %T@\n' | sort; }
user_dir_before=$(user_dir_now)
listed=$(dpkg -L bexomer)
# Triggers of other packages (their own maintainer scripts) run afterwards, without it.
purge_said=$(env DEBIAN_FRONTEND=noninteractive TMPDIR="${user_dir}/tmp" BASH_ENV="${user_dir}/env.sh" \
  ENV="${user_dir}/env.sh" BEXOMER_ROOT="${user_dir}/root" CUPS_SERVERBIN="${user_dir}/serverbin" \
  CUPS_SERVER="${user_dir}/cups.sock" dpkg --purge --no-triggers bexomer 2>&1)
dpkg --triggers-only --pending >/dev/null 2>&1 || true
if [ "$(user_dir_now)" = "${user_dir_before}" ]; then
  pass "a purge whose caller's TMPDIR, BASH_ENV and overrides name a user's folder left it untouched"
else
  fail "the purge touched the user's folder its caller's environment named: $(
    diff <(printf '%s\n' "${user_dir_before}") <(user_dir_now) | tr '\n' ' ')"
fi
printf '%s\n' "${purge_said}" | sed '/^$/d; /Reading database/d; s/^/  purge: /'
if [[ ${purge_said} == *"removed the print queue 'Package_Test'"* ]]; then
  pass "the purge says what it removed"
else
  fail "the purge did not say it removed the queue"
fi
ours_left=()
[ "$(lintora_queues)" = "${queues_before}" ] || ours_left+=("queues: $(lintora_queues | tr '\n' ' ')")
for path in /usr/lib/cups/backend/lintora /var/lib/bexomer /var/spool/lintora \
            /Library/Preferences/com.selbo.Bexomer.plist; do
  [ ! -e "${path}" ] || ours_left+=("${path}")
done
if [ ${#ours_left[@]} -eq 0 ]; then
  pass "the purge took the printer off: no queue, backend, records or system preferences left"
else
  fail "left of the printer after purge: ${ours_left[*]}"
fi
[ -n "${had_user_copy}" ] || rm -f "${user_copy}"
rmdir "${root_home}/Library/Preferences" "${root_home}/Library" 2>/dev/null || true
left=()
while IFS= read -r path; do
  case "${path}" in /. | /usr | /usr/bin | /usr/lib | /usr/share | /usr/share/* ) [ -d "${path}" ] && continue ;; esac
  [ -e "${path}" ] && left+=("${path}")
done <<<"${listed}"
[ -e "${prefix}" ] && left+=("${prefix}")
if [ ${#left[@]} -eq 0 ]; then pass "purged; nothing of the package is left"; else fail "left after purge: ${left[*]}"; fi

if [ "${failures}" -gt 0 ]; then
  echo "package-test: ${failures} check(s) failed" >&2
  exit 1
fi
echo "package-test: all checks passed"
