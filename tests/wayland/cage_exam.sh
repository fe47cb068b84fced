#!/usr/bin/env bash
# A test taken in the exam account's Wayland kiosk session
# (packaging/kvelta-exam-wayland-session), under a real cage with the
# application on Qt's Wayland platform, with keys and the pointer of a real
# seat:
# - the escape keys (Esc, Alt+F4, Alt+Tab, Ctrl+Alt+Backspace, Ctrl+Alt+F1,
#   the Super key) leave the exam screen as it was;
# - the tester's own zoom (Ctrl+Plus, Ctrl+Minus) and high contrast work there;
# - the hint and the teacher's password show in front of the exam screen
#   (grim screenshots of cage's output) and take the keys;
# - the teacher's password ends the test, and "Выход" ends the session.
#
# Where the keys come from: cage 0.1.4 (Debian 12) offers no virtual keyboard
# or pointer protocol, its headless back-end has no input devices, and uinput
# is not there in a container. wlroots' X11 back-end is: cage runs as a window
# of an Xvfb of the test's own and takes that server's keyboard and pointer
# as its seat, so xdotool's keys reach cage as a keyboard's would, and cage
# alone decides what its one client gets. The session script runs as
# installed; a `cage` ahead of the real one on PATH only gives it the X
# server's DISPLAY, which the script takes away from the application.
# cage refuses to run as root, so as root (CI) the session runs as `nobody`.
# Everything started here is stopped at the end, by process id.
#
# usage: cage_exam.sh KVELTA EXAMPLES_DIR
set -uo pipefail

app=$1
examples=$2
session_script="$(cd "$(dirname "$0")/../../packaging" && pwd)/kvelta-exam-wayland-session"

source "$(dirname "$0")/../x11/x11_session.bash"
require_tools cage grim Xvfb Xwayland xdotool python3
give_up() {
    fail "$1"
    echo "--- session output"
    cat "$work/session.log"
    exit 1
}

start_x_server
nested_display=$DISPLAY

# --- the session's account -----------------------------------------------------
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
    chmod 755 "$work"
fi
mkdir -p "$work/bin" "$work/run" "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
ln -s "$app" "$work/bin/kvelta"
printf '#!/bin/sh\nDISPLAY=%s exec %s "$@"\n' "$nested_display" "$(command -v cage)" >"$work/bin/cage"
chmod 755 "$work/bin/cage"
cp "$examples"/geography.tst "$examples"/*.bmp "$work/run/"
# The first question gets a hint.
sed -i 's/^Help1=\r$/Help1=hint.hlp\r/; s/^Context1=\r$/Context1=1\r/' "$work/run/geography.tst"
printf '<html><body><p><a name="1"></a>Байкал</p></body></html>' >"$work/run/hint.html"
echo "$work/run/geography.tst" >"$work/exam-package"
sed "s|/etc/kvelta/exam-package|$work/exam-package|g" "$session_script" >"$work/session"
# No time limit: the exam screen stays the same picture while nothing happens.
# A pupil's high contrast, as the machine policy gives it.
write_options QuestionMode=0 UseTime=0 AddToLog=1 UseHelp=1 Password=0 \
    PassString=teacher StudentMode=1 ExamMode=1 HighContrast=1 Navigation=1
[ "$(id -u)" -eq 0 ] && chown -R nobody:nogroup "$work/home" "$work/runtime" "$work/run" "$work/config"

# --- the session, as the display manager would start it -------------------------
(cd "$work/home" && exec "${as_user[@]}" env -u DISPLAY -u WAYLAND_DISPLAY \
    PATH="$work/bin:$PATH" HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
    XDG_RUNTIME_DIR="$work/runtime" WLR_BACKENDS=x11 WLR_X11_OUTPUTS=1 \
    WLR_RENDERER=pixman LC_ALL=C.UTF-8 sh "$work/session") >"$work/session.log" 2>&1 &
session_pid=$!
pids+=($session_pid)

export XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY=wayland-0
# The session's process becomes the `cage` above and then the real cage.
program() { pgrep -P "$session_pid" -x kvelta | head -n1; }
wait_for 30 found program || give_up "cage started the application"
kvelta_pid=$(program)
pass "cage started the application"

# --- what cage's output shows ----------------------------------------------------
# shot NAME: cage's output into $work/NAME.ppm.
shot() { grim -t ppm "$work/$1.ppm" 2>/dev/null; }
# compare A B [X0 Y0 X1 Y1]: where two shots differ (within the box given, or
# all over), as "SHARE X0 Y0 X1 Y1": the per cent of the box's pixels that
# differ and the box around them (SHARE 0 and no box when they are the same).
compare() {
    python3 - "$work/$1.ppm" "$work/$2.ppm" "${@:3}" <<'PY'
import sys
def load(name):
    magic, size, depth, pixels = open(name, "rb").read().split(b"\n", 3)
    w, h = map(int, size.split())
    return w, h, pixels
w, h, a = load(sys.argv[1])
_, _, b = load(sys.argv[2])
x0, y0, x1, y1 = map(int, sys.argv[3:7]) if len(sys.argv) > 3 else (0, 0, w - 1, h - 1)
xs, ys = [], []
for y in range(y0, y1 + 1):
    row = y * w * 3
    if a[row + x0 * 3:row + (x1 + 1) * 3] == b[row + x0 * 3:row + (x1 + 1) * 3]:
        continue
    for x in range(x0, x1 + 1):
        i = row + x * 3
        if a[i:i + 3] != b[i:i + 3]:
            xs.append(x)
            ys.append(y)
if xs:
    print(len(xs) * 100 // ((x1 - x0 + 1) * (y1 - y0 + 1)), min(xs), min(ys), max(xs), max(ys))
else:
    print(0)
PY
}
# differs A B [BOX]: the shots differ (within the box).
differs() {
    local share x0
    read -r share x0 _ <<<"$(compare "$@")"
    [ -n "${x0:-}" ]
}
# in_front NAME BEHIND: shot NAME shows, over shot BEHIND, a window in the
# middle of the output (where cage puts a dialog), what it shows or what it
# hides, and leaves most of the rest as it was.
in_front() {
    differs "$1" "$2" 312 89 712 683 && [ "$(compare "$1" "$2" | cut -d' ' -f1)" -lt 40 ]
}
# wait_shot NAME CONDITION ARGS...: shoots NAME until CONDITION NAME ARGS holds.
wait_shot() {
    local name=$1
    shift
    shoot_and_check() { shot "$name" && "$@"; }
    wait_for 15 shoot_and_check "$1" "$name" "${@:2}"
}
not_black() { [ "$(compare "$1" black | cut -d' ' -f1)" -gt 0 ]; }
python3 -c "open('$work/black.ppm','wb').write(b'P6\n1024 768\n255\n' + bytes(1024 * 768 * 3))"

wait_shot main not_black && pass "the application shows on cage's output" ||
    give_up "the application shows on cage's output"
sleep 1
shot main
# The keyboard and the pointer come from the X server into cage's window.
xdotool mousemove 512 384
sleep 0.3

# --- the test --------------------------------------------------------------------
# The tool bar's "Начать тест" (the green arrow).
login_shown() { shot login && in_front login main; }
start_test() {
    xdotool mousemove 182 34 click 1
    xdotool mousemove 512 700
}
until_done 4 8 login_shown start_test ||
    give_up "the login window appeared in front of the main window"
pass "the login window appeared in front of the main window"
xdotool type --delay 30 Ivan
xdotool key Tab
xdotool type --delay 30 Petrov
xdotool key Return
# The exam bar takes the place of the main window's menu and tool bar.
bar_changed() { differs "$1" "$2" 0 0 1023 45; }
wait_shot exam bar_changed login && pass "the exam screen replaced the main window" ||
    give_up "the exam screen replaced the main window"
sleep 1
shot exam
# High contrast: most of the exam screen is black.
dark=$(compare exam black | cut -d' ' -f1)
[ $((100 - dark)) -gt 70 ] && pass "the exam screen is in high contrast ($((100 - dark))% black)" ||
    fail "the exam screen is in high contrast ($((100 - dark))% black)"

# --- the escape keys ---------------------------------------------------------------
for keys in Escape alt+F4 alt+Tab alt+Escape ctrl+alt+BackSpace ctrl+alt+Delete ctrl+alt+F1 super \
    ctrl+w ctrl+q; do
    xdotool key "$keys"
    sleep 0.5
    shot after
    if kill -0 "$kvelta_pid" 2>/dev/null && ! differs after exam; then
        pass "$keys leaves the exam screen as it was"
    else
        fail "$keys leaves the exam screen as it was ($(compare after exam))"
        shot exam
    fi
done

# --- the tester's own zoom ----------------------------------------------------------
# Ctrl+Plus makes the test's texts larger, Ctrl+Minus brings them back.
xdotool key ctrl+plus
zoomed() { shot zoomed && differs zoomed exam; }
wait_for 10 zoomed && pass "Ctrl+Plus makes the test's texts larger" ||
    fail "Ctrl+Plus makes the test's texts larger"
xdotool key ctrl+minus
unzoomed() { shot unzoomed && ! differs unzoomed exam; }
wait_for 10 unzoomed && pass "Ctrl+Minus brings them back" ||
    fail "Ctrl+Minus brings them back ($(compare unzoomed exam))"

# --- the hint ----------------------------------------------------------------------
# The hint's button, at the right of "Далее" under the question. Its price
# is asked first, and Enter takes the question's first button, "Да".
price_shown() { shot price && in_front price exam; }
press_hint() {
    xdotool mousemove 715 606 click 1
    xdotool mousemove 512 700
}
until_done 3 5 price_shown press_hint || give_up "the hint's price shows in front of the exam screen"
pass "the hint's price shows in front of the exam screen"
xdotool key Return
hint_shown() { shot hint && in_front hint exam && differs hint price; }
if wait_for 15 hint_shown; then
    pass "the hint shows in front of the exam screen"
else
    fail "the hint shows in front of the exam screen ($(compare hint exam))"
fi
# Esc closes the hint: the exam screen again.
xdotool key Escape
hint_closed() { shot back && ! in_front back exam && mostly_same back exam; }
mostly_same() { [ "$(compare "$1" "$2" | cut -d' ' -f1)" -lt 5 ]; }
wait_for 10 hint_closed && pass "Esc closes the hint, the test goes on" ||
    fail "Esc closes the hint, the test goes on ($(compare back exam))"
shot exam

# --- the teacher's password ----------------------------------------------------------
# "Завершить досрочно..." at the top right of the exam bar.
teacher_shown() { shot teacher && in_front teacher exam; }
press_finish() {
    xdotool mousemove 937 20 click 1
    xdotool mousemove 512 700
}
until_done 3 5 teacher_shown press_finish ||
    give_up "\"Завершить досрочно...\" shows the teacher's password in front of the exam screen"
pass "\"Завершить досрочно...\" shows the teacher's password in front of the exam screen"
xdotool type --delay 30 teacher
xdotool key Return
test_ended() { grep -q 'прервано учителем' "$work/home/.local/share/kvelta/test-results.csv" 2>/dev/null; }
wait_for 10 test_ended && pass "the teacher's password ends the test, and the journal says so" ||
    fail "the teacher's password ends the test, and the journal says so"
wait_shot ended mostly_same main && pass "the main window is back" ||
    fail "the main window is back ($(compare ended main))"

# --- "Файл" -> "Выход" (the menu's last item): Kvelta ends, and the session with it
session_ended() { ! kill -0 "$session_pid" 2>/dev/null; }
leave() {
    xdotool mousemove 26 8 click 1
    sleep 0.5
    xdotool key Up Return
}
until_done 3 5 session_ended leave && pass "\"Выход\" ends the session" ||
    fail "\"Выход\" ends the session"

finish cage_exam "$work/session.log"
