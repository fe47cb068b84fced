#!/usr/bin/env bash
# The windows' layers point one way. The application (src/app) is the top: it
# may include anything and nothing includes it. What every window shares
# (src/ui) is below all windows and includes none of them. The editing pages
# are below the question list whose commands open them.
# usage: check_includes.sh SRC_DIR
set -euo pipefail
cd "${1:?usage: check_includes.sh SRC_DIR}"

status=0
report() {
    [[ -z $2 ]] && return
    printf '%s:\n%s\n' "$1" "$2"
    status=1
}
includes() { grep -rnE --include=*.h --include=*.cpp "#include \"$2" $1 || true; }

report "includes the application from below it" \
    "$(includes . 'app/' | grep -v '^\./app/' || true)"
report "shared by the windows, yet includes a window" "$(includes ui '(app|shell|editors)/')"
report "an editing page includes the question list's folder" "$(includes editors 'shell/')"

# A tester or settings header is a window's unless it is core, and the core
# has no Qt at all.
while IFS= read -r line; do
    header=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$line")
    if grep -q '#include <Q' "$header"; then
        report "shared by the windows, yet includes a window" "$line"
    fi
done < <(includes ui '(tester|settings)/')

# The class service's rules are core: no Qt, and nothing of its HTTP layer.
report "the class service's rules include Qt or the HTTP layer" \
    "$(grep -rnE '#include (<Q|"server/)' service || true)"

exit $status
