#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the programs and runs the main job: the installer's
# window, pointed at a print-server double on this machine, so that Test Connect and Install
# work without a real print server. Without a display it runs the window under Xvfb, saves a
# screenshot, then (as root) installs the printer with no window, as deployment tools do, shows
# the queue it made and the default printer, and ends.
# Usage: scripts/run.sh [installer|settings]
set -euo pipefail
cd "$(dirname "$0")/.."
edition="${1:-installer}"
program="bexomer-${edition}"

bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"

# A demo copy of the bundle whose initial configuration names the double on loopback.
demo=build/demo
rm -rf "${demo:?}/${program}.app"
mkdir -p "${demo}"
cp -a "build/default/${program}.app" "${demo}/"
cp packaging/demo/InitConfig.plist "${demo}/${program}.app/Contents/Resources/InitConfig.plist"
# The QR sign-in (Preferences…, "Sign in with DingTalk…") leads through the double's stand-in
# for the DingTalk open-API host on a second loopback port, which the demo bundle names.
dingtalk_port=8581
sed -i "/<key>DingTalkHost<\/key>/{n;s|<string>.*</string>|<string>127.0.0.1:${dingtalk_port}</string>|}" \
  "${demo}/${program}.app/Contents/Resources/BuildConfig.plist"

double=build/default/tools/print_server_double/print-server-double
double_pid=""
if [ -x "${double}" ]; then
  "${double}" --port 8580 --dingtalk-port "${dingtalk_port}" &
  double_pid=$!
  trap '[ -n "${double_pid}" ] && kill "${double_pid}" 2>/dev/null || true' EXIT
  sleep 0.5
fi

# Printing needs the CUPS scheduler for Install.
# (lpstat -r exits 0 either way; what it prints tells whether the scheduler runs.)
if command -v cupsd >/dev/null && ! lpstat -r 2>/dev/null | grep -q 'scheduler is running'; then
  if [ "$(id -u)" -eq 0 ]; then (service cups start || cupsd) >/dev/null 2>&1 || true; fi
fi

# Only for this demo: WebKitGTK's sandbox cannot set itself up for root inside a container, and
# a virtual display has no GPU for its compositing mode. The programs never set these.
if [ "$(id -u)" -eq 0 ]; then export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1; fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then export WEBKIT_DISABLE_COMPOSITING_MODE=1; fi

# Without a display, after the screenshot: the same install with no window, as an administrator's
# tool runs it (docs/deployment.md), from the demo bundle's initial configuration, which names the
# double; then what it made. Defined again in the shell under Xvfb, which xvfb-run's sh starts.
unattended_install() {  # the program, the edition
  [ "$2" = installer ] || return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "run: the unattended install (${1##*/} --unattended) is left out: not being root, it would"
    echo "run: ask for administrator rights through pkexec, and there is no one here to answer."
    echo "run: run scripts/run.sh as root to see it."
    return 0
  fi
  echo "run: the same install without a window: ${1##*/} --unattended"
  # Its progress; its log lines and errors (stderr) only when it failed.
  local errors status
  errors=$(mktemp)
  "$1" --unattended 2>"${errors}" | sed 's/^/run:   /'
  status=${PIPESTATUS[0]}
  [ "${status}" -eq 0 ] || sed 's/^/run:   /' "${errors}"
  rm -f "${errors}"
  echo "run: it exited ${status}"
  local queue=
  [ -r /var/lib/bexomer/last-queue ] && IFS= read -r queue </var/lib/bexomer/last-queue
  echo "run: the queue: $(lpstat -v "${queue:-none}" 2>&1)"
  echo "run: $(lpstat -d 2>&1)"
}

app="${demo}/${program}.app/Contents/MacOS/${program}"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "${app}"
else
  shot="${demo}/${program}.png"
  echo "run: there is no display here (DISPLAY is not set), so ${program} runs under a virtual"
  echo "run: display (Xvfb) of 1280x720 instead; a screenshot of its window is saved to ${shot}"
  echo "run: after 5 s. Nobody can see or use that window, so it is closed once the rest is shown."
  # The window closes by itself: nobody could use it, and nothing would end the run otherwise.
  xvfb-run -a -s "-screen 0 1280x720x24" bash -c "$(declare -f unattended_install)"'
    "$1" & app=$!; sleep 5; import -window root "$2" && echo "run: saved $2"
    unattended_install "$1" "$3"
    kill -TERM $app 2>/dev/null; wait $app 2>/dev/null; true' _ "${app}" "${shot}" "${edition}"
  echo "run: done; the window was closed. To see and use it, run scripts/run.sh ${edition} in a"
  echo "run: desktop session (DISPLAY or WAYLAND_DISPLAY set), e.g. a terminal on the desktop or"
  echo "run: ssh -X; it then stays open until you close it."
fi
