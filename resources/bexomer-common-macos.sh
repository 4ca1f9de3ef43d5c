# shellcheck shell=bash
# The macOS part of bexomer-common.sh, which sources it at its end on macOS: the same tool
# functions and variables as that file's first part, with macOS's paths and tools. What the
# scripts do is written once, in bexomer-common.sh; a tool function changed there belongs here
# too.
#
# What differs from Linux:
# - CUPS keeps its backends in /usr/libexec/cups/backend and runs them as _lp; root's group is
#   wheel.
# - The administrator run comes from osascript ("with administrator privileges"), not pkexec.
#   The program starts the command line in the same fixed environment as on Linux and names its
#   own user in PKEXEC_UID, as pkexec would; a program run as root through sudo passes SUDO_UID.
# - BSD tools: stat -f, mv without -T (its -h does not follow a link at the target), ln whose
#   hard links follow a link unless told -P, sudo in place of setpriv, id in place of getent.
#   /bin/bash is version 3.2.
# - /Library/Preferences belongs to the system: the uninstall never removes the folder.
# - CUPS's tools speak the language of the system's settings whatever LC_ALL says, unless
#   SOFTWARE and LANG name one; the scripts read their English.

export SOFTWARE=bexomer LANG=C

# shellcheck disable=SC2034  # used by the scripts that source this file
bx_cups_serverbin=/usr/libexec/cups bx_cups_user=_lp bx_root_group=wheel

bx_owner_of() { stat -f %u -- "$1"; }
bx_owner_and_mode_of() { stat -f '%u %Lp' -- "$1"; }

# /tmp named outright: a run may have kept the program's TMPDIR, a folder of the user's.
bx_private_tmp() { mktemp /tmp/bexomer-stage.XXXXXX; }

bx_rename_over() {
    if [ -d "$2" ] && [ ! -L "$2" ]; then
        printf '%s: %s is a folder\n' "${0##*/}" "$2" >&2
        return 1
    fi
    mv -f -h -- "$1" "$2"
}

# shellcheck disable=SC2016  # expanded by the user's shell, not here
bx_user_rename_over() {
    bx_as_user /bin/bash -c '
        if [ -d "$2" ] && [ ! -L "$2" ]; then
            printf "%s: %s is a folder\n" "$0" "$2" >&2
            exit 1
        fi
        mv -f -h -- "$1" "$2"' "${0##*/}" "$1" "$2"
}

bx_second_name() {
    if [ -d "$2" ] && [ ! -L "$2" ]; then
        printf '%s: %s is a folder\n' "${0##*/}" "$2" >&2
        return 1
    fi
    ln -P -- "$1" "$2"
}

bx_group_of() {
    local gid
    [[ $1 =~ ^[0-9]+$ ]] || bx_fail "the user id '$1' is not a number"
    gid=$(id -g "$1" 2>/dev/null) || bx_fail "the user $1 is unknown"
    printf '%s' "$gid"
}

# sudo as root asks nothing and starts the command with a clean environment, the user's primary
# group (the one bx_group_of names) and the user's other groups.
bx_as() {
    local uid=$1
    shift 2
    if [ "$uid" -eq "$(id -u)" ]; then
        "$@"
    else
        sudo -n -u "#$uid" -- "$@"
    fi
}

# /Library/Preferences is the system's own.
bx_remove_empty_system_prefs_dir() { return 0; }

bx_require_root() {
    # shellcheck disable=SC2154  # set by bexomer-common.sh, which sources this file
    [ "$(id -u)" -eq 0 ] || bx_fail_as "$bx_status_not_root" \
        "needs administrator rights (run it with administrator privileges)"
}
