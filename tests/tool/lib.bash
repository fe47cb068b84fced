# Shared by the kvelta-tool checks. Each script is run as
#   bash script.sh PATH/TO/kvelta-tool PATH/TO/examples
# and ends with "SUITE: N passed, M failed", exiting non-zero on any failure.

set -u
TOOL=$(realpath "$1")
EXAMPLES=$(realpath "$2")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
passed=0
failed=0

# run COMMAND...: status in $status, outputs in $WORK/out and $WORK/err.
run() {
    "$@" >"$WORK/out" 2>"$WORK/err"
    status=$?
}

# expect NAME TEST-ARGS...: one named check, with `test`-style arguments or a command.
expect() {
    local name=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: $name" >&2
        echo "  stdout: $(head -c 600 "$WORK/out" 2>/dev/null)" >&2
        echo "  stderr: $(head -c 600 "$WORK/err" 2>/dev/null)" >&2
    fi
}

# Byte-wise, so Windows-1251 files and UTF-8 patterns compare as bytes.
contains() { LC_ALL=C grep -aqF -- "$2" "$1"; }
lacks() { ! LC_ALL=C grep -aqF -- "$2" "$1"; }
is_empty() { [ ! -s "$1" ]; }

finish() {
    echo "$1: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}
