#!/usr/bin/env bash
# The free flow under a real X server and window manager, in exam mode: the
# pupil moves on with Alt+Right, comes back by a real click on the row of
# question numbers, and "Завершить тест" by the last question's "Далее" brings
# the summary in front of the exam screen; Esc goes back to the questions, the
# summary's "Завершить" ends the test and the journal has it.
# The row's buttons are found on the screen: the question shown is the one
# framed in its own colour.
# Everything started here is stopped at the end, by process id.
#
# usage: free_flow.sh KVELTA EXAMPLES_DIR
set -uo pipefail

app=$1
examples=$2

source "$(dirname "$0")/x11_session.bash"
require_tools Xvfb openbox xdotool xprop xwininfo import convert

start_x_server
mkdir -p "$work/home"
start_window_manager

mkdir -p "$work/run"
cp "$examples"/geography.tst "$examples"/*.bmp "$work/run/"
write_options QuestionMode=0 UseTime=1 TimeCount=30 AddToLog=1 UseHelp=0 Password=0 \
    PassString=teacher StudentMode=0 ExamMode=1 Navigation=0

(cd "$work/run" && HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" QT_QPA_PLATFORM=xcb \
    LC_ALL=C.UTF-8 exec "$app" geography.tst) >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)

main_window() { xdotool search --all --onlyvisible --pid "$app_pid" --name 'Квелта' | head -n1; }
if ! wait_for 30 found main_window; then
    cat "$work/app.log"
    echo "FAIL: the main window did not appear"
    exit 1
fi
main=$(main_window)
xdotool windowactivate --sync "$main" >/dev/null 2>&1
sleep 0.5

login() { xdotool search --all --onlyvisible --pid "$app_pid" --name '^Квелта$' | grep -vx "$main"; }
login_shown() { found login; }
start_test() {
    xdotool windowactivate --sync "$main" >/dev/null 2>&1
    menu_keys Right Right Right Down Return
}
if ! until_done 4 8 login_shown start_test; then
    cat "$work/app.log"
    fail "the login window appeared"
    exit 1
fi
sleep 0.5
xdotool type --delay 30 Ivan
xdotool key Tab
xdotool type --delay 30 Petrov
xdotool key Tab space

exam_screen() { xdotool search --all --onlyvisible --pid "$app_pid" --name '^Тестирование$' | head -n1; }
if ! wait_for 15 found exam_screen; then
    cat "$work/app.log"
    fail "the exam screen appeared"
    exit 1
fi
exam=$(exam_screen)
sleep 1

# The frame of the question shown in the row: its box on the screen, "X Y W H".
current_box() {
    import -window root "$work/screen.png" 2>/dev/null
    # The row stands in the upper part of the screen: only that is read.
    convert "$work/screen.png" -crop 1024x320+0+0 txt:- 2>/dev/null | grep -i '#204A87' |
        sed -n 's/^\([0-9]*\),\([0-9]*\):.*/\1 \2/p' |
        awk 'NR == 1 { x0 = $1; x1 = $1; y0 = $2; y1 = $2 }
             { if ($1 < x0) x0 = $1; if ($1 > x1) x1 = $1; if ($2 < y0) y0 = $2; if ($2 > y1) y1 = $2 }
             END { if (NR) print x0, y0, x1 - x0 + 1, y1 - y0 + 1 }'
}
first=$(current_box)
if [ -n "$first" ]; then pass "the row shows question 1 framed ($first)"; else
    fail "the row shows question 1 framed"
fi
# On by the keyboard: the frame moves one button to the right.
xdotool key alt+Right
sleep 0.7
second=$(current_box)
read -r x1 y1 w1 h1 <<<"$first"
read -r x2 y2 _ _ <<<"$second"
if [ -n "$second" ] && [ "$x2" -gt "$x1" ] && [ "$y2" = "$y1" ]; then
    pass "Alt+Right moves to question 2 ($second)"
else
    fail "Alt+Right moves to question 2 (frame at $second, was $first)"
fi
xdotool key alt+Right
sleep 0.7
# A real click on the row's first number goes back to question 1.
xdotool mousemove $((x1 + w1 / 2)) $((y1 + h1 / 2)) click 1
sleep 0.7
back=$(current_box)
if [ "$back" = "$first" ]; then pass "a click on 1 in the row shows question 1"; else
    fail "a click on 1 in the row shows question 1 (frame at $back)"
fi

# "Далее" on the last question asks first, in front of the exam screen.
summary() { xdotool search --all --onlyvisible --pid "$app_pid" --name '^Квелта - Завершение теста$' | head -n1; }
for _ in $(seq 1 8); do
    xdotool key alt+Right
    sleep 0.3
    found summary && break
done
if wait_for 10 found summary; then
    pass "the summary opens after the last question"
    check_in_front "the summary" "$(summary)"
    xdotool key Escape
    if wait_for 10 gone summary; then pass "Esc goes back to the questions"; else
        fail "Esc goes back to the questions"
    fi
    xwininfo -id "$exam" | grep -q IsViewable && pass "the test goes on" || fail "the test goes on"
else
    fail "the summary opens after the last question"
fi

# Again, and "Завершить": the keyboard stands on "Вернуться к вопросам"
# (questions are without an answer), so the other button is one Tab away.
xdotool key alt+Right
if wait_for 10 found summary; then
    xdotool key Tab space
else
    fail "the summary opens again"
fi
if wait_for 10 gone exam_screen; then pass "Завершить ends the test"; else
    fail "Завершить ends the test"
fi
journal="$work/data/kvelta/test-results.csv"
# Written once the results are on the screen, a moment after the exam screen goes.
journal_row() { grep -q 'все вопросы' "$journal" 2>/dev/null; }
if wait_for 10 journal_row; then pass "the journal has the attempt, every question judged"; else
    fail "the journal has the attempt, every question judged"
fi
[ -f "$journal" ] && sed 's/^/      /' "$journal"

finish free_flow "$work/app.log"
