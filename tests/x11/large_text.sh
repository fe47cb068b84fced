#!/usr/bin/env bash
# Large text on a small screen, as a pupil with low vision has it: the
# application scaled twice (QT_SCALE_FACTOR=2) on a 1366x768 screen under
# openbox. Every window a pupil meets on the way to a result stands wholly on
# the screen: the main window (its menu and start button were off it), the
# login, the tester and the results window.
#
# usage: large_text.sh KVELTA EXAMPLES_DIR
set -uo pipefail

app=$1
examples=$2

source "$(dirname "$0")/x11_session.bash"
require_tools Xvfb openbox xdotool xprop xwininfo

start_x_server 1366x768
mkdir -p "$work/home"
start_window_manager

mkdir -p "$work/run"
cp "$examples"/geography.tst "$examples"/*.bmp "$work/run/"
write_options QuestionMode=0 UseTime=0 AddToLog=0 UseHelp=0 Password=0 StudentMode=0 Navigation=1

(cd "$work/run" && HOME="$work/home" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb \
    QT_SCALE_FACTOR=2 LC_ALL=C.UTF-8 exec "$app" geography.tst) >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)

# window_named PATTERN: the application's visible window whose name matches.
window_named() { xdotool search --all --onlyvisible --pid "$app_pid" --name "$1" | head -n1; }
main_window() { window_named '^Квелта - '; }
login_window() { window_named '^Квелта$'; }
tester_window() { window_named '^Тестирование'; }
results_window() { window_named '^Ваши результаты'; }
login_shown() { found login_window; }
start_test() { menu_keys Right Right Right Down Return; }

# area WINDOW: sets x, y, w, h to the window's client area on the screen
# (xwininfo's absolute figures; xdotool's count the frame twice).
area() {
    local info
    info=$(xwininfo -id "$1")
    x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    w=$(sed -n 's/.*Width: *//p' <<<"$info")
    h=$(sed -n 's/.*Height: *//p' <<<"$info")
}

# on_screen NAME WINDOW: the window's area, title bar included, lies within
# the 1366x768 screen.
on_screen() {
    local name=$1 id=$2 x y w h top
    area "$id"
    # The title bar above the client area: the frame's top.
    top=$(xprop -id "$id" _NET_FRAME_EXTENTS | sed -n 's/.*= *[0-9]*, *[0-9]*, *\([0-9]*\),.*/\1/p')
    top=${top:-0}
    if [ "$x" -ge 0 ] && [ $((y - top)) -ge 0 ] && [ $((x + w)) -le 1366 ] &&
        [ $((y + h)) -le 768 ]; then
        pass "$name stands on the screen (${w}x${h} at $x,$y)"
    else
        fail "$name stands on the screen: ${w}x${h} at $x,$y, title bar $top high"
    fi
}

if ! wait_for 30 found main_window; then
    cat "$work/app.log"
    echo "FAIL: the main window did not appear"
    exit 1
fi
main=$(main_window)
sleep 1
on_screen "the main window" "$main"

# "Тест" -> "Начать" by keys: the menu must be reachable.
xdotool windowactivate --sync "$main" >/dev/null 2>&1
until_done 4 5 login_shown start_test ||
    fail "the login window opened from the menu"
login=$(login_window)
if [ -n "$login" ]; then
    on_screen "the login window" "$login"
    xdotool windowactivate --sync "$login" >/dev/null 2>&1
    xdotool type --delay 30 Ivan
    xdotool key Tab
    xdotool type --delay 30 Petrov
    xdotool key Tab space
fi
if wait_for 15 found tester_window; then
    on_screen "the tester window" "$(tester_window)"
    # Through the eight questions with "Далее" alone, by keyboard.
    for question in 1 2 3 4 5 6 7 8; do
        tester=$(tester_window)
        [ -z "$tester" ] && break
        xdotool windowactivate --sync "$tester" >/dev/null 2>&1
        # "Далее" stands in the middle of the button row at the bottom.
        area "$tester"
        xdotool mousemove $((x + w / 2)) $((y + h - 45)) click 1
        sleep 0.6
        [ -n "${KVELTA_X11_SHOTS:-}" ] && import -window root "$KVELTA_X11_SHOTS/tester-$question.png"
    done
    if wait_for 15 found results_window; then
        on_screen "the results window" "$(results_window)"
    else
        fail "the results window appeared"
    fi
else
    fail "the tester window appeared"
fi

finish large_text "$work/app.log"
