#!/bin/bash
# Takes the Bexomer printer off this computer again: every print queue whose device is a
# "lintora:" one (never another printer's), the "lintora" backend, its spool folder, the state in
# /var/lib/bexomer, the computer's preferences copy in /Library/Preferences/ and the user's copy.
# Runs as root.
# Arguments: 1 the user's preferences path, or "-" when no user's copy is to be removed (the
#            package's purge, which leaves users' home folders alone); 2 "-allowUntrusted".
# Exits 0 when nothing of ours is left but what it kept on purpose.
#
# All or nothing: it first stops our queues accepting jobs, so that none can arrive between the
# check and the removal, then asks CUPS for their jobs, and removes nothing at all (no queue, nor
# the backend, the spool folder, the state or either preferences copy) when
#  - a queue of ours still holds jobs, which its removal would cancel: each such queue is
#    reported and the run fails with status 19, so that an administrator decides;
#  - CUPS does not answer, or its tools are missing while our backend is installed: a queue of
#    ours may still print through the backend, and the driver needs the preferences to send
#    its jobs on. The run fails with status 20.
# When it refuses, each queue it stopped accepting jobs accepts them again (the queues that were
# accepting are recorded in the state first, so that a run killed in between and run again knows
# them too). Jobs the backend keeps in its spool folder for the driver to send on are never
# deleted: they stay there, with the folder, and are reported.
#
# A run that ends halfway (killed outright) and is run again ends where one whole run ends: every
# step looks at what is there, and the state, with what a later run needs, goes last but the
# preferences.
#
# The default printer: when one of our queues was the default destination, the default that was
# in force before the first install (InstallPkg.sh recorded it) comes back if that printer still
# exists; otherwise CUPS is left without a default, never with one that names a removed queue.
# That one of ours was the default is recorded before the first queue goes: once it has gone,
# CUPS has no default left, and a run that ended there and is run again still restores it.
#
# What it did goes to standard output, one line each, for the program to tell in the user's
# language:
#   removed-queue NAME | removed-backend | removed-state | removed-system-preferences |
#   removed-user-preferences | removed-spool | restored-default NAME | kept-jobs COUNT FOLDER |
#   busy-queue NAME COUNT | cups-not-answering
# and the same in English on standard error, for the log and for the package's purge.
set -uo pipefail
bx_here=${BASH_SOURCE[0]%/*}
[ "$bx_here" != "${BASH_SOURCE[0]}" ] || bx_here=.
# shellcheck source=bexomer-common.sh
. "${bx_here:-/}/bexomer-common.sh" || exit 1

[ $# -eq 2 ] || bx_fail_as "$bx_status_arguments" "expected 2 arguments, got $#"
[ "$2" = -allowUntrusted ] ||
    bx_fail_as "$bx_status_arguments" "the second argument must be -allowUntrusted"
user_prefs=$1

backend="${CUPS_SERVERBIN:-$bx_cups_serverbin}/backend/lintora"
spool_dir="${bx_root}/var/spool/lintora"
system_prefs="$bx_system_prefs_dir/$bx_prefs_name"
# In the state: the queues this run (or one that ended halfway) stopped accepting jobs, and
# that one of ours was the default when the queues began to go.
rejected_record="$bx_state_dir/rejected-queues"
default_record="$bx_state_dir/default-was-ours"

# What it did, for the program and for the log. A reader that has gone changes nothing.
said() {
    printf '%s\n' "$1" 2>/dev/null
    bx_log "$2"
}

# What CUPS has, asked once: whether it answers, its default destination, every queue with its
# device (queue names hold no spaces) and whether it accepts jobs. Fails when CUPS does not
# answer. lpstat fails too when CUPS has no queue at all, and says so (in English: LC_ALL=C).
default=
names=()
devices=()
queues=()
accepting=()
read_destinations() {
    local answer line rest running=
    answer=$(lpstat -r -d -v -a 2>&1) || [[ $answer == *"No destinations added."* ]] || return 1
    while IFS= read -r line; do
        case $line in
        "scheduler is running") running=1 ;;
        "system default destination: "*) default=${line#system default destination: } ;;
        "device for "*": "*)
            rest=${line#device for }
            names+=("${rest%%: *}")
            devices+=("${rest#*: }")
            [[ ${rest#*: } != lintora:* ]] || queues+=("${rest%%: *}")
            ;;
        *" not accepting requests since "*) ;;
        *" accepting requests since "*) accepting+=("${line%% *}") ;;
        esac
    done <<<"$answer"
    [ -n "$running" ]
}

# Whether a word is among the rest.
among() {
    local word=$1 other
    shift
    for other; do [ "$other" != "$word" ] || return 0; done
    return 1
}

# The queues recorded as stopped by this uninstall, that are still ours.
recorded_rejected=()
read_rejected_record() {
    local queue
    [ -f "$rejected_record" ] || return 0
    while IFS= read -r queue; do
        if [ -n "$queue" ] && among "$queue" "${queues[@]}" && ! among "$queue" "${recorded_rejected[@]}"; then
            recorded_rejected+=("$queue")
        fi
    done <"$rejected_record"
}

# Writes a small file in the state folder (root's alone) by a rename.
write_record() {
    local tmp="$bx_state_dir/.record.$$.$RANDOM"
    if (umask 022 && set -C && printf '%s' "$2" >"$tmp") && bx_rename_over "$tmp" "$1"; then
        return 0
    fi
    [ ! -e "$tmp" ] || rm -f -- "$tmp"
    return 1
}

# Each queue this uninstall stopped accepting jobs accepts them again: it removes nothing.
accept_again() {
    if [ ${#recorded_rejected[@]} -gt 0 ] &&
        ! cupsaccept "${recorded_rejected[@]}" >/dev/null 2>&1; then
        bx_log "cannot make the print queues ${recorded_rejected[*]} accept jobs again"
        return 0
    fi
    [ ! -e "$rejected_record" ] || rm -f -- "$rejected_record"
}

# Ends the run before anything was removed: CUPS could not tell whether a queue of ours is left.
cups_not_answering() {
    accept_again
    said cups-not-answering "$1; nothing was removed"
    exit "$bx_status_cups_not_answering"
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
have_state=
if [ -d "$bx_state_dir" ] && [ ! -L "$bx_state_dir" ]; then have_state=1; fi

# First what there is, changing nothing. Without CUPS's tools there can be no queue of ours
# left to remove, unless our backend is still there for one.
have_cups=
if command -v lpstat >/dev/null && command -v lpadmin >/dev/null &&
    command -v cupsreject >/dev/null && command -v cupsaccept >/dev/null; then
    have_cups=1
elif [ -e "$backend" ] || [ -L "$backend" ]; then
    cups_not_answering "CUPS's tools (lpstat, lpadmin, cupsreject, cupsaccept) are missing, so the print queues cannot be checked"
fi
if [ -n "$have_cups" ]; then
    read_destinations || cups_not_answering "CUPS does not answer"
fi

if [ ${#queues[@]} -gt 0 ]; then
    # No job can arrive from here on. Which queues accepted jobs is recorded first.
    read_rejected_record
    for queue in "${queues[@]}"; do
        if among "$queue" "${accepting[@]}" && ! among "$queue" "${recorded_rejected[@]}"; then
            recorded_rejected+=("$queue")
        fi
    done
    if [ -n "$have_state" ] && [ ${#recorded_rejected[@]} -gt 0 ]; then
        write_record "$rejected_record" "$(printf '%s\n' "${recorded_rejected[@]}")"$'\n' ||
            bx_log "cannot record which print queues accepted jobs"
    fi
    cupsreject -r "the printer is being removed" "${queues[@]}" >/dev/null 2>&1 ||
        cups_not_answering "CUPS does not answer"

    # The jobs that wait in them, all queues asked at once; a job's name is "<queue>-<number>".
    jobs=$(lpstat -o 2>/dev/null) || cups_not_answering "CUPS does not answer"
    busy=
    for queue in "${queues[@]}"; do
        count=0
        while read -r job _; do
            number=${job#"$queue"-}
            if [ "$number" != "$job" ] && [[ -n $number && $number != *[!0-9]* ]]; then
                count=$((count + 1))
            fi
        done <<<"$jobs"
        if [ "$count" -gt 0 ]; then
            # None lost: the queue stays, as it was, until its jobs are printed or cancelled.
            said "busy-queue $queue $count" "the print queue '$queue' still holds $count job(s)"
            busy=1
        fi
    done
    if [ -n "$busy" ]; then
        accept_again
        bx_log "nothing was removed"
        exit "$bx_status_jobs_wait"
    fi
fi

# The queues. That one of ours is the default is recorded before the first goes.
restore_default=
if [ -n "$default" ] && among "$default" "${queues[@]}"; then
    restore_default=1
    if [ -n "$have_state" ] && [ ! -f "$default_record" ]; then
        write_record "$default_record" "$default"$'\n' ||
            bx_log "cannot record that a print queue of ours is the default"
    fi
elif [ -z "$default" ] && [ -f "$default_record" ]; then
    restore_default=1
fi
for queue in "${queues[@]}"; do
    if error=$(lpadmin -x "$queue" 2>&1); then
        said "removed-queue $queue" "removed the print queue '$queue'"
    else
        bx_log "cannot remove the print queue $queue: $error"
        status=1
    fi
done

if [ -n "$restore_default" ] && [ -f "$bx_state_dir/earlier-default" ]; then
    earlier=
    IFS= read -r earlier <"$bx_state_dir/earlier-default" || earlier=
    # Only a printer that still exists and is not ours.
    if [ -n "$earlier" ] && among "$earlier" "${names[@]}" && ! among "$earlier" "${queues[@]}" &&
        lpadmin -d "$earlier" >/dev/null 2>&1; then
        said "restored-default $earlier" "made '$earlier' the default printer again"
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
    jobs=0
    for job in "$spool_dir"/job-*.pdf; do
        if [ -f "$job" ] && [ ! -L "$job" ]; then jobs=$((jobs + 1)); fi
    done
    if [ "$jobs" -gt 0 ]; then
        said "kept-jobs $jobs $spool_dir" "kept $spool_dir: it holds $jobs print job(s) not yet sent on"
    elif [ $status -eq 0 ]; then
        rm -rf -- "$spool_dir" && said removed-spool "removed the spool folder $spool_dir"
    fi
fi

# The state, unless a queue stayed: a later run needs its records (the earlier default, the
# queues stopped).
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
remove_user_copy() {
    [ -f "$1" ] && [ ! -L "$1" ] || exit 3
    [ -O "$1" ] || exit 4
    rm -f -- "$1"
}
if [ $status -eq 0 ] && [ "$user_prefs" != - ]; then
    if [ "$bx_uid" -eq 0 ] && ! bx_roots_place "${user_prefs%/*}"; then
        bx_log "$user_prefs is not in a folder of root's alone; left alone"
    else
        bx_user_function remove_user_copy "$user_prefs" 2>/dev/null
        case $? in
        0) said removed-user-preferences "removed $user_prefs" ;;
        3) ;;
        4) bx_log "$user_prefs is not the user's own file; left alone" ;;
        *) status=1 ;;
        esac
    fi
fi
exit $status
