#!/bin/bash
# Puts the preferences file the program has just written (in a folder of its own) in place: in
# the user's preferences path (owned by the user, mode 0600) and in /Library/Preferences/ (root's,
# mode 0600). Runs as root.
# Arguments: 1 the user's preferences path, 2 "-allowUntrusted", 3 the file the program wrote.
# Exits 0 exactly when both copies are in place; otherwise both are as they were, and the status
# says why (bexomer-common.sh lists them).
# When the printer is installed, the spool's limits the preferences hold are handed to the
# backend as well (/var/lib/bexomer/spool-limits), before the copies are put in place.
set -uo pipefail
bx_here=${BASH_SOURCE[0]%/*}
[ "$bx_here" != "${BASH_SOURCE[0]}" ] || bx_here=.
# shellcheck source=bexomer-common.sh
. "${bx_here:-/}/bexomer-common.sh" || exit 1

[ $# -eq 3 ] || bx_fail_as "$bx_status_arguments" "expected 3 arguments, got $#"
bx_require_root
bx_find_invoking_user
bx_stage_preferences "$3"
bx_prepare_copies "$1"
if [ -d "$bx_state_dir" ] && [ ! -L "$bx_state_dir" ]; then
    bx_write_spool_limits ||
        bx_fail_as "$bx_status_driver" "cannot record the spool's limits in $bx_state_dir"
fi
bx_replace_copies
exit 0
