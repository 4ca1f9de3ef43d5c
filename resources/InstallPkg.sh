#!/bin/bash
# Installs the Bexomer printer: the "lintora" CUPS backend that stands in for the cloud printer's
# driver, a print queue that prints through it, and the preferences file the program has just
# written (in a folder of its own). Runs as root.
# Arguments: 1 the resources directory, which must be this script's own folder (the backend and
#            the printer description are taken from there), 2 the printer name, 3 the device URI,
#            "lintora:...", 4 "UID", 5 the user's preferences path, 6 "/" (the target volume),
#            7 "-allowUntrusted", 8 the preferences file the program wrote.
# Exits 0 exactly when the backend, the queue and both preferences copies are in place; otherwise
# the status says why (bexomer-common.sh lists them).
#
# The print queue. CUPS queue names cannot hold spaces, quotes and a few other characters, so
# the queue is named after the printer name with every character other than ASCII letters,
# digits, ".", "-", "_" and non-ASCII (UTF-8) letters turned into "_" (runs of them into one),
# without leading or trailing "-", "." or "_", cut to CUPS's 127 bytes, and "Bexomer" when
# nothing is left. The printer name itself, as typed, is the queue's description, which is what
# print dialogs show. Two printer names that map to the same queue name share one queue.
# A queue is ours when its device is a "lintora:" one; installing again updates it. A queue of
# that name that is not ours (a real printer's, or a class) is never changed: the next free name
# is taken instead, "<name>_2", "<name>_3", and so on. CUPS compares queue names without regard
# to case, and so does this choice.
#
# The user. The print user ID is not a login name: it is recorded for the driver, and the
# preferences are put in place for the login user who asked for the run (pkexec's PKEXEC_UID,
# else the user who ran the program through sudo, else our own user), whose copy is written with
# that user's own rights. The ID is read from the preferences file ("UID", which argument 4
# names): on a command line every local user could read it in the process list.
set -uo pipefail
# shellcheck source=bexomer-common.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/bexomer-common.sh" || exit 1

[ $# -eq 8 ] || bx_fail_as "$bx_status_arguments" "expected 8 arguments, got $#"
printer_name=$2 device_uri=$3 user_prefs=$5 written_prefs=$8
[ "$4" = UID ] || bx_fail_as "$bx_status_arguments" \
    "argument 4 must be UID: the print user ID is read from the preferences"
# Root installs what lies beside this script, never what a caller points at.
resources=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd -P) ||
    bx_fail "cannot find the folder of $0"
while [[ $resources == //* ]]; do resources=${resources#/}; done
# The same folder (device and inode), however the caller wrote it ("//" in front included).
if [ ! -d "$1" ] || [ ! "$1" -ef "$resources" ]; then
    bx_fail_as "$bx_status_arguments" "the resources folder '$1' is not this script's folder $resources"
fi

backend_dir="${CUPS_SERVERBIN:-$bx_cups_serverbin}/backend"
spool_dir="${bx_root}/var/spool/lintora"
cups_user=$bx_cups_user
error_policy=abort-job

# Drops bytes that are not UTF-8 (a name cut in the middle of a character included).
valid_utf8() { iconv -f UTF-8 -t UTF-8 -c 2>/dev/null; }

# Without leading or trailing "-", "." or "_".
trimmed() {
    local name=$1
    while [[ $name == [-._]* ]]; do name=${name:1}; done
    while [[ $name == *[-._] ]]; do name=${name%?}; done
    printf '%s' "$name"
}

queue_name_for() {
    local name
    name=$(printf '%s' "$1" | valid_utf8 | tr -c 'A-Za-z0-9._\200-\377-' '_' | tr -s '_')
    name=$(trimmed "$name")
    name=$(printf '%s' "$name" | head -c 127 | valid_utf8)
    printf '%s' "${name:-Bexomer}"
}

# The queue name with the suffix "_<n>", still at most 127 bytes.
numbered_name() {
    local suffix="_$2" name
    name=$(printf '%s' "$1" | head -c $((127 - ${#suffix})) | valid_utf8)
    printf '%s%s' "$(trimmed "$name")" "$suffix"
}

# Whether a queue name is free, names our own queue or someone else's: prints "free", or "ours"
# or "other" followed by the queue's name as CUPS spells it (queue names hold no spaces).
queue_state() {
    local answer device name
    if ! answer=$(lpstat -v "$1" 2>&1); then
        if [[ $answer != *"Invalid destination name"* ]]; then
            printf '%s\n' "$answer" >&2
            return 1
        fi
        printf 'free\n'
        return 0
    fi
    name=$(printf '%s\n' "$answer" | sed -n 's/^device for \([^ ]*\): .*$/\1/p' | head -n 1)
    device=$(printf '%s\n' "$answer" | sed -n 's/^device for [^ ]*: \(.*\)$/\1/p' | head -n 1)
    [ -n "$name" ] || return 1
    if [[ $device == lintora:* ]]; then
        printf 'ours %s\n' "$name"
    else
        printf 'other %s\n' "$name"
    fi
}

# The queue to create or update for a printer name: the first of its names that is free or ours.
choose_queue() {
    local base candidate state n
    base=$(queue_name_for "$1")
    candidate=$base
    for ((n = 2; n <= 1000; n++)); do
        state=$(queue_state "$candidate") || return 1
        case $state in
        free) printf '%s' "$candidate" && return 0 ;;
        "ours "*) printf '%s' "${state#ours }" && return 0 ;;
        esac
        candidate=$(numbered_name "$base" "$n")
    done
    return 1
}

# The printer name as the queue's description: one line of valid UTF-8, at most 127 bytes.
description_for() {
    local text=${1//[[:cntrl:]]/ }
    printf '%s' "$text" | valid_utf8 | head -c 127 | valid_utf8
}

# Writes a small root-owned file by a rename, never through a link at the target.
write_state_file() {
    local target=$1 mode=$2 text=$3 tmp
    tmp=$(mktemp -- "$bx_state_dir/.state.XXXXXX") || return 1
    if printf '%s\n' "$text" >"$tmp" && chmod "$mode" -- "$tmp" && bx_rename_over "$tmp" "$target"; then
        return 0
    fi
    rm -f -- "$tmp"
    return 1
}

bx_require_root
[ -n "$printer_name" ] || bx_fail_as "$bx_status_arguments" "no printer name given"
[[ $device_uri == lintora:* ]] ||
    bx_fail_as "$bx_status_arguments" "the device URI '$device_uri' is not a lintora: one"
[ -f "$resources/lintora" ] ||
    bx_fail_as "$bx_status_driver_files" "the backend $resources/lintora is missing"
[ -f "$resources/lintora.ppd" ] ||
    bx_fail_as "$bx_status_driver_files" "the printer description $resources/lintora.ppd is missing"
[ -d "$backend_dir" ] ||
    bx_fail_as "$bx_status_no_cups" "the CUPS backend folder $backend_dir is missing"
command -v lpadmin >/dev/null ||
    bx_fail_as "$bx_status_no_cups" "lpadmin is missing: CUPS (cups-client) is not installed"

# First what can fail without changing anything: the preferences file and its copies.
bx_find_invoking_user
bx_stage_preferences "$written_prefs"
print_user_id=$(bx_plist_string UID "$bx_stage") ||
    bx_fail_as "$bx_status_no_file" "the preferences hold no readable print user ID"
bx_prepare_copies "$user_prefs"

# The driver: the backend, and its spool folder, which only CUPS's user may enter.
install -o root -g "$bx_root_group" -m 0755 -- "$resources/lintora" "$backend_dir/lintora" ||
    bx_fail_as "$bx_status_driver" "cannot install the backend into $backend_dir"
if ! install -d -m 0755 -- "${spool_dir%/*}" ||
    ! install -d -o "$cups_user" -g "$cups_user" -m 0700 -- "$spool_dir"; then
    bx_fail_as "$bx_status_driver" "cannot create the spool folder $spool_dir"
fi

# The default destination before our first queue: the uninstall makes it the default again.
earlier_default=$(lpstat -d 2>/dev/null | sed -n 's/^system default destination: \(.*\)$/\1/p' | head -n 1)

# The queue, enabled and accepting jobs. Installing it again updates it. Its error policy: a
# job the backend fails with an unforeseen status is aborted, and the queue goes on. The backend
# itself says which failures are worth a retry (see resources/lintora); CUPS's own default,
# stop-printer, would stop the queue for every user until an administrator starts it again.
queue=$(choose_queue "$printer_name") ||
    bx_fail_as "$bx_status_queue" "cannot find a queue name for '$printer_name' that is free or ours"
description=$(description_for "$printer_name")
error=$(lpadmin -p "$queue" -E -v "$device_uri" -P "$resources/lintora.ppd" -D "$description" \
    -o printer-is-shared=false -o printer-error-policy="$error_policy" 2>&1) ||
    bx_fail_as "$bx_status_queue" "cannot create the print queue '$queue' for '$printer_name': $error"
# Queues of ours made by earlier installs, under other names, get the same policy.
while IFS= read -r other; do
    if [ -z "$other" ] || [ "$other" = "$queue" ]; then continue; fi
    lpadmin -p "$other" -o printer-error-policy="$error_policy" >/dev/null 2>&1 ||
        printf '%s: cannot set the error policy of the print queue %s\n' "${0##*/}" "$other" >&2
done < <(lpstat -v 2>/dev/null | sed -n 's/^device for \([^ ]*\): lintora:.*$/\1/p')

# What the default-printer script and the driver need to know later.
install -d -m 0755 -- "$bx_state_dir" || bx_fail_as "$bx_status_driver" "cannot create $bx_state_dir"
write_state_file "$bx_state_dir/last-queue" 0644 "$queue" ||
    bx_fail_as "$bx_status_driver" "cannot record the queue name in $bx_state_dir"
write_state_file "$bx_state_dir/print-user-id" 0600 "$print_user_id" ||
    bx_fail_as "$bx_status_driver" "cannot record the print user ID in $bx_state_dir"
bx_write_spool_limits ||
    bx_fail_as "$bx_status_driver" "cannot record the spool's limits in $bx_state_dir"
if [ -n "$earlier_default" ] && [ ! -f "$bx_state_dir/earlier-default" ] &&
    [ "$(queue_state "$earlier_default" 2>/dev/null)" = "other $earlier_default" ]; then
    write_state_file "$bx_state_dir/earlier-default" 0644 "$earlier_default" ||
        bx_fail_as "$bx_status_driver" "cannot record the earlier default printer in $bx_state_dir"
fi

# The preferences, in the user's path and in /Library/Preferences/.
bx_replace_copies
exit 0
