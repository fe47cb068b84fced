#!/usr/bin/env bash
# A real Delete and Ctrl+Z under openbox, as a teacher presses them: Delete on
# a question of the list asks first (Enter answers the box's default, "Да"),
# the question goes, and Ctrl+Z brings it back whole. Each step is saved with
# Ctrl+S and read back from the file: 7 questions after the delete, and after
# the undo the 8 questions of the package as it was (the command-line tool's
# dump of the saved file equals that of the original).
#
# usage: undo_delete.sh KVELTA EXAMPLES_DIR
set -uo pipefail

app=$1
examples=$2
tool="$(dirname "$app")/../tool/kvelta-tool"

source "$(dirname "$0")/x11_session.bash"
require_tools Xvfb openbox xdotool xprop

start_x_server 1366x768
start_window_manager

mkdir -p "$work/run"
cp "$examples"/geography.tst "$examples"/*.bmp "$work/run/"
cp "$examples"/geography.tst "$work/original.tst"
package="$work/run/geography.tst"
write_options QuestionMode=0 UseTime=0 AddToLog=0 UseHelp=0 Password=0 StudentMode=0

(cd "$work/run" && HOME="$work/home" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb \
    LC_ALL=C.UTF-8 exec "$app" geography.tst) >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)

window_named() { xdotool search --all --onlyvisible --pid "$app_pid" --name "$1" | head -n1; }
main_window() { window_named '^Квелта - '; }
question_box() { window_named '^Квелта - Внимание!$'; }
questions_in_file() { sed -n 's/^Number=\([0-9]*\).*/\1/p' "$package" | head -n1; }
file_has() { [ "$(questions_in_file)" = "$1" ]; }

if ! wait_for 30 found main_window; then
    cat "$work/app.log"
    echo "FAIL: the main window did not appear"
    exit 1
fi
main=$(main_window)
xdotool windowactivate --sync "$main" >/dev/null 2>&1
sleep 1

# The list has the focus after opening: the package node, then question 1.
xdotool key Home Down
sleep 0.3
xdotool key Delete
if wait_for 10 found question_box; then
    pass "Delete asks before the question goes"
    xdotool key Return
else
    fail "Delete asks before the question goes"
fi
wait_for 10 gone question_box || fail "the question box closed"
xdotool windowactivate --sync "$main" >/dev/null 2>&1
xdotool key ctrl+s
if wait_for 10 file_has 7; then
    pass "Да deleted the question (7 left in the saved file)"
else
    fail "Да deleted the question: the file says $(questions_in_file)"
fi

xdotool key ctrl+z
sleep 0.5
xdotool key ctrl+s
if wait_for 10 file_has 8; then
    pass "Ctrl+Z brought the question back (8 in the saved file)"
else
    fail "Ctrl+Z brought the question back: the file says $(questions_in_file)"
fi
"$tool" dump "$work/original.tst" >"$work/original.json"
"$tool" dump "$package" >"$work/saved.json"
if cmp -s "$work/original.json" "$work/saved.json"; then
    pass "the package after undo is the package as it was, every field"
else
    fail "the package after undo is the package as it was"
    diff "$work/original.json" "$work/saved.json"
fi
[ -n "${KVELTA_X11_SHOTS:-}" ] && import -window root "$KVELTA_X11_SHOTS/undo-delete.png"

finish undo_delete "$work/app.log"
