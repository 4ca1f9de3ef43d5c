# shellcheck shell=bash
# Shared by InstallPkg.sh, CopyPlist.sh and UninstallPkg.sh, which source it: where things live, who asked for the
# run, and how the preferences file the program wrote is put in place. Not a program of its own.
#
# Both scripts run as root, always in an environment their caller fixed: pkexec clears it, and a
# program that already runs as root starts them with a minimal one of its own. The overrides
# below (BEXOMER_ROOT, and CUPS_SERVERBIN and CUPS_SERVER in InstallPkg.sh)
# reach them only when a test passes them to the program's script host explicitly; they point
# the scripts at a folder and a CUPS of the test's own.
#
# The tools that differ between Linux and macOS (stat, mv, ln, setpriv, getent, and CUPS's paths)
# are used through the small functions and variables of the first part below; on macOS
# bexomer-common-macos.sh, sourced at the end, replaces them with its own.
#
# Exit statuses, one for each kind of failure: the program tells the user what went wrong in the
# user's language by the status alone, and keeps the words a script writes to standard error for
# its log. They stay clear of 64 and 77 (the administrator helper's own refusals) and of 126 and
# 127 (pkexec's: the prompt dismissed, rights refused).
#    0  done
#    1  anything else (an unknown user, no private temporary file)
#   10  wrong arguments: their number, an empty printer name or device URI, a user preferences
#       path that is not absolute or does not name the preferences file
#   11  not run as root
#   12  the preferences file the program wrote is missing, not a plain file, unreadable or empty
#   13  another user's file, or a symbolic link, stands where the program's file should be, or its
#       folder is not the program's user's own private folder
#   14  a copy of the preferences cannot be written or put in place (the user's or the system's),
#       also when root would have to write it in a folder that is not root's
#   15  the bundle's driver files (the backend, the printer description) are missing
#   16  CUPS is missing: no backend folder, or no lpadmin
#   17  CUPS answered no queue name or refused the print queue
#   18  the driver cannot be put in place: the backend, the spool folder, the state files
#   19  (uninstall) a print queue of ours still holds jobs: nothing was removed
#   20  (uninstall) CUPS does not answer (or its tools are missing while our backend is
#       installed), so whether a queue of ours still points at the backend is unknown: nothing
#       was removed

# A run that has begun changing the machine finishes: a terminal that goes away (hang-up), an
# interrupt or a terminate request stops nothing halfway, and writing to a reader that has gone
# (a broken pipe) fails that write alone. Children inherit this; a run that must end, ends by
# SIGKILL, and running it again ends where one whole run ends.
trap '' HUP INT TERM PIPE
export LC_ALL=C
PATH=/usr/sbin:/usr/bin:/sbin:/bin

bx_root=${BEXOMER_ROOT:-}
bx_prefs_name=com.selbo.Bexomer.plist
bx_system_prefs_dir="${bx_root}/Library/Preferences"
# shellcheck disable=SC2034  # used by the scripts that source this file
bx_state_dir="${bx_root}/var/lib/bexomer"
# CUPS's programs folder, the user it runs backends as, and root's group.
# shellcheck disable=SC2034  # used by the scripts that source this file
bx_cups_serverbin=/usr/lib/cups bx_cups_user=lp bx_root_group=root

# shellcheck disable=SC2034  # used by the scripts that source this file
bx_status_arguments=10 bx_status_not_root=11 bx_status_no_file=12 bx_status_in_the_way=13 \
    bx_status_copy=14 bx_status_driver_files=15 bx_status_no_cups=16 bx_status_queue=17 \
    bx_status_driver=18 bx_status_jobs_wait=19 bx_status_cups_not_answering=20

# Ends the script with a message for the log and the status of the failure's kind (above). A
# script that has begun changing the machine names in bx_undo the function that puts back what
# it changed; that runs first (in the script's own shell, not in a command substitution). A
# message that cannot be written (standard error gone) changes nothing of the outcome.
bx_undo=
bx_fail_as() {
    local status=$1 undo=$bx_undo
    shift
    printf '%s: %s\n' "${0##*/}" "$*" >&2 2>/dev/null
    if [ -n "$undo" ] && [ "${BASHPID:-$$}" = "$$" ]; then
        bx_undo=
        "$undo"
    fi
    exit "$status"
}

# Says something for the log on standard error; never fails, whoever reads it has gone.
bx_log() {
    printf '%s: %s\n' "${0##*/}" "$*" >&2 2>/dev/null
    return 0
}
bx_fail() { bx_fail_as 1 "$@"; }

# --- The tools (bexomer-common-macos.sh has macOS's) -------------------------------------------

# The owner's user id of a file (of a link itself, not what it leads to).
bx_owner_of() { stat -c %u -- "$1"; }

# The owner's user id and the permission bits in octal ("1000 700"), of a link itself too.
bx_owner_and_mode_of() { stat -c '%u %a' -- "$1"; }
# The same for several paths in one run, a line each in their order.
bx_owners_and_modes_of() { stat -c '%u %a' -- "$@"; }

# A new file in /tmp (the environment is fixed, so no TMPDIR) that only root can read.
bx_private_tmp() { mktemp; }

# Renames a file over the target: never into a folder, never through a link at the target.
bx_rename_over() { mv -f -T -- "$1" "$2"; }
# The same with the rights of the user whose preferences these are.
bx_user_rename_over() { bx_as_user mv -f -T -- "$1" "$2"; }

# A second name (a hard link) for the file at the first path, a link itself when it is one.
bx_second_name() { ln -T -- "$1" "$2"; }

# The group of a user id, which must be a known user's.
bx_group_of() {
    local entry gid
    [[ $1 =~ ^[0-9]+$ ]] || bx_fail "the user id '$1' is not a number"
    entry=$(getent passwd "$1") || bx_fail "the user $1 is unknown"
    IFS=: read -r _ _ _ gid _ <<<"$entry"
    printf '%s' "$gid"
}

# Runs a command as the given user and group, with that user's other groups.
bx_as() {
    local uid=$1 gid=$2
    shift 2
    if [ "$uid" -eq "$EUID" ]; then
        "$@"
    else
        setpriv --reuid="$uid" --regid="$gid" --init-groups -- "$@"
    fi
}

# The system's preferences folder once it is empty, and the folder above it: on Linux both are
# ours, made by the first install.
bx_remove_empty_system_prefs_dir() {
    rmdir -- "$bx_system_prefs_dir" 2>/dev/null && rmdir -- "${bx_system_prefs_dir%/*}" 2>/dev/null
    return 0
}

bx_require_root() {
    [ "$EUID" -eq 0 ] ||
        bx_fail_as "$bx_status_not_root" "needs administrator rights (run it through pkexec)"
}

# --- What the scripts do ------------------------------------------------------------------------

# Set as the run goes on; whatever is left of them when the script ends is removed.
bx_stage=
bx_system_tmp=
bx_user_tmp=
bx_scratch=

bx_cleanup() {
    local left=()
    [ -z "$bx_stage" ] || left+=("$bx_stage")
    [ -z "$bx_system_tmp" ] || left+=("$bx_system_tmp")
    [ -z "$bx_scratch" ] || left+=("$bx_scratch")
    [ ${#left[@]} -eq 0 ] || rm -rf -- "${left[@]}"
    [ -z "$bx_user_tmp" ] || bx_as_user rm -f -- "$bx_user_tmp"
}
trap bx_cleanup EXIT

# Who asked for the run. The program's user wrote the temporary file: pkexec says who called
# it; without pkexec the program already runs as root and started us itself. The preferences are
# that user's too, except when root runs the program through sudo: then they are the preferences
# of the user who ran sudo. Sets bx_writer_uid and bx_writer_gid, bx_uid and bx_gid.
bx_find_invoking_user() {
    bx_writer_uid=${PKEXEC_UID:-$EUID}
    bx_writer_gid=$(bx_group_of "$bx_writer_uid") || exit 1
    bx_uid=${PKEXEC_UID:-${SUDO_UID:-$bx_writer_uid}}
    if [ "$bx_uid" = "$bx_writer_uid" ]; then
        bx_gid=$bx_writer_gid
    else
        bx_gid=$(bx_group_of "$bx_uid") || exit 1
    fi
}

# Runs a function of this shell with the rights of the user whose preferences these are: in a
# subshell when that is our own user, else in a shell of that user's given the function's text.
bx_user_function() {
    local name=$1
    shift
    if [ "$bx_uid" -eq "$EUID" ]; then
        ("$name" "$@")
    else
        bx_as_user /bin/bash -c "$(declare -f "$name"); $name \"\$@\"" bexomer-user-copy "$@"
    fi
}

# Runs a command as the user whose preferences these are, or as the program's user, so that
# what it reads and writes is bounded by that user's own rights.
bx_as_user() { bx_as "$bx_uid" "$bx_gid" "$@"; }
bx_as_writer() { bx_as "$bx_writer_uid" "$bx_writer_gid" "$@"; }

# Whether root alone decides what is in a folder: it and every folder above it that exists are
# root's (a link too: root's own, such as macOS's /var), and one that others may write to is
# sticky (/tmp), where nobody else can rename or remove root's entries. Root creates, writes,
# renames and removes only in such folders; in any other it would act where a user decides
# (a link swapped in between two steps leads root's write anywhere).
bx_roots_place() {
    local path=$1 paths=() listed owner mode at=0
    while :; do
        if [ -e "$path" ] || [ -L "$path" ]; then paths+=("$path"); fi
        [ -n "$path" ] && [ "$path" != / ] || break
        path=${path%/*}
        [ -n "$path" ] || path=/
    done
    [ ${#paths[@]} -gt 0 ] || return 0
    listed=$(bx_owners_and_modes_of "${paths[@]}") || return 1
    while read -r owner mode; do
        [ "$owner" = 0 ] || return 1
        if [ ! -L "${paths[at]}" ] && [ $((8#$mode & 8#022)) -ne 0 ] && [ $((8#$mode & 8#1000)) -eq 0 ]; then
            return 1
        fi
        at=$((at + 1))
    done <<<"$listed"
    [ "$at" -eq ${#paths[@]} ]
}

# Takes the preferences file the program wrote (the path it gives, in a folder it made for this
# save), refusing anything but a plain file of the program's user in a folder of that user's that
# only that user may enter (mode 0700): nobody else can have put it there or swapped it. The
# content is read by that user into a file only root can read (bx_stage). Then the file and its
# folder are removed, by the same user: the proxy password must not linger.
bx_stage_preferences() {
    local source=$1 folder owner mode
    if [[ $source != /* ]] || [ "${source##*/}" != "$bx_prefs_name" ]; then
        bx_fail_as "$bx_status_arguments" "the written preferences '$source' are not a path to $bx_prefs_name"
    fi
    folder=${source%/*}
    if [ -L "$folder" ] || [ ! -d "$folder" ]; then
        bx_fail_as "$bx_status_no_file" "the folder of $source is missing or a link"
    fi
    # The folder's owner and mode, and the file's owner when it is a plain file, in one look.
    local paths=("$folder") listed
    if [ ! -L "$source" ] && [ -f "$source" ]; then paths+=("$source"); fi
    listed=$(bx_owners_and_modes_of "${paths[@]}") ||
        bx_fail_as "$bx_status_no_file" "cannot read the owner of $folder"
    read -r owner mode <<<"$listed"
    if [ "$owner" != "$bx_writer_uid" ] || [ "$mode" != 700 ]; then
        bx_fail_as "$bx_status_in_the_way" "$folder (user $owner, mode $mode) is not a private folder of the invoking user $bx_writer_uid; refusing it"
    fi
    [ ! -L "$source" ] || bx_fail_as "$bx_status_in_the_way" "$source is a symbolic link; refusing it"
    [ -f "$source" ] && [ ${#paths[@]} -eq 2 ] ||
        bx_fail_as "$bx_status_no_file" "$source is missing or not a regular file"
    read -r owner mode <<<"${listed#*$'\n'}"
    [ "$owner" = "$bx_writer_uid" ] || bx_fail_as "$bx_status_in_the_way" \
        "$source belongs to user $owner, not to the invoking user $bx_writer_uid; refusing it"
    bx_stage=$(bx_private_tmp) || bx_fail "cannot create a private temporary file"
    bx_as_writer cat -- "$source" >"$bx_stage" || bx_fail_as "$bx_status_no_file" "cannot read $source"
    bx_as_writer rm -f -- "$source" || bx_log "cannot remove $source"
    bx_as_writer rmdir -- "$folder" 2>/dev/null || true
    [ -s "$bx_stage" ] || bx_fail_as "$bx_status_no_file" "$source is empty"
}

# Both copies are written beside their targets first and only then put in place, so that a copy
# that cannot be written leaves both targets as they were. Everything that would make putting
# them in place fail is found here, before a script changes anything: neither target may be a
# folder or a link (a rename would fail on the one and replace the other).
#
# The user's copy: written by the user, mode 0600 (it holds the proxy password), so that nothing
# at the user's path is followed with root's rights. The system copy in /Library/Preferences/:
# root's, not readable by other users.
bx_prepare_copies() {
    local target=$1 system_target="$bx_system_prefs_dir/$bx_prefs_name"
    [[ $target == /* ]] ||
        bx_fail_as "$bx_status_arguments" "the user preferences path '$target' is not absolute"
    [ "${target##*/}" = "$bx_prefs_name" ] || bx_fail_as "$bx_status_arguments" \
        "the user preferences path '$target' does not name $bx_prefs_name"
    bx_user_target=$target
    # Root's own copy (a root run without another user): only where root alone decides.
    if [ "$bx_uid" -eq 0 ]; then
        local dir=${target%/*}
        bx_roots_place "$dir" || bx_fail_as "$bx_status_copy" \
            "refusing to write root's preferences into $dir, which is not root's alone"
        if [ ! -d "$dir" ]; then
            (umask 077 && mkdir -p -- "$dir") || bx_fail_as "$bx_status_copy" "cannot create $dir"
            bx_roots_place "$dir" || bx_fail_as "$bx_status_copy" \
                "refusing to write root's preferences into $dir, which is not root's alone"
        fi
    fi

    if [ -d "$system_target" ] || [ -L "$system_target" ]; then
        bx_fail_as "$bx_status_copy" "$system_target is a folder or a link; refusing to replace it"
    fi
    [ -d "$bx_system_prefs_dir" ] || install -d -m 0755 -- "$bx_system_prefs_dir" ||
        bx_fail_as "$bx_status_copy" "cannot create $bx_system_prefs_dir"
    # mktemp makes the file root's own, mode 0600.
    bx_system_tmp=$(mktemp -- "$bx_system_prefs_dir/.$bx_prefs_name.XXXXXX") ||
        bx_fail_as "$bx_status_copy" "cannot write into $bx_system_prefs_dir"
    if ! cat -- "$bx_stage" >"$bx_system_tmp" || ! chown 0:0 -- "$bx_system_tmp"; then
        bx_fail_as "$bx_status_copy" "cannot write the preferences into $bx_system_prefs_dir"
    fi

    bx_user_tmp=$(bx_user_function bx_write_user_copy "$target" "$bx_prefs_name" <"$bx_stage")
    case $? in
    0) ;;
    4)
        bx_user_tmp=
        bx_fail_as "$bx_status_copy" "$target is a folder or a link; refusing to replace it"
        ;;
    *)
        bx_user_tmp=
        bx_fail_as "$bx_status_copy" "cannot write the preferences beside $target"
        ;;
    esac
}

# Run with the user's rights (bx_user_function): writes standard input beside the user's copy
# ($1, of the name $2), mode 0600, and prints the new file's path. Fails with 4 when a folder or
# a link stands at the copy's path.
bx_write_user_copy() {
    local dir=${1%/*} tmp
    umask 077
    if [ -d "$1" ] || [ -L "$1" ]; then exit 4; fi
    [ -d "$dir" ] || mkdir -p -- "$dir" || exit 1
    tmp=$(mktemp -- "$dir/.$2.XXXXXX") || exit 1
    if cat >"$tmp"; then
        printf '%s\n' "$tmp"
        exit 0
    fi
    rm -f -- "$tmp"
    exit 1
}

# Puts both prepared copies in place by renames, which never follow a link at the target. The
# system copy goes first and its old file is kept under a second name until the user's copy is
# in place too, so that it can be put back should that fail.
bx_replace_copies() {
    local target="$bx_system_prefs_dir/$bx_prefs_name" old=
    if [ -e "$target" ] || [ -L "$target" ]; then
        old="$bx_system_prefs_dir/.$bx_prefs_name.old.$$"
        if [ -e "$old" ] || [ -L "$old" ]; then rm -f -- "$old"; fi
        bx_second_name "$target" "$old" || bx_fail_as "$bx_status_copy" "cannot put the preferences in place at $target"
    fi
    if ! bx_rename_over "$bx_system_tmp" "$target"; then
        [ -z "$old" ] || rm -f -- "$old"
        bx_fail_as "$bx_status_copy" "cannot put the preferences in place at $target"
    fi
    bx_system_tmp=
    if ! bx_user_rename_over "$bx_user_tmp" "$bx_user_target"; then
        if [ -n "$old" ]; then
            bx_rename_over "$old" "$target"
        else
            rm -f -- "$target"
        fi
        bx_fail_as "$bx_status_copy" "cannot put the preferences in place at $bx_user_target"
    fi
    bx_user_tmp=
    [ -z "$old" ] || rm -f -- "$old"
}

# The text of a string under a key of an XML property list, as the program writes it; nothing
# when the key is missing, failing when the value is no string.
bx_plist_string() {
    awk -v key="<key>$1</key>" '
    { text = text $0 "\n" }
    END {
        at = index(text, key)
        if (at == 0) exit 0
        rest = substr(text, at + length(key))
        sub(/^[ \t\r\n]*/, "", rest)
        if (substr(rest, 1, 9) == "<string/>") exit 0
        if (substr(rest, 1, 8) != "<string>") exit 1
        rest = substr(rest, 9)
        stop = index(rest, "</string>")
        if (stop == 0) exit 1
        value = substr(rest, 1, stop - 1)
        gsub(/&lt;/, "<", value)
        gsub(/&gt;/, ">", value)
        gsub(/&quot;/, "\"", value)
        gsub(/&apos;/, "\047", value)
        gsub(/&amp;/, "\\&", value)
        printf "%s", value
    }' "$2"
}

# The spool's limits, which the backend reads from $bx_state_dir/spool-limits (see the backend,
# src/backend/lintora.cpp): from the staged preferences, each a number of MiB ("0": none), or its
# default when the preferences lack it or hold something else (said on standard error).
bx_spool_limit() {
    local key=$1 default=$2 value
    value=$(bx_plist_string "$key" "$bx_stage") || value='?'
    value=${value#"${value%%[![:space:]]*}"}
    value=${value%"${value##*[![:space:]]}"}
    if [ -z "$value" ]; then
        printf '%s' "$default"
    elif [[ $value =~ ^[0-9]{1,9}$ ]]; then
        printf '%s' "$((10#$value))"
    else
        printf '%s: %s is not a number of MB; taking %s\n' "${0##*/}" "$key" "$default" >&2
        printf '%s' "$default"
    fi
}

bx_write_spool_limits() {
    local max min tmp
    max=$(bx_spool_limit SpoolMaxJobMB 256)
    min=$(bx_spool_limit SpoolMinFreeMB 1024)
    tmp=$(mktemp -- "$bx_state_dir/.spool-limits.XXXXXX") || return 1
    if printf 'SpoolMaxJobMB=%s\nSpoolMinFreeMB=%s\n' "$max" "$min" >"$tmp" &&
        chmod 0644 -- "$tmp" && bx_rename_over "$tmp" "$bx_state_dir/spool-limits"; then
        return 0
    fi
    rm -f -- "$tmp"
    return 1
}

# macOS has other tools (BSD stat, mv and ln, sudo for setpriv, no getent) and other CUPS paths.
case $OSTYPE in
darwin*)
    bx_common=${BASH_SOURCE[0]%/*}
    [ "$bx_common" != "${BASH_SOURCE[0]}" ] || bx_common=.
    # shellcheck source=bexomer-common-macos.sh
    . "${bx_common:-/}/bexomer-common-macos.sh" || exit 1
    bx_owners_and_modes_of() {
        local path
        for path; do bx_owner_and_mode_of "$path" || return 1; done
    }
    ;;
esac
