#!/bin/bash
# Takes the Bexomer printer off this computer again: every print queue whose device is a
# "lintora:" one (never another printer's), the "lintora" backend, its spool folder, the state in
# /var/lib/bexomer, the computer's preferences copy in /Library/Preferences/ and the user's copy.
# Runs as root.
# Arguments: 1 the user's preferences path, or "-" when no user's copy is to be removed (the
#            package's purge, which leaves users' home folders alone); 2 "-allowUntrusted".
# Exits 0 when nothing of ours is left but what it kept on purpose.
#
# All or nothing: it first asks CUPS for our queues and their jobs, and removes nothing at all
# (no queue, nor the backend, the spool folder, the state or either preferences copy) when
#  - a queue of ours still holds jobs, which its removal would cancel: each such queue is
#    reported and the run fails with status 19, so that an administrator decides;
#  - CUPS does not answer, or its tools are missing while our backend is installed: a queue of
#    ours may still print through the backend, and the driver needs the preferences to send
#    its jobs on. The run fails with status 20.
# Jobs the backend keeps in its spool folder for the driver to send on are never deleted: they
# stay there, with the folder, and are reported.
#
# The default printer: when one of our queues was the default destination, the default that was
# in force before the first install (InstallPkg.sh recorded it) comes back if that printer still
# exists; otherwise CUPS is left without a default, never with one that names a removed queue.
#
# What it did goes to standard output, one line each, for the program to tell in the user's
# language:
#   removed-queue NAME | removed-backend | removed-state | removed-system-preferences |
#   removed-user-preferences | removed-spool | restored-default NAME | kept-jobs COUNT FOLDER |
#   busy-queue NAME COUNT | cups-not-answering
# and the same in English on standard error, for the log and for the package's purge.
set -uo pipefail
# shellcheck source=bexomer-common.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/bexomer-common.sh" || exit 1

[ $# -eq 2 ] || bx_fail_as "$bx_status_arguments" "expected 2 arguments, got $#"
[ "$2" = -allowUntrusted ] ||
    bx_fail_as "$bx_status_arguments" "the second argument must be -allowUntrusted"
user_prefs=$1

backend="${CUPS_SERVERBIN:-$bx_cups_serverbin}/backend/lintora"
spool_dir="${bx_root}/var/spool/lintora"
system_prefs="$bx_system_prefs_dir/$bx_prefs_name"

said() {
    printf '%s\n' "$1"
    printf '%s: %s\n' "${0##*/}" "$2" >&2
}

# Our queues, as CUPS spells their names (queue names hold no spaces); fails when CUPS does not
# answer. lpstat fails too when CUPS has no queue at all, and says so (in English: LC_ALL=C).
our_queues() {
    local answer
    # lpstat -r exits 0 either way.
    [ "$(lpstat -r 2>/dev/null)" = "scheduler is running" ] || return 1
    if ! answer=$(lpstat -v 2>&1); then
        [[ $answer == *"No destinations added."* ]] || return 1
        return 0
    fi
    printf '%s\n' "$answer" | sed -n 's/^device for \([^ ]*\): lintora:.*$/\1/p'
}

# The system's default destination, if there is one.
default_queue() {
    lpstat -d 2>/dev/null | sed -n 's/^system default destination: \(.*\)$/\1/p' | head -n 1
}

# How many jobs wait in a queue; fails when CUPS does not answer.
waiting_jobs() {
    local answer line count=0
    answer=$(lpstat -o "$1" 2>/dev/null) || return 1
    while IFS= read -r line; do
        [ -z "$line" ] || count=$((count + 1))
    done <<<"$answer"
    printf '%s' "$count"
}

# Ends the run before anything was removed: CUPS could not tell whether a queue of ours is left.
cups_not_answering() {
    said cups-not-answering "$1; nothing was removed"
    exit "$bx_status_cups_not_answering"
}

is_ours() {
    local device
    device=$(lpstat -v "$1" 2>/dev/null | sed -n 's/^device for [^ ]*: \(.*\)$/\1/p' | head -n 1)
    [[ $device == lintora:* ]]
}

bx_require_root
if [ "$user_prefs" != - ]; then
    [[ $user_prefs == /* ]] ||
        bx_fail_as "$bx_status_arguments" "the user preferences path '$user_prefs' is not absolute"
    [ "${user_prefs##*/}" = "$bx_prefs_name" ] || bx_fail_as "$bx_status_arguments" \
        "the user preferences path '$user_prefs' does not name $bx_prefs_name"
    bx_find_invoking_user
fi

status=0

# First what there is, changing nothing. Without CUPS's tools there can be no queue of ours
# left to remove, unless our backend is still there for one.
have_cups=
if command -v lpstat >/dev/null && command -v lpadmin >/dev/null; then
    have_cups=1
elif [ -e "$backend" ] || [ -L "$backend" ]; then
    cups_not_answering "CUPS's tools (lpstat, lpadmin) are missing, so the print queues cannot be checked"
fi
queues=()
if [ -n "$have_cups" ]; then
    listed=$(our_queues) || cups_not_answering "CUPS does not answer"
    while IFS= read -r queue; do
        [ -z "$queue" ] || queues+=("$queue")
    done <<<"$listed"
    busy=
    for queue in "${queues[@]}"; do
        count=$(waiting_jobs "$queue") || cups_not_answering "CUPS does not answer"
        if [ "$count" -gt 0 ]; then
            # None lost: the queue stays, as it was, until its jobs are printed or cancelled.
            said "busy-queue $queue $count" "the print queue '$queue' still holds $count job(s)"
            busy=1
        fi
    done
    if [ -n "$busy" ]; then
        printf '%s: nothing was removed\n' "${0##*/}" >&2
        exit "$bx_status_jobs_wait"
    fi
fi

# The queues.
if [ ${#queues[@]} -gt 0 ]; then
    default=$(default_queue)
    default_was_ours=
    for queue in "${queues[@]}"; do
        [ "$queue" != "$default" ] || default_was_ours=1
        if error=$(lpadmin -x "$queue" 2>&1); then
            said "removed-queue $queue" "removed the print queue '$queue'"
        else
            printf '%s: cannot remove the print queue %s: %s\n' "${0##*/}" "$queue" "$error" >&2
            status=1
        fi
    done

    if [ -n "$default_was_ours" ] && [ -f "$bx_state_dir/earlier-default" ]; then
        earlier=
        IFS= read -r earlier <"$bx_state_dir/earlier-default" || earlier=
        # Only a printer that still exists and is not ours.
        if [ -n "$earlier" ] && lpstat -v "$earlier" >/dev/null 2>&1 && ! is_ours "$earlier" &&
            lpadmin -d "$earlier" >/dev/null 2>&1; then
            said "restored-default $earlier" "made '$earlier' the default printer again"
        fi
    fi
fi

# Nothing can print through the backend any more, unless a queue stayed.
if [ $status -eq 0 ] && { [ -e "$backend" ] || [ -L "$backend" ]; }; then
    if rm -f -- "$backend"; then
        said removed-backend "removed the backend $backend"
    else
        status=1
    fi
fi

# The spool: jobs the backend kept that the driver has not sent on yet stay where they are.
if [ -d "$spool_dir" ] && [ ! -L "$spool_dir" ]; then
    jobs=$(find "$spool_dir" -maxdepth 1 -type f -name 'job-*.pdf' 2>/dev/null | grep -c .)
    if [ "$jobs" -gt 0 ]; then
        said "kept-jobs $jobs $spool_dir" "kept $spool_dir: it holds $jobs print job(s) not yet sent on"
    elif [ $status -eq 0 ]; then
        rm -rf -- "$spool_dir" && said removed-spool "removed the spool folder $spool_dir"
    fi
fi

# The state, unless a queue stayed: a later run needs its record of the earlier default.
if [ $status -eq 0 ] && { [ -e "$bx_state_dir" ] || [ -L "$bx_state_dir" ]; }; then
    if rm -rf -- "$bx_state_dir"; then
        said removed-state "removed $bx_state_dir"
    else
        status=1
    fi
fi

# The preferences, unless a queue stayed: the driver needs them to send its jobs on.
if [ $status -eq 0 ] && { [ -e "$system_prefs" ] || [ -L "$system_prefs" ]; }; then
    if rm -f -- "$system_prefs"; then
        said removed-system-preferences "removed $system_prefs"
    else
        status=1
    fi
fi
bx_remove_empty_system_prefs_dir

# The user's copy, only when it is a file of that user's (not a link, not someone else's). The
# path is the caller's: it is looked at and removed with that user's rights alone, so that
# nothing is said about, or done in, a folder that user cannot see into. Root's own copy only
# where root alone decides what is there.
if [ $status -eq 0 ] && [ "$user_prefs" != - ]; then
    if [ "$bx_uid" -eq 0 ] && ! bx_roots_place "${user_prefs%/*}"; then
        printf '%s: %s is not in a folder of root'"'"'s alone; left alone\n' "${0##*/}" "$user_prefs" >&2
    else
        # shellcheck disable=SC2016  # expanded by the user's shell, not here
        bx_as_user /bin/bash -c '
            [ -f "$1" ] && [ ! -L "$1" ] || exit 3
            [ -O "$1" ] || exit 4
            rm -f -- "$1"' bexomer-user-copy "$user_prefs" 2>/dev/null
        case $? in
        0) said removed-user-preferences "removed $user_prefs" ;;
        3) ;;
        4) printf '%s: %s is not the user'"'"'s own file; left alone\n' "${0##*/}" "$user_prefs" >&2 ;;
        *) status=1 ;;
        esac
    fi
fi
exit $status
