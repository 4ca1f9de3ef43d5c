# shellcheck shell=bash
# bexomer-common.sh for macOS, which that file sources in place of its own definitions there: the
# same variables and functions, with macOS's paths and tools. A change to one belongs in both.
#
# What differs from Linux:
# - CUPS keeps its backends in /usr/libexec/cups/backend and runs them as _lp; root's group is
#   wheel.
# - The administrator run comes from osascript ("with administrator privileges"), not pkexec,
#   and says nothing about who asked for it. The program runs in the session of the user at the
#   Mac's screen, who owns /dev/console; tests name the user in PKEXEC_UID as on Linux.
# - BSD tools: stat -f, mv without -T (its -h does not follow a link at the target), sudo in
#   place of setpriv, id in place of getent. /bin/bash is version 3.2.
# - A run may keep the environment of the program that asked for it, TMPDIR included, so the
#   private copy is made in /tmp, where other users cannot replace root's files.

export LC_ALL=C
PATH=/usr/sbin:/usr/bin:/sbin:/bin

bx_tmp_dir=${BEXOMER_TMP_DIR:-/tmp}
bx_root=${BEXOMER_ROOT:-}
bx_prefs_name=com.selbo.Bexomer.plist
bx_system_prefs_dir="${bx_root}/Library/Preferences"
# shellcheck disable=SC2034  # used by the scripts that source this file
bx_state_dir="${bx_root}/var/lib/bexomer"
# shellcheck disable=SC2034  # used by the scripts that source this file
bx_cups_serverbin=/usr/libexec/cups bx_cups_user=_lp bx_root_group=wheel

bx_fail() {
    printf '%s: %s\n' "${0##*/}" "$*" >&2
    exit 1
}

# Renames a file over the target: never into a folder, never through a link at the target.
bx_rename_over() {
    if [ -d "$2" ] && [ ! -L "$2" ]; then
        printf '%s: %s is a folder\n' "${0##*/}" "$2" >&2
        return 1
    fi
    mv -f -h -- "$1" "$2"
}

bx_require_root() {
    [ "$(id -u)" -eq 0 ] || bx_fail "needs administrator rights (run it with administrator privileges)"
}

# The user who asked for the run: the user at the Mac's screen (or PKEXEC_UID). Sets bx_uid.
bx_find_invoking_user() {
    bx_uid=${PKEXEC_UID:-$(stat -f %u /dev/console 2>/dev/null)}
    [[ $bx_uid =~ ^[0-9]+$ ]] || bx_fail "the invoking user id '$bx_uid' is not a number"
    id -un "$bx_uid" >/dev/null 2>&1 || bx_fail "the invoking user $bx_uid is unknown"
}

# Runs a command as the invoking user, so that what it reads and writes is bounded by that
# user's own rights. sudo as root asks nothing and starts with a clean environment.
bx_as_user() {
    if [ "$bx_uid" -eq "$(id -u)" ]; then
        "$@"
    else
        sudo -n -u "#$bx_uid" -- "$@"
    fi
}

# Takes the preferences file the program wrote into the temporary folder, refusing anything but
# a plain file of the invoking user's own: another local user may have planted a file or a link
# there. The content is read by the invoking user into a file only root can read (bx_stage).
bx_stage_preferences() {
    local source="${bx_tmp_dir%/}/${bx_prefs_name}" owner
    [ ! -L "$source" ] || bx_fail "$source is a symbolic link; refusing it"
    [ -f "$source" ] || bx_fail "$source is missing or not a regular file"
    owner=$(stat -f %u -- "$source") || bx_fail "cannot read the owner of $source"
    [ "$owner" = "$bx_uid" ] ||
        bx_fail "$source belongs to user $owner, not to the invoking user $bx_uid; refusing it"
    bx_stage=$(mktemp /tmp/bexomer-stage.XXXXXX) || bx_fail "cannot create a private temporary file"
    trap 'rm -f -- "$bx_stage"' EXIT
    bx_as_user cat -- "$source" >"$bx_stage" || bx_fail "cannot read $source"
    [ -s "$bx_stage" ] || bx_fail "$source is empty"
}

# The user's copy: written by the user, mode 0600 (it holds the proxy password), replacing the
# old file by a rename so that no link at the target is followed.
bx_install_user_copy() {
    local target=$1
    [[ $target == /* ]] || bx_fail "the user preferences path '$target' is not absolute"
    [ "${target##*/}" = "$bx_prefs_name" ] ||
        bx_fail "the user preferences path '$target' does not name $bx_prefs_name"
    # shellcheck disable=SC2016  # expanded by the user's shell, not here
    bx_as_user /bin/bash -c '
        set -eu
        umask 077
        target=$1
        dir=${target%/*}
        mkdir -p -- "$dir"
        tmp=$(mktemp -- "$dir/.$2.XXXXXX")
        trap '\''rm -f -- "$tmp"'\'' EXIT
        cat >"$tmp"
        chmod 0600 -- "$tmp"
        if [ -d "$target" ] && [ ! -L "$target" ]; then exit 1; fi
        mv -f -h -- "$tmp" "$target"
        trap - EXIT' bexomer-user-copy "$target" "$bx_prefs_name" <"$bx_stage" ||
        bx_fail "cannot put the preferences in place at $target"
}

# The system copy in /Library/Preferences/: root's, not readable by other users.
bx_install_system_copy() {
    local target="$bx_system_prefs_dir/$bx_prefs_name" tmp
    install -d -m 0755 -- "$bx_system_prefs_dir" || bx_fail "cannot create $bx_system_prefs_dir"
    tmp=$(mktemp -- "$bx_system_prefs_dir/.$bx_prefs_name.XXXXXX") ||
        bx_fail "cannot write into $bx_system_prefs_dir"
    if cat -- "$bx_stage" >"$tmp" && chown 0:0 -- "$tmp" && chmod 0600 -- "$tmp" &&
        bx_rename_over "$tmp" "$target"; then
        return 0
    fi
    rm -f -- "$tmp"
    bx_fail "cannot put the preferences in place at $target"
}
