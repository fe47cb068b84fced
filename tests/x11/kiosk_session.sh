#!/usr/bin/env bash
# The exam account's kiosk session (packaging/kvelta-exam-session) under a real
# X server with no window manager, as the display manager starts it:
# - the package named in the exam-package file opens at once;
# - the exam screen covers the screen with nobody to ask for it;
# - the teacher's password ends the test, and the journal says so;
# - "Выход" ends Kvelta and with it the session.
# The session script is run as installed, except that it reads the package's
# name from a file of the test's own instead of /etc/kvelta/exam-package.
# Everything started here is stopped at the end, by process id.
#
# usage: kiosk_session.sh KVELTA EXAMPLES_DIR
set -uo pipefail

app=$1
examples=$2
session_script="$(cd "$(dirname "$0")/../../packaging" && pwd)/kvelta-exam-session"

for tool in Xvfb xdotool xwininfo; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)"
        exit 77
    fi
done
if [ -e /etc/kvelta/registry.ini ]; then
    echo "SKIP: this machine has a machine policy, which every run would read"
    exit 77
fi

work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        pid=${pids[i]}
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
pass() { echo "ok:   $*"; }
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
found() { [ -n "$("$1")" ]; }
gone() { [ -z "$("$1")" ]; }
wait_for() {
    local seconds=$1
    shift
    local end=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -ge "$end" ] && return 1
        sleep 0.2
    done
}
give_up() {
    fail "$1"
    echo "--- session output"
    cat "$work/session.log"
    exit 1
}

# --- an X server and nothing else ------------------------------------------
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
if ! wait_for 20 test -s "$work/display"; then
    cat "$work/xvfb.log"
    echo "FAIL: Xvfb did not start"
    exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
echo "display $DISPLAY"

# --- the session, as the display manager would start it --------------------
mkdir -p "$work/bin" "$work/config/kvelta" "$work/run" "$work/home"
ln -s "$app" "$work/bin/kvelta"
cp "$examples"/geography.tst "$examples"/*.bmp "$work/run/"
echo "$work/run/geography.tst" >"$work/exam-package"
sed "s|/etc/kvelta/exam-package|$work/exam-package|g" "$session_script" >"$work/session"
printf '%s\r\n' '[HKEY_LOCAL_MACHINE\Software\KV]' QuestionMode=0 UseTime=1 TimeCount=30 \
    AddToLog=1 UseHelp=1 Password=0 PassString=teacher StudentMode=1 ExamMode=1 \
    >"$work/config/kvelta/registry.ini"

# From the home folder, as a session starts: the package is found by the
# name in the file alone.
(cd "$work/home" && PATH="$work/bin:$PATH" HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
    QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 exec sh "$work/session") >"$work/session.log" 2>&1 &
session_pid=$!
pids+=($session_pid)

# The script hands itself over to Kvelta, so the session's process is Kvelta's.
main_window() { xdotool search --all --onlyvisible --pid "$session_pid" --name '^Квелта - География России$' | head -n1; }
wait_for 30 found main_window || give_up "the session opened the exam package"
pass "the session opened the exam package"
main=$(main_window)

# Without a window manager the keyboard goes to the window under the pointer.
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
sleep 0.5

# "Тест" -> "Начать" by the menu bar's keys (Latin keys only: see exam_mode.sh).
login() { xdotool search --all --onlyvisible --pid "$session_pid" --name '^Квелта$' | head -n1; }
for attempt in 1 2 3 4; do
    xdotool key Escape
    sleep 0.3
    xdotool key Escape
    sleep 0.5
    xdotool key alt
    sleep 0.5
    xdotool key Right Right Right
    sleep 0.3
    xdotool key Down
    sleep 0.7
    xdotool key Return
    wait_for 8 found login && break
done
found login || give_up "the login window appeared"
# The login sits in the middle of the screen, under the pointer.
eval "$(xdotool getwindowgeometry --shell "$(login)")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
sleep 0.3
xdotool type --delay 30 Ivan
xdotool key Tab
xdotool type --delay 30 Petrov
xdotool key Tab space

exam_screen() { xdotool search --all --onlyvisible --pid "$session_pid" --name '^Тестирование$' | head -n1; }
wait_for 15 found exam_screen || give_up "the exam screen appeared"
exam=$(exam_screen)
sleep 1
geometry=$(xwininfo -id "$exam")
if grep -q 'Absolute upper-left X: *0$' <<<"$geometry" &&
    grep -q 'Absolute upper-left Y: *0$' <<<"$geometry" &&
    grep -q 'Width: 1024$' <<<"$geometry" && grep -q 'Height: 768$' <<<"$geometry"; then
    pass "with no window manager the exam screen covers the screen (1024x768 at 0,0)"
else
    fail "with no window manager the exam screen covers the screen"
    echo "$geometry"
fi
# Nothing of the main window shows beside it: every corner is the test's.
for corner in "5 5" "1018 5" "5 762" "1018 762"; do
    eval "$(xdotool mousemove $corner getmouselocation --shell)"
    [ "$WINDOW" = "$exam" ] && pass "the exam screen is at $corner" ||
        fail "the exam screen is at $corner (window $WINDOW, exam $exam)"
done

# "Завершить досрочно..." at the top right, then the teacher's password.
teacher() { xdotool search --all --onlyvisible --pid "$session_pid" --name '^Введите пароль учителя$' | head -n1; }
eval "$(xdotool getwindowgeometry --shell "$exam")"
for attempt in 1 2 3; do
    xdotool mousemove $((WIDTH - 80)) 20 click 1
    wait_for 5 found teacher && break
done
found teacher || give_up "\"Завершить досрочно...\" asks for the teacher's password"
pass "\"Завершить досрочно...\" asks for the teacher's password"
eval "$(xdotool getwindowgeometry --shell "$(teacher)")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
sleep 0.3
xdotool type --delay 30 teacher
xdotool key Return
wait_for 10 gone exam_screen && pass "the teacher's password ends the test" ||
    fail "the teacher's password ends the test"
# The session starts in the home folder, where the log and the journal go.
journal="$work/home/test-results.csv"
grep -q 'прервано учителем' "$journal" 2>/dev/null &&
    pass "the journal records the interrupted attempt" ||
    fail "the journal records the interrupted attempt"

# "Файл" -> "Выход" (the last item): Kvelta ends, and the session with it.
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
sleep 0.3
session_ended() { ! kill -0 "$session_pid" 2>/dev/null; }
for attempt in 1 2 3; do
    xdotool key Escape
    sleep 0.3
    xdotool key alt
    sleep 0.5
    xdotool key Down
    sleep 0.5
    xdotool key Up
    sleep 0.3
    xdotool key Return
    wait_for 5 session_ended && break
done
session_ended && pass "\"Выход\" ends the session" || fail "\"Выход\" ends the session"

if [ "$failures" -gt 0 ]; then
    echo "--- session output"
    cat "$work/session.log"
    echo "kiosk_session: $failures check(s) failed"
    exit 1
fi
echo "kiosk_session: all checks passed"
