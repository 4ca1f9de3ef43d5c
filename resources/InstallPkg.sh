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
# All or nothing: every precondition is checked before the first change (the arguments, the
# preferences file, both copies written beside their targets, neither target a folder or a link,
# CUPS answering with a queue name to use). A failure after that puts back what was there: a
# queue it made is removed, a queue it updated gets its earlier device, description, printer
# description and options (error policy, shared) back, and so do other queues of ours whose error
# policy it set; the backend, the spool folder and the state are as they were. The earlier
# options are those the scheduler saved in its printers.conf.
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
bx_here=${BASH_SOURCE[0]%/*}
[ "$bx_here" != "${BASH_SOURCE[0]}" ] || bx_here=.
# shellcheck source=bexomer-common.sh
. "${bx_here:-/}/bexomer-common.sh" || exit 1

[ $# -eq 8 ] || bx_fail_as "$bx_status_arguments" "expected 8 arguments, got $#"
printer_name=$2 device_uri=$3 user_prefs=$5 written_prefs=$8
[ "$4" = UID ] || bx_fail_as "$bx_status_arguments" \
    "argument 4 must be UID: the print user ID is read from the preferences"
# Root installs what lies beside this script, never what a caller points at.
resources=$(cd -- "${bx_here:-/}" && pwd -P) ||
    bx_fail "cannot find the folder of $0"
while [[ $resources == //* ]]; do resources=${resources#/}; done
# The same folder (device and inode), however the caller wrote it ("//" in front included).
if [ ! -d "$1" ] || [ ! "$1" -ef "$resources" ]; then
    bx_fail_as "$bx_status_arguments" "the resources folder '$1' is not this script's folder $resources"
fi

backend_dir="${CUPS_SERVERBIN:-$bx_cups_serverbin}/backend"
backend="$backend_dir/lintora"
spool_dir="${bx_root}/var/spool/lintora"
cups_user=$bx_cups_user
error_policy=abort-job
# The scheduler's own files: printers.conf, and each queue's printer description in ppd/.
cups_serverroot=${CUPS_SERVERROOT:-/etc/cups}
utf8_continuation=$'\x80'-$'\xbf'

# Without leading or trailing "-", "." or "_".
trimmed() {
    local name=$1
    while [[ $name == [-._]* ]]; do name=${name:1}; done
    while [[ $name == *[-._] ]]; do name=${name%?}; done
    printf '%s' "$name"
}

# Valid UTF-8 text cut to at most $2 bytes, never inside a character.
cut_utf8() {
    local text=$1 max=$2 cut
    if [ ${#text} -le "$max" ]; then
        printf '%s' "$text"
        return
    fi
    cut=${text:0:max}
    if [[ ${text:max:1} == [$utf8_continuation] ]]; then
        while [[ $cut == *[$utf8_continuation] ]]; do cut=${cut%?}; done
        cut=${cut%?}
    fi
    printf '%s' "$cut"
}

# The queue name for a printer name that is valid UTF-8.
queue_name_for() {
    local name=${1//[!A-Za-z0-9._$'\x80'-$'\xff'-]/_}
    while [[ $name == *__* ]]; do name=${name//__/_}; done
    name=$(trimmed "$name")
    name=$(cut_utf8 "$name" 127)
    printf '%s' "${name:-Bexomer}"
}

# The queue name with the suffix "_<n>", still at most 127 bytes.
numbered_name() {
    local suffix="_$2" name
    name=$(cut_utf8 "$1" $((127 - ${#suffix})))
    printf '%s%s' "$(trimmed "$name")" "$suffix"
}

# What CUPS has, asked once: its default destination, and every queue (names hold no spaces)
# with its device. Fails when CUPS does not answer.
default_destination=
queue_names=()
queue_devices=()
read_destinations() {
    local answer line rest
    if ! answer=$(lpstat -d -v 2>&1) && [[ $answer != *"No destinations added."* ]]; then
        bx_log "$answer"
        return 1
    fi
    while IFS= read -r line; do
        case $line in
        "system default destination: "*) default_destination=${line#system default destination: } ;;
        "device for "*": "*)
            rest=${line#device for }
            queue_names+=("${rest%%: *}")
            queue_devices+=("${rest#*: }")
            ;;
        esac
    done <<<"$answer"
}

# Whether a queue name is free, names our own queue or someone else's: prints "free", or "ours"
# or "other" followed by the queue's name as CUPS spells it. CUPS compares queue names without
# regard to (ASCII) case.
queue_state() {
    local at state=free
    shopt -s nocasematch
    for at in "${!queue_names[@]}"; do
        if [[ ${queue_names[at]} == "$1" ]]; then
            if [[ ${queue_devices[at]} == lintora:* ]]; then state="ours"; else state="other"; fi
            state="$state ${queue_names[at]}"
            break
        fi
    done
    shopt -u nocasematch
    printf '%s\n' "$state"
}

# The queue to create or update for a printer name: the first of its names that is free or ours.
choose_queue() {
    local base candidate state n
    base=$(queue_name_for "$1")
    candidate=$base
    for ((n = 2; n <= 1000; n++)); do
        state=$(queue_state "$candidate")
        case $state in
        free) printf '%s' "$candidate" && return 0 ;;
        "ours "*) printf '%s' "${state#ours }" && return 0 ;;
        esac
        candidate=$(numbered_name "$base" "$n")
    done
    return 1
}

# The earlier settings of our queues (saved_names), as the scheduler saved them in printers.conf:
# description, error policy and whether shared. The scheduler writes that file within a while of
# a change (DirtyCleanInterval, half a minute by default): a queue it does not list yet keeps its
# device and printer description alone when put back.
saved_found=()
saved_info=()
saved_policy=()
saved_shared=()
read_saved_settings() {
    local line name='' at wanted
    [ -f "$cups_serverroot/printers.conf" ] || return 0
    while IFS= read -r line; do
        case $line in
        "<Printer "*">" | "<DefaultPrinter "*">")
            name=${line#* }
            name=${name%>}
            wanted=
            for at in "${!saved_names[@]}"; do
                [ "${saved_names[at]}" != "$name" ] || wanted=$at
            done
            [ -z "$wanted" ] || saved_found[wanted]=1
            ;;
        "</Printer>" | "</DefaultPrinter>") wanted= ;;
        "Info "*) [ -z "$wanted" ] || saved_info[wanted]=${line#Info } ;;
        "ErrorPolicy "*) [ -z "$wanted" ] || saved_policy[wanted]=${line#ErrorPolicy } ;;
        "Shared "*) [ -z "$wanted" ] || saved_shared[wanted]=${line#Shared } ;;
        esac
    done <"$cups_serverroot/printers.conf"
}

# Writes a small root-owned file by a rename, never through a link at the target ($2: the umask
# that gives its mode). Only root writes in the state folder.
write_state_file() {
    local target=$1 mask=$2 tmp="$bx_state_dir/.state.$$.$RANDOM"
    if (umask "$mask" && set -C && printf '%s' "$3" >"$tmp") && bx_rename_over "$tmp" "$target"; then
        return 0
    fi
    [ ! -e "$tmp" ] || rm -f -- "$tmp"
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

# The spool folder cannot be made where something other than a folder stands.
for folder in "${spool_dir%/*}" "$spool_dir"; do
    if { [ -e "$folder" ] || [ -L "$folder" ]; } && [ ! -d "$folder" ]; then
        bx_fail_as "$bx_status_driver" "cannot create the spool folder $spool_dir: $folder is not a folder"
    fi
done

# The queue, and what CUPS has. The printer name as one line of valid UTF-8 (bytes that are not
# UTF-8 dropped); as the queue's description at most 127 bytes of it.
read_destinations ||
    bx_fail_as "$bx_status_queue" "cannot find a queue name for '$printer_name': CUPS does not answer"
valid_name=$(iconv -f UTF-8 -t UTF-8 -c 2>/dev/null <<<"$printer_name"; printf x)
valid_name=${valid_name%x}
valid_name=${valid_name%$'\n'}
queue=$(choose_queue "$valid_name") ||
    bx_fail_as "$bx_status_queue" "cannot find a queue name for '$printer_name' that is free or ours"
description=$(cut_utf8 "${valid_name//[[:cntrl:]]/ }" 127)
# Ours, made by earlier installs: the one to update, and others under other names.
queue_was_there=
saved_names=()
for at in "${!queue_names[@]}"; do
    if [[ ${queue_devices[at]} == lintora:* ]]; then
        saved_names+=("${queue_names[at]}")
        [ "${queue_names[at]}" != "$queue" ] || queue_was_there=${#saved_names[@]}
    fi
done
# The default destination before our first queue: the uninstall makes it the default again.
earlier_default=
if [ -n "$default_destination" ] &&
    [ "$(queue_state "$default_destination")" = "other $default_destination" ]; then
    earlier_default=$default_destination
fi

# What is there now, for putting it back: the queues' settings, the backend and the queue's
# printer description (copied aside), whether the folders exist, and the state files.
state_files=(last-queue print-user-id spool-limits earlier-default)
state_masks=(022 077 022 022)
state_had=()
state_text=()
state_dir_was_there=
spool_was_there=
spool_parent_was_there=
backend_was_there=
if [ ${#saved_names[@]} -gt 0 ]; then read_saved_settings; fi
to_save=()
if [ -e "$backend" ] || [ -L "$backend" ]; then
    backend_was_there=1
    to_save+=("$backend")
fi
if [ -n "$queue_was_there" ] && [ -f "$cups_serverroot/ppd/$queue.ppd" ]; then
    to_save+=("$cups_serverroot/ppd/$queue.ppd")
fi
if [ ${#to_save[@]} -gt 0 ]; then
    bx_scratch=$(mktemp -d /tmp/bexomer-install.XXXXXX) && cp -p -P -- "${to_save[@]}" "$bx_scratch/" ||
        bx_fail_as "$bx_status_driver" "cannot keep a copy of the backend and the printer description"
fi
if [ -d "$bx_state_dir" ] && [ ! -L "$bx_state_dir" ]; then
    state_dir_was_there=1
    for at in "${!state_files[@]}"; do
        state_had[at]=
        if [ -f "$bx_state_dir/${state_files[at]}" ]; then
            state_had[at]=1
            IFS= read -r -d '' "state_text[at]" <"$bx_state_dir/${state_files[at]}"
        fi
    done
fi
[ -d "$spool_dir" ] && spool_was_there=1
[ -d "${spool_dir%/*}" ] && spool_parent_was_there=1

# Puts back what this run changed, after a failure.
queue_made=
queue_changed=
state_dir_made=
policies_changed=
# shellcheck disable=SC2317  # run through bx_undo
undo_install() {
    local at name options
    if [ -n "$state_dir_made" ]; then
        rm -rf -- "$bx_state_dir"
    elif [ -n "$state_dir_was_there" ]; then
        for at in "${!state_files[@]}"; do
            if [ -n "${state_had[at]}" ]; then
                write_state_file "$bx_state_dir/${state_files[at]}" "${state_masks[at]}" "${state_text[at]}"
            elif [ -e "$bx_state_dir/${state_files[at]}" ]; then
                rm -f -- "$bx_state_dir/${state_files[at]}"
            fi
        done
    fi
    if [ -n "$queue_made" ]; then
        lpadmin -x "$queue" >/dev/null 2>&1 || bx_log "cannot remove the print queue '$queue' again"
    fi
    for at in "${!saved_names[@]}"; do
        name=${saved_names[at]}
        if [ "$name" = "$queue" ] && [ -n "$queue_changed" ]; then
            options=(-v "${queue_devices_saved[at]}")
            [ -z "${saved_found[at]:-}" ] || options+=(-D "${saved_info[at]:-}")
            [ ! -f "$bx_scratch/$queue.ppd" ] || options+=(-P "$bx_scratch/$queue.ppd")
        elif [ -n "$policies_changed" ] && [ "${saved_policy[at]:-$error_policy}" != "$error_policy" ]; then
            options=()
        else
            continue
        fi
        [ -z "${saved_policy[at]:-}" ] || options+=(-o "printer-error-policy=${saved_policy[at]}")
        case ${saved_shared[at]:-} in
        Yes) options+=(-o printer-is-shared=true) ;;
        No) options+=(-o printer-is-shared=false) ;;
        esac
        lpadmin -p "$name" "${options[@]}" >/dev/null 2>&1 ||
            bx_log "cannot put back the settings of the print queue '$name'"
    done
    if [ -z "$spool_was_there" ]; then
        rmdir -- "$spool_dir" 2>/dev/null
        [ -n "$spool_parent_was_there" ] || rmdir -- "${spool_dir%/*}" 2>/dev/null
    fi
    if [ -n "$backend_was_there" ]; then
        bx_rename_over "$bx_scratch/lintora" "$backend" || bx_log "cannot put back the backend $backend"
    elif [ -e "$backend" ]; then
        rm -f -- "$backend"
    fi
    bx_log "put back what was there before this install"
}
queue_devices_saved=()
for at in "${!saved_names[@]}"; do
    for other in "${!queue_names[@]}"; do
        [ "${queue_names[other]}" != "${saved_names[at]}" ] || queue_devices_saved[at]=${queue_devices[other]}
    done
done

# From here on the machine changes.
bx_undo=undo_install

# The driver: the backend, and its spool folder, which only CUPS's user may enter.
install -o root -g "$bx_root_group" -m 0755 -- "$resources/lintora" "$backend" ||
    bx_fail_as "$bx_status_driver" "cannot install the backend into $backend_dir"
if { [ -n "$spool_parent_was_there" ] || install -d -m 0755 -- "${spool_dir%/*}"; } &&
    install -d -o "$cups_user" -g "$cups_user" -m 0700 -- "$spool_dir"; then
    :
else
    bx_fail_as "$bx_status_driver" "cannot create the spool folder $spool_dir"
fi

# The queue, enabled and accepting jobs. Installing it again updates it. Its error policy: a
# job the backend fails with an unforeseen status is aborted, and the queue goes on. The backend
# itself says which failures are worth a retry (see resources/lintora); CUPS's own default,
# stop-printer, would stop the queue for every user until an administrator starts it again.
if [ -n "$queue_was_there" ]; then queue_changed=1; else queue_made=1; fi
error=$(lpadmin -p "$queue" -E -v "$device_uri" -P "$resources/lintora.ppd" -D "$description" \
    -o printer-is-shared=false -o printer-error-policy="$error_policy" 2>&1) ||
    bx_fail_as "$bx_status_queue" "cannot create the print queue '$queue' for '$printer_name': $error"
# Queues of ours made by earlier installs, under other names, get the same policy.
policies_changed=1
for other in "${saved_names[@]}"; do
    [ "$other" != "$queue" ] || continue
    lpadmin -p "$other" -o printer-error-policy="$error_policy" >/dev/null 2>&1 ||
        bx_log "cannot set the error policy of the print queue $other"
done

# What the default-printer script and the driver need to know later.
if [ -z "$state_dir_was_there" ]; then
    install -d -m 0755 -- "$bx_state_dir" || bx_fail_as "$bx_status_driver" "cannot create $bx_state_dir"
    state_dir_made=1
fi
write_state_file "$bx_state_dir/last-queue" 022 "$queue"$'\n' ||
    bx_fail_as "$bx_status_driver" "cannot record the queue name in $bx_state_dir"
write_state_file "$bx_state_dir/print-user-id" 077 "$print_user_id"$'\n' ||
    bx_fail_as "$bx_status_driver" "cannot record the print user ID in $bx_state_dir"
bx_write_spool_limits ||
    bx_fail_as "$bx_status_driver" "cannot record the spool's limits in $bx_state_dir"
if [ -n "$earlier_default" ] && [ ! -f "$bx_state_dir/earlier-default" ]; then
    write_state_file "$bx_state_dir/earlier-default" 022 "$earlier_default"$'\n' ||
        bx_fail_as "$bx_status_driver" "cannot record the earlier default printer in $bx_state_dir"
fi

# The preferences, in the user's path and in /Library/Preferences/.
bx_replace_copies
bx_undo=
exit 0
