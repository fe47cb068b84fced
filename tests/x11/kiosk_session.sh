#!/usr/bin/env bash
# The exam account's kiosk session (packaging/kvelta-exam-session) under a real
# X server with no window manager, as the display manager starts it:
# - the package named in the exam-package file opens at once;
# - the exam screen covers the screen with nobody to ask for it;
# - the teacher's password stands in front of the exam screen and ends the
#   test, and the journal says so;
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

source "$(dirname "$0")/x11_session.bash"
require_tools Xvfb xdotool xwininfo
give_up() {
    fail "$1"
    echo "--- session output"
    cat "$work/session.log"
    exit 1
}

start_x_server

# --- the session, as the display manager would start it --------------------
mkdir -p "$work/bin" "$work/run" "$work/home"
ln -s "$app" "$work/bin/kvelta"
cp "$examples"/geography.tst "$examples"/*.bmp "$work/run/"
echo "$work/run/geography.tst" >"$work/exam-package"
sed "s|/etc/kvelta/exam-package|$work/exam-package|g" "$session_script" >"$work/session"
write_options QuestionMode=0 UseTime=1 TimeCount=30 AddToLog=1 UseHelp=1 Password=0 \
    PassString=teacher StudentMode=1 ExamMode=1

# From the home folder, as a session starts: the package is found by the
# name in the file alone.
(cd "$work/home" && PATH="$work/bin:$PATH" HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
    QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 exec sh "$work/session") >"$work/session.log" 2>&1 &
session_pid=$!
pids+=($session_pid)

# The script hands itself over to Kvelta, so the session's process is Kvelta's.
windows_named() { xdotool search --all --onlyvisible --pid "$session_pid" --name "$1" | head -n1; }
main_window() { windows_named '^Квелта - География России$'; }
wait_for 30 found main_window || give_up "the session opened the exam package"
pass "the session opened the exam package"
main=$(main_window)

# "Тест" -> "Начать" by the menu bar's keys, the pointer over the window.
login() { windows_named '^Квелта$'; }
login_shown() { found login; }
start_test() {
    point_at "$main"
    menu_keys Right Right Right Down Return
}
until_done 4 8 login_shown start_test || give_up "the login window appeared"
point_at "$(login)"
xdotool type --delay 30 Ivan
xdotool key Tab
xdotool type --delay 30 Petrov
xdotool key Tab space

exam_screen() { windows_named '^Тестирование$'; }
wait_for 15 found exam_screen || give_up "the exam screen appeared"
exam=$(exam_screen)
sleep 1
# With no window manager to ask, the tester makes itself cover the screen.
check_covers_screen "$exam"
# Nothing of the main window shows beside it: every corner is the test's.
for corner in "5 5" "1018 5" "5 762" "1018 762"; do
    eval "$(xdotool mousemove $corner getmouselocation --shell)"
    [ "$WINDOW" = "$exam" ] && pass "the exam screen is at $corner" ||
        fail "the exam screen is at $corner (window $WINDOW, exam $exam)"
done

# "Завершить досрочно..." at the top right, then the teacher's password.
teacher() { windows_named '^Введите пароль учителя$'; }
teacher_shown() { found teacher; }
press_finish() { xdotool mousemove 944 20 click 1; }
until_done 3 5 teacher_shown press_finish ||
    give_up "\"Завершить досрочно...\" asks for the teacher's password"
pass "\"Завершить досрочно...\" asks for the teacher's password"
check_in_front "the teacher's password" "$(teacher)"
point_at "$(teacher)"
xdotool type --delay 30 teacher
xdotool key Return
wait_for 10 gone exam_screen && pass "the teacher's password ends the test" ||
    fail "the teacher's password ends the test"
# The session starts in the home folder, where the log and the journal go.
grep -q 'прервано учителем' "$work/data/kvelta/test-results.csv" 2>/dev/null &&
    pass "the journal records the interrupted attempt" ||
    fail "the journal records the interrupted attempt"

# "Файл" -> "Выход" (the last item): Kvelta ends, and the session with it.
session_ended() { ! kill -0 "$session_pid" 2>/dev/null; }
leave() {
    point_at "$main"
    menu_keys Down Up Return
}
until_done 3 5 session_ended leave && pass "\"Выход\" ends the session" ||
    fail "\"Выход\" ends the session"

finish kiosk_session "$work/session.log"
