#!/usr/bin/env bash
# The windows' layers point one way. The application (src/app) is the top: it
# may include anything and nothing includes it. What every window shares
# (src/ui) is below all windows and includes none of them. The editing pages
# are below the question list whose commands open them. The core's folders
# are ordered too (core_order below).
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

# The pupil's client of the class service runs under the tester's window but
# is Qt Core and Network only: no widget, and nothing of the windows.
report "the class client includes widgets or a window" \
    "$(grep -rnE '#include (<QtWidgets|<Q(Widget|Dialog|Application|MainWindow|MessageBox)>|"(app|ui|shell|tester)/)' class_client || true)"

# The core's folders, lowest first: each may include only itself and the
# folders before it, so no two core folders include each other. The tester's
# and the settings' windows live beside their logic: a file its folder's
# CMakeLists.txt gives to kvelta_gui (or the header of one) is a window's and
# is held to the window rules above instead.
core_order=(platform model settings results tester exchange report service tool)
window_files() {
    awk '/target_sources\(kvelta_gui/ { on = 1 }
         on { for (i = 1; i <= NF; ++i) if ($i ~ /\.cpp\)?$/) { sub(/\)$/, "", $i); print $i } }
         on && /\)/ { on = 0 }' "$1/CMakeLists.txt"
}
for i in "${!core_order[@]}"; do
    folder=${core_order[$i]}
    allowed=$(IFS='|'; echo "${core_order[*]:0:i+1}")
    windows=" $(window_files "$folder" | tr '\n' ' ') "
    found=""
    while IFS= read -r file; do
        base=$(basename "$file")
        [[ $windows == *" ${base%.*}.cpp "* ]] && continue
        bad=$(grep -nE '#include "[a-z_]+/' "$file" | grep -vE "#include \"($allowed)/" || true)
        [[ -n $bad ]] && found+="$(sed "s|^|$file:|" <<<"$bad")"$'\n'
    done < <(find "$folder" -path platform/qt -prune -o \( -name '*.h' -o -name '*.cpp' \) -print | sort)
    report "a core folder includes one above it (order: ${core_order[*]})" "${found%$'\n'}"
done

exit $status
