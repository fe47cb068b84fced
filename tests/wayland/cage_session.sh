#!/usr/bin/env bash
# The exam account's Wayland kiosk session (packaging/kvelta-exam-wayland-session)
# under a real cage compositor with wlroots' headless output, the application
# on Qt's Wayland platform, as the display manager starts it:
# - the session brings up cage with the application alone on the output and
#   the exam package open, on the Wayland platform, marked as the kiosk;
# - the application is drawn on the output (a grim screenshot);
# - in exam mode, between tests, the application's end ends the session.
# The headless output has no keyboard or pointer, so a test itself is taken
# by cage_exam.sh, which gives cage an X server's seat.
# cage refuses to run as root, so as root (CI) the session runs as `nobody`,
# with a runtime folder of its own (0700). Everything started here is stopped
# at the end, by process id.
#
# usage: cage_session.sh KVELTA EXAMPLES_DIR
set -uo pipefail

app=$1
examples=$2
session_script="$(cd "$(dirname "$0")/../../packaging" && pwd)/kvelta-exam-wayland-session"

source "$(dirname "$0")/../x11/x11_session.bash"
require_tools cage grim Xwayland python3
give_up() {
    fail "$1"
    echo "--- session output"
    cat "$work/session.log"
    exit 1
}

# --- the session's account -----------------------------------------------------
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
    chmod 755 "$work"
fi
mkdir -p "$work/bin" "$work/run" "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
ln -s "$app" "$work/bin/kvelta"
cp "$examples"/geography.tst "$examples"/*.bmp "$work/run/"
echo "$work/run/geography.tst" >"$work/exam-package"
sed "s|/etc/kvelta/exam-package|$work/exam-package|g" "$session_script" >"$work/session"
write_options QuestionMode=0 UseTime=1 TimeCount=30 AddToLog=1 UseHelp=1 Password=0 \
    PassString=teacher StudentMode=1 ExamMode=1
[ "$(id -u)" -eq 0 ] && chown -R nobody:nogroup "$work/home" "$work/runtime" "$work/run" "$work/config"

# --- the session, as the display manager would start it -------------------------
(cd "$work/home" && exec "${as_user[@]}" env -u DISPLAY -u WAYLAND_DISPLAY \
    PATH="$work/bin:$PATH" HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
    XDG_RUNTIME_DIR="$work/runtime" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
    WLR_RENDERER=pixman LC_ALL=C.UTF-8 sh "$work/session") >"$work/session.log" 2>&1 &
session_pid=$!
pids+=($session_pid)

export XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY=wayland-0
# The script hands itself over to cage; the application is cage's child.
program() { pgrep -P "$session_pid" -x kvelta | head -n1; }
wait_for 30 found program || give_up "cage started the application"
kvelta_pid=$(program)
pass "cage started the application"
environment=$(tr '\0' '\n' <"/proc/$kvelta_pid/environ")
grep -qx 'QT_QPA_PLATFORM=wayland' <<<"$environment" &&
    grep -qx 'KVELTA_EXAM_SESSION=wayland-kiosk' <<<"$environment" &&
    pass "on Qt's Wayland platform, marked as the kiosk" ||
    fail "on Qt's Wayland platform, marked as the kiosk"
tr '\0' ' ' <"/proc/$kvelta_pid/cmdline" | grep -q "$work/run/geography.tst" &&
    pass "the session opens the exam package" || fail "the session opens the exam package"

# The output's pixels: what is not black belongs to the only client there is.
shot() { grim -t ppm "$work/shot.ppm" 2>/dev/null; }
# Prints the output's size and the share of its pixels that are not black.
shown_share() {
    python3 - "$work/shot.ppm" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
magic, size, depth, pixels = data.split(b"\n", 3)
w, h = map(int, size.split())
lit = sum(1 for i in range(0, w * h * 3, 3) if pixels[i] | pixels[i + 1] | pixels[i + 2])
print(w, h, lit * 100 // (w * h))
PY
}
app_drawn() { shot && [ "$(shown_share | cut -d' ' -f3)" -gt 0 ]; }
wait_for 30 app_drawn && pass "the application shows on cage's output ($(shown_share))" ||
    fail "the application shows on cage's output"

# --- between tests the program's end is the session's end -----------------------
kill -TERM "$kvelta_pid"
session_ended() { ! kill -0 "$session_pid" 2>/dev/null; }
wait_for 15 session_ended && pass "the application's end ends the session" ||
    fail "the application's end ends the session"

finish cage_session "$work/session.log"
