#!/usr/bin/env bash
# The include check must catch what it is there for: on a copy of the
# source tree, each planted include below must fail it and be named, and the
# copy without one must pass.
# usage: planted_include.sh CHECK SRC_DIR
set -euo pipefail
check=${1:?usage: planted_include.sh CHECK SRC_DIR}
src=${2:?usage: planted_include.sh CHECK SRC_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$src" "$work/src"

bash "$check" "$work/src" >"$work/out" 2>&1 || { echo "the unchanged tree fails:"; cat "$work/out"; exit 1; }

# file in the copy | include planted at its end
plants=(
    'results/item_analysis.cpp|report/class_report.h'
    'settings/options.cpp|results/database.h'
    'model/packet.h|tester/answer_check.h'
    'platform/cp1251.cpp|model/packet.h'
    'exchange/gift.cpp|ui/app_state.h'
    'report/class_report.h|tool/policy_command.h'
    'ui/icons.cpp|shell/statistics_window.h'
)
status=0
for plant in "${plants[@]}"; do
    file=${plant%%|*}
    include=${plant#*|}
    cp "$work/src/$file" "$work/saved"
    printf '#include "%s"\n' "$include" >>"$work/src/$file"
    if bash "$check" "$work/src" >"$work/out" 2>&1; then
        echo "not caught: $file including $include"
        status=1
    elif ! grep -q "^\./$file:\|^$file:" "$work/out"; then
        echo "caught, but $file is not named:"
        cat "$work/out"
        status=1
    fi
    cp "$work/saved" "$work/src/$file"
done
exit $status
