#!/usr/bin/env bash
# SIGTERM sent from another console to the real program, under a real X
# server with no window manager:
# - in exam mode, during a test, the first SIGTERM asks for the teacher's
#   password and the program stays; a second one within a few seconds ends
#   it, with the journal's row "программа закрыта" written and the attempt
#   left open in the results store;
# - the next start offers to continue it, and "Нет" asks for the teacher's
#   password before a fresh attempt begins; the old one is then kept as
#   closed;
# - outside exam mode SIGTERM ends the program at once and cleanly, the
#   attempt left open to continue.
# Everything started here is stopped at the end, by process id.
#
# usage: exam_signal.sh KVELTA EXAMPLES_DIR
set -uo pipefail

app=$1
examples=$2

source "$(dirname "$0")/x11_session.bash"
require_tools Xvfb xdotool xwininfo sqlite3
give_up() {
    fail "$1"
    echo "--- application output"
    cat "$work/app.log"
    exit 1
}

start_x_server
mkdir -p "$work/run" "$work/home"
cp "$examples"/geography.tst "$examples"/*.bmp "$work/run/"
store="$work/data/kvelta/results.sqlite"
journal="$work/data/kvelta/test-results.csv"

app_pid=
start_app() {
    (cd "$work/run" && HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" QT_QPA_PLATFORM=xcb \
        LC_ALL=C.UTF-8 exec "$app" geography.tst) >>"$work/app.log" 2>&1 &
    app_pid=$!
    pids+=($app_pid)
}
running() { kill -0 "$app_pid" 2>/dev/null; }
ended() { ! running; }
windows_named() { xdotool search --all --onlyvisible --pid "$app_pid" --name "$1" | head -n1; }
main_window() { windows_named '^Квелта - География России$'; }
login() { windows_named '^Квелта$'; }
exam_screen() { windows_named '^Тестирование$'; }
teacher() { windows_named '^Введите пароль учителя$'; }
attempts() { sqlite3 "$store" "SELECT state || ':' || COALESCE(grade_rule, '') FROM attempts ORDER BY id" | tr '\n' ' '; }

# Starts the program and the test up to the login typed in; $1 names the
# window the test then shows.
begin_test() {
    start_app
    wait_for 30 found main_window || give_up "the main window appeared"
    local main
    main=$(main_window)
    start_test() {
        point_at "$main"
        menu_keys Right Right Right Down Return
    }
    until_done 4 8 found_login start_test || give_up "the login window appeared"
    point_at "$(login)"
    xdotool type --delay 30 Ivan
    xdotool key Tab
    xdotool type --delay 30 Petrov
    xdotool key Tab space
}
found_login() { found login; }

# --- exam mode ---------------------------------------------------------------
write_options QuestionMode=0 UseTime=1 TimeCount=30 AddToLog=1 UseHelp=1 Password=0 \
    PassString=teacher StudentMode=1 ExamMode=1
begin_test
wait_for 15 found exam_screen || give_up "the exam screen appeared"
sleep 1

kill -TERM "$app_pid"
wait_for 10 found teacher && pass "SIGTERM asks for the teacher's password" ||
    fail "SIGTERM asks for the teacher's password"
sleep 1
running && found exam_screen && pass "the program and the test stay after one SIGTERM" ||
    give_up "the program and the test stay after one SIGTERM"
[ -f "$journal" ] && fail "nothing is written to the journal yet ($(cat "$journal"))"

kill -TERM "$app_pid"
wait_for 10 ended && pass "a second SIGTERM ends the program" ||
    give_up "a second SIGTERM ends the program"
wait "$app_pid"
status=$?
[ "$status" -eq 0 ] && pass "it ends cleanly (status 0)" || fail "it ends cleanly (status $status)"
grep -q '"программа закрыта' "$journal" 2>/dev/null &&
    pass "the journal has the row \"программа закрыта\"" ||
    fail "the journal has the row \"программа закрыта\""
[ "$(attempts)" = "running: " ] && pass "the attempt is left open in the store" ||
    fail "the attempt is left open in the store ($(attempts))"

# The next start: "Продолжить начатый тест?", "Нет" (Esc), the teacher's password.
begin_test
question() { windows_named '^Квелта$'; }
wait_for 15 found question || give_up "the next start asks to continue"
point_at "$(question)"
xdotool key Escape
wait_for 10 found teacher && pass "\"Нет\" asks for the teacher's password" ||
    give_up "\"Нет\" asks for the teacher's password"
point_at "$(teacher)"
xdotool type --delay 30 teacher
xdotool key Return
wait_for 15 found exam_screen || give_up "the exam screen appeared after the password"
[ "$(attempts)" = "interrupted:closed running: " ] &&
    pass "the old attempt is kept as closed, a fresh one runs" ||
    fail "the old attempt is kept as closed, a fresh one runs ($(attempts))"
[ "$(grep -c '"программа закрыта' "$journal")" -eq 1 ] &&
    pass "the journal's row is not written twice" ||
    fail "the journal's row is not written twice ($(cat "$journal"))"
kill -TERM "$app_pid"
wait_for 10 found teacher
kill -TERM "$app_pid"
wait_for 10 ended || give_up "the second run ends on two SIGTERMs"
wait "$app_pid"

# --- outside exam mode -------------------------------------------------------
write_options QuestionMode=0 UseTime=1 TimeCount=30 AddToLog=1 UseHelp=1 Password=0 \
    PassString=teacher StudentMode=1 ExamMode=0
rm -f "$store" "$journal"
begin_test
tester() { windows_named '^Тестирование'; }
wait_for 15 found tester || give_up "the tester appeared"
sleep 1
kill -TERM "$app_pid"
wait_for 10 ended && pass "outside exam mode one SIGTERM ends the program" ||
    give_up "outside exam mode one SIGTERM ends the program"
wait "$app_pid"
status=$?
[ "$status" -eq 0 ] && pass "it ends cleanly (status 0)" || fail "it ends cleanly (status $status)"
[ "$(attempts)" = "running: " ] && pass "the attempt is left open to continue" ||
    fail "the attempt is left open to continue ($(attempts))"
[ -f "$journal" ] && fail "no journal row outside exam mode ($(cat "$journal"))"

finish exam_signal "$work/app.log"
