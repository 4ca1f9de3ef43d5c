#!/bin/bash
# Makes the print queue InstallPkg.sh installed last the default printer. Runs with the user's
# rights. Argument: 1 "-allowUntrusted".
# Exits 0 when the queue is the default: the system's when the user may administer CUPS (root,
# or a member of its administrator group), otherwise the user's own.
set -uo pipefail
# Losing the terminal or the reader of its output stops nothing halfway (see bexomer-common.sh).
trap '' HUP INT TERM PIPE
export LC_ALL=C
PATH=/usr/sbin:/usr/bin:/sbin:/bin
# CUPS's tools on macOS speak the language of the system's settings whatever LC_ALL says, unless
# SOFTWARE and LANG name one: what is read below is their English.
case $OSTYPE in darwin*) export SOFTWARE=bexomer LANG=C ;; esac

fail() {
    printf '%s: %s\n' "${0##*/}" "$*" >&2 2>/dev/null
    exit 1
}

state_dir="${BEXOMER_ROOT:-}/var/lib/bexomer"
queue=
if [ -f "$state_dir/last-queue" ]; then
    IFS= read -r queue <"$state_dir/last-queue" || queue=
fi
if [ -z "$queue" ]; then
    # No record: the one queue that prints through the lintora backend, if there is only one.
    # (A read loop, not mapfile: macOS's /bin/bash is version 3.)
    count=0
    while IFS= read -r line; do
        case $line in
        "device for "*": lintora:"*)
            line=${line#device for }
            queue=${line%%: lintora:*} count=$((count + 1))
            ;;
        esac
    done <<<"$(lpstat -v 2>/dev/null)"
    [ "$count" -eq 1 ] || fail "cannot tell which print queue was installed last"
fi

# Only a queue that prints through our backend: the recorded name may since have been given to
# another printer, which must not become everybody's default.
device=
while IFS= read -r line; do
    case $line in
    "device for "*": "*)
        line=${line#device for }
        device=${line#*: }
        break
        ;;
    esac
done <<<"$(lpstat -v "$queue" 2>/dev/null)"
[ -n "$device" ] || fail "there is no print queue named '$queue'"
[[ $device == lintora:* ]] || fail "the print queue '$queue' is not a Bexomer printer"
if error=$(lpadmin -d "$queue" 2>&1); then
    exit 0
fi
# Root's lpoptions would be the machine's file: only an ordinary user falls back to their own.
if [ "$(id -u)" -ne 0 ] && lpoptions -d "$queue" >/dev/null 2>&1; then
    exit 0
fi
fail "cannot make '$queue' the default printer: $error"
