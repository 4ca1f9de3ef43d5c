# shellcheck shell=bash
# Shared by InstallPkg.sh and CopyPlist.sh, which source it: where things live, who asked for the
# run, and how the preferences file the program wrote is put in place. Not a program of its own.
#
# Both scripts run as root. pkexec starts them with a clean environment, so the overrides below
# (BEXOMER_TMP_DIR, BEXOMER_ROOT, and CUPS_SERVERBIN and CUPS_SERVER in InstallPkg.sh) cannot be
# injected by the user who asks for the run; they exist so that tests can point the scripts at a
# folder and a CUPS of their own.

export LC_ALL=C
PATH=/usr/sbin:/usr/bin:/sbin:/bin

# macOS has other tools (BSD stat and mv, sudo for setpriv, no getent) and other CUPS paths: the
# scripts take its own file there instead of the rest of this one.
if [ "$(uname -s)" = Darwin ]; then
    # shellcheck source=bexomer-common-macos.sh
    . "$(dirname -- "${BASH_SOURCE[0]}")/bexomer-common-macos.sh" || exit 1
    return 0
fi

bx_tmp_dir=${BEXOMER_TMP_DIR:-/tmp}
bx_root=${BEXOMER_ROOT:-}
bx_prefs_name=com.selbo.Bexomer.plist
bx_system_prefs_dir="${bx_root}/Library/Preferences"
# shellcheck disable=SC2034  # used by the scripts that source this file
bx_state_dir="${bx_root}/var/lib/bexomer"
# CUPS's programs folder, the user it runs backends as, and root's group.
# shellcheck disable=SC2034  # used by the scripts that source this file
bx_cups_serverbin=/usr/lib/cups bx_cups_user=lp bx_root_group=root

bx_fail() {
    printf '%s: %s\n' "${0##*/}" "$*" >&2
    exit 1
}

# Renames a file over the target: never into a folder, never through a link at the target.
bx_rename_over() {
    mv -f -T -- "$1" "$2"
}

bx_require_root() {
    [ "$(id -u)" -eq 0 ] || bx_fail "needs administrator rights (run it through pkexec)"
}

# The user who asked for the run, which is the user the program runs as: pkexec says who called
# it; without pkexec the program already runs as root and started us itself. Sets bx_uid and
# bx_gid.
bx_find_invoking_user() {
    bx_uid=${PKEXEC_UID:-$(id -u)}
    [[ $bx_uid =~ ^[0-9]+$ ]] || bx_fail "the invoking user id '$bx_uid' is not a number"
    local entry
    entry=$(getent passwd "$bx_uid") || bx_fail "the invoking user $bx_uid is unknown"
    IFS=: read -r _ _ _ bx_gid _ <<<"$entry"
}

# Runs a command as the invoking user, so that what it reads and writes is bounded by that
# user's own rights.
bx_as_user() {
    if [ "$bx_uid" -eq "$(id -u)" ]; then
        "$@"
    else
        setpriv --reuid="$bx_uid" --regid="$bx_gid" --init-groups -- "$@"
    fi
}

# Takes the preferences file the program wrote into the temporary folder, refusing anything but
# a plain file of the invoking user's own: another local user may have planted a file or a link
# there. The content is read by the invoking user into a file only root can read (bx_stage).
bx_stage_preferences() {
    local source="${bx_tmp_dir%/}/${bx_prefs_name}" owner
    [ ! -L "$source" ] || bx_fail "$source is a symbolic link; refusing it"
    [ -f "$source" ] || bx_fail "$source is missing or not a regular file"
    owner=$(stat -c %u -- "$source") || bx_fail "cannot read the owner of $source"
    [ "$owner" = "$bx_uid" ] ||
        bx_fail "$source belongs to user $owner, not to the invoking user $bx_uid; refusing it"
    bx_stage=$(mktemp) || bx_fail "cannot create a private temporary file"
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
        mv -f -T -- "$tmp" "$target"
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
        mv -f -T -- "$tmp" "$target"; then
        return 0
    fi
    rm -f -- "$tmp"
    bx_fail "cannot put the preferences in place at $target"
}
