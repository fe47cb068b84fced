# Shared by the X11 tests (sourced, not run): the tools they need, a work
# folder and the processes started in it (stopped at exit, by process id, in
# reverse order), checks that count failures, waiting for a condition rather
# than for a time, an X server of its own, and the menu bar driven by keys.

# require_tools TOOL...: skips the test (77) when one is missing; another
# machine's policy would be read by every run of the application, so a
# machine that has one skips too.
require_tools() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)"
            exit 77
        fi
    done
    if [ -e "${KVELTA_MACHINE_REGISTRY_FILE:-/etc/kvelta/registry.ini}" ]; then
        echo "SKIP: this machine has a machine policy, which every run would read"
        exit 77
    fi
}

work=$(mktemp -d)
pids=()
cleanup() {
    local pid i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        pid=${pids[i]}
        # An exam-mode test refuses the first SIGTERM (it asks for the
        # teacher's password): a process still there after a moment is killed.
        if kill "$pid" 2>/dev/null; then
            for _ in 1 2 3 4 5 6 7 8 9 10; do
                kill -0 "$pid" 2>/dev/null || break
                sleep 0.2
            done
            kill -9 "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
        fi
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
# Whether the function named $1 prints a window id (or prints none).
found() { [ -n "$("$1")" ]; }
gone() { [ -z "$("$1")" ]; }

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
    local seconds=$1
    shift
    local end=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -ge "$end" ] && return 1
        sleep 0.2
    done
}

# Starts Xvfb on a display it picks itself (a 1024x768 screen unless $1
# names another size, as 1366x768), and exports DISPLAY.
start_x_server() {
    local size=${1:-1024x768}
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    exec 3>&-
    if ! wait_for 20 test -s "$work/display"; then
        cat "$work/xvfb.log"
        echo "FAIL: Xvfb did not start"
        exit 1
    fi
    export DISPLAY=":$(head -n1 "$work/display")"
    echo "display $DISPLAY"
}

# Starts openbox on the test's X server (HOME in the work folder, so no
# account's own configuration is read) and waits until it manages windows.
start_window_manager() {
    mkdir -p "$work/home"
    HOME="$work/home" openbox --sm-disable >"$work/openbox.log" 2>&1 &
    pids+=($!)
    wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
    if ! wait_for 20 wm_ready; then
        cat "$work/openbox.log"
        echo "FAIL: openbox did not start"
        exit 1
    fi
}

# The options file of a test run, in $work/config: the values given after the
# section's name, one per argument.
write_options() {
    mkdir -p "$work/config/kvelta"
    printf '%s\r\n' '[HKEY_LOCAL_MACHINE\Software\KV]' "$@" >"$work/config/kvelta/registry.ini"
}

# The pointer over the middle of window $1: with no window manager the
# keyboard goes to the window under the pointer.
point_at() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
    sleep 0.3
}

# menu_keys KEYS...: opens the menu bar with Alt and sends the keys that lead
# to an item (Return included). Only keys of the Latin map are sent: a
# Cyrillic key would make xdotool bind it to a spare key code for a moment,
# and an application that reads its key events late (a loaded machine) sees
# that code unbound again.
menu_keys() {
    local key
    xdotool key Escape
    sleep 0.3
    xdotool key Escape
    sleep 0.5
    xdotool key alt
    sleep 0.5
    for key in "$@"; do
        xdotool key "$key"
        sleep 0.3
    done
}

# until_done TRIES SECONDS CONDITION ACTION...: runs the action until the
# condition holds within the seconds after it, at most TRIES times.
until_done() {
    local tries=$1 seconds=$2 condition=$3 attempt
    shift 3
    for ((attempt = 1; attempt <= tries; attempt++)); do
        "$@"
        wait_for "$seconds" "$condition" && return 0
    done
    return 1
}

# check_covers_screen WINDOW: the window's own area is the whole 1024x768
# screen of start_x_server.
check_covers_screen() {
    local geometry
    geometry=$(xwininfo -id "$1")
    if grep -q 'Absolute upper-left X: *0$' <<<"$geometry" &&
        grep -q 'Absolute upper-left Y: *0$' <<<"$geometry" &&
        grep -q 'Width: 1024$' <<<"$geometry" && grep -q 'Height: 768$' <<<"$geometry"; then
        pass "the exam screen covers the screen (1024x768 at 0,0)"
    else
        fail "the exam screen covers the screen"
        echo "$geometry"
    fi
}

# check_in_front WHAT WINDOW: the middle of the window shows that window (or
# the window manager's frame around it), not the exam screen behind it.
check_in_front() {
    local what=$1 id=$2 frame X Y WIDTH HEIGHT SCREEN WINDOW
    frame=$(xwininfo -children -id "$id" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    eval "$(xdotool getwindowgeometry --shell "$id")"
    eval "$(xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) getmouselocation --shell)"
    if [ "$WINDOW" = "$id" ] || [ "$WINDOW" = "$((frame))" ]; then
        pass "$what is in front of the exam screen"
    else
        fail "$what is in front of the exam screen (window $WINDOW under its middle; it is $id)"
    fi
}

# The end of a test: the count of failed checks decides the status.
finish() {
    local name=$1 log=$2
    if [ "$failures" -gt 0 ]; then
        echo "--- application output"
        cat "$log"
        echo "$name: $failures check(s) failed"
        exit 1
    fi
    echo "$name: all checks passed"
}
