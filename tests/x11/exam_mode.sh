#!/usr/bin/env bash
# Exam mode under a real X server and window manager: Xvfb and openbox on a
# display of their own (Xvfb picks a free one), another program's window
# beside the application, and the test driven as a student and a teacher
# would, checked with xdotool, xprop and xwininfo:
# - the tester covers the screen, on top, frameless;
# - Alt+F4 and the window manager's close request leave it open;
# - Alt+Tab does not move the focus to the other window, and when that window
#   takes the focus anyway the tester comes back (the loss is in the journal);
# - the hint, a message and the teacher's password stand in front of the
#   exam screen (the point in the middle of each shows it);
# - a wrong teacher's password is refused, the right one ends the test once
#   the wait after the wrong one is over.
# Everything started here is stopped at the end, by process id.
#
# usage: exam_mode.sh KVELTA EXAMPLES_DIR
set -uo pipefail

app=$1
examples=$2

source "$(dirname "$0")/x11_session.bash"
require_tools Xvfb openbox xdotool xprop xwininfo wmctrl xmessage
is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

# --- X server and window manager -------------------------------------------
start_x_server

mkdir -p "$work/home"
start_window_manager

# Another program's window, for Alt+Tab to switch to.
xmessage -name other -title other -geometry 300x80+20+20 "another program" >/dev/null 2>&1 &
pids+=($!)
wait_for 10 xdotool search --onlyvisible --name '^other$' || fail "the other window appeared"
other=$(xdotool search --onlyvisible --name '^other$' | head -n1)

# --- the application in exam mode -------------------------------------------
mkdir -p "$work/run"
cp "$examples"/geography.tst "$examples"/*.bmp "$work/run/"
# The first question gets a hint.
sed -i 's/^Help1=\r$/Help1=hint.hlp\r/; s/^Context1=\r$/Context1=1\r/' "$work/run/geography.tst"
printf '<html><body><p><a name="1"></a>Байкал</p></body></html>' >"$work/run/hint.html"
write_options QuestionMode=0 UseTime=1 TimeCount=30 AddToLog=1 UseHelp=1 Password=0 \
    PassString=teacher StudentMode=0 ExamMode=1 Navigation=1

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

# "Тест" -> "Начать" by the menu bar's keys: three menus to the right, down
# to the first item.
login() { xdotool search --all --onlyvisible --pid "$app_pid" --name '^Квелта$' | grep -vx "$main"; }
login_shown() { found login; }
start_test() {
    xdotool windowactivate --sync "$main" >/dev/null 2>&1
    menu_keys Right Right Right Down Return
}
if ! until_done 4 8 login_shown start_test; then
    fail "the login window appeared"
    echo "--- windows of the application"
    for w in $(xdotool search --all --pid "$app_pid" 2>/dev/null); do
        echo "$w $(xdotool getwindowname "$w" 2>/dev/null)"
    done
    echo "active: $(xdotool getactivewindow 2>/dev/null)"
    echo "--- application output"
    cat "$work/app.log"
    exit 1
fi
wait_for 5 is_active "$(login)" || fail "the login window has the focus"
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

# Covers the screen, on top, frameless.
check_covers_screen "$exam"
state=$(xprop -id "$exam" _NET_WM_STATE)
if grep -q _NET_WM_STATE_FULLSCREEN <<<"$state" && grep -q _NET_WM_STATE_ABOVE <<<"$state"; then
    pass "full screen and above other windows ($state)"
else
    fail "full screen and above other windows ($state)"
fi
# flags, functions, decorations, ...: decorations asked for, and none.
if xprop -id "$exam" _MOTIF_WM_HINTS | grep -Eq '= 0x[0-9a-f]*[2367abef], 0x[0-9a-f]+, 0x0,'; then
    pass "frameless"
else
    fail "frameless ($(xprop -id "$exam" _MOTIF_WM_HINTS))"
fi
# Each corner of the screen shows the exam screen (or the window manager's
# frame around it), not the other window.
frame=$(xwininfo -children -id "$exam" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
for corner in "5 5" "1018 5" "5 762" "1018 762" "40 40"; do
    eval "$(xdotool mousemove $corner getmouselocation --shell)"
    if [ "$WINDOW" = "$exam" ] || [ "$WINDOW" = "$((frame))" ]; then
        pass "the exam screen is at $corner"
    else
        fail "the exam screen is at $corner (window $WINDOW; exam $exam, frame $frame)"
    fi
done
active() { xdotool getactivewindow 2>/dev/null; }
[ "$(active)" = "$exam" ] && pass "the exam screen has the focus" || fail "the exam screen has the focus"

# The hint (the first question's), from the keyboard: past the options to
# "Далее", on to "Подсказка".
hint() { xdotool search --all --onlyvisible --pid "$app_pid" --name '^Квелта - Помощь$' | head -n1; }
price() { xdotool search --all --onlyvisible --pid "$app_pid" --name '^Квелта - Подсказка$' | head -n1; }
xdotool key Tab Tab space
# The hint tells its price first; Enter takes its first button, "Да".
if wait_for 10 found price; then
    check_in_front "the hint's price" "$(price)"
    xdotool key Return
else
    fail "the hint tells its price first"
fi
if wait_for 10 found hint; then
    pass "the hint opens"
    check_in_front "the hint" "$(hint)"
    stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | tr -d ',' | tr ' ' '\n' | grep '^0x')
    above=$(grep -n -x "$(printf '0x%x' "$(hint)")" <<<"$stacking" | cut -d: -f1)
    below=$(grep -n -x "$(printf '0x%x' "$exam")" <<<"$stacking" | cut -d: -f1)
    [ -n "$above" ] && [ -n "$below" ] && [ "$above" -gt "$below" ] &&
        pass "the window manager stacks the hint above the exam screen" ||
        fail "the window manager stacks the hint above the exam screen ($stacking)"
    xdotool key Escape
    wait_for 10 gone hint || fail "Esc closes the hint"
else
    fail "the hint opens"
fi
xdotool windowactivate "$exam" >/dev/null 2>&1
sleep 0.5

# Alt+F4 and Alt+Tab reach neither the window manager nor the other window:
# the keyboard is held, so the window manager does not even ask the test to
# close (which would bring up the teacher's password).
teacher() { xdotool search --all --onlyvisible --pid "$app_pid" --name '^Введите пароль учителя$' | head -n1; }
xdotool key alt+F4
sleep 1
if xwininfo -id "$exam" | grep -q IsViewable; then pass "Alt+F4 leaves the test open"; else
    fail "Alt+F4 leaves the test open"
fi
gone teacher && pass "Alt+F4 does not reach the window manager" ||
    fail "Alt+F4 does not reach the window manager (it asked to close the test)"
# The test would take the focus back from another window anyway; watch that
# it never leaves, even for a moment.
xdotool key alt+Tab
seen=""
for _ in $(seq 1 25); do
    seen="$seen $(active)"
    sleep 0.04
done
if [ -z "$(tr ' ' '\n' <<<"$seen" | grep -v "^$exam\$" | grep .)" ]; then
    pass "Alt+Tab leaves the focus on the test"
else
    fail "Alt+Tab leaves the focus on the test (active windows:$seen)"
fi

# Another program takes the focus: the test comes back to the front.
xdotool windowactivate "$other" >/dev/null 2>&1
if wait_for 5 is_active "$exam"; then pass "the test takes the focus back"; else
    fail "the test takes the focus back (active $(active))"
fi

# The window manager's close request asks for the teacher's password.
wmctrl -i -c "$exam"
if wait_for 10 found teacher; then pass "the close request asks for the teacher's password"; else
    fail "the close request asks for the teacher's password"
fi
xwininfo -id "$exam" | grep -q IsViewable && pass "the close request leaves the test open" ||
    fail "the close request leaves the test open"
dialog=$(teacher)
[ -n "$dialog" ] && [ "$(active)" = "$dialog" ] && pass "the password dialog is in front" ||
    fail "the password dialog is in front (active $(active))"

# A wrong password: a message, and the test goes on.
xdotool type --delay 30 student
xdotool key Return
# The message is the only window of the application titled with the title
# word alone now that the login is gone; wait for it rather than for a time.
message() { login; }
if wait_for 10 found message; then pass "a wrong password is answered with a message"; else
    fail "a wrong password is answered with a message"
fi
check_in_front "the message" "$(message)"
xdotool key Return # the message's OK
wait_for 10 gone message || fail "the message closes on Enter"
wait_for 5 is_active "$(teacher)" || fail "the password dialog has the focus again"
xwininfo -id "$exam" | grep -q IsViewable && pass "a wrong password leaves the test open" ||
    fail "a wrong password leaves the test open"

check_in_front "the teacher's password" "$(teacher)"

# The teacher's password ends the test; OK too early after the wrong one is
# not looked at, so Enter is pressed until the wait is over.
xdotool type --delay 30 teacher
press_ok() { xdotool key Return; }
exam_gone() { gone exam_screen; }
until_done 5 2 exam_gone press_ok
if wait_for 10 gone exam_screen; then pass "the teacher's password ends the test"; else
    fail "the teacher's password ends the test"
fi

journal="$work/data/kvelta/test-results.csv"
if grep -q 'прервано учителем' "$journal" 2>/dev/null; then
    pass "the journal records the interrupted attempt"
else
    fail "the journal records the interrupted attempt"
fi
if grep -q 'окно теста теряло фокус: [0-9][0-9]:[0-9][0-9]:[0-9][0-9]' "$journal" 2>/dev/null; then
    pass "the journal records when the focus was lost"
else
    fail "the journal records when the focus was lost"
fi
[ -f "$journal" ] && sed 's/^/      /' "$journal"

finish exam_mode "$work/app.log"
