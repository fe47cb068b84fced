# Shared by the fault-injection scripts. Each is run as
#   bash SCRIPT.sh PATH/TO/kvelta-fault-helper PATH/TO/kvelta-tool [ARGS...]
# and ends with "NAME: N passed, M failed, K skipped", exiting non-zero on
# any failure. Cases that need the superuser (mounting a small or read-only
# file system, dropping to an unprivileged user) are skipped without it.

set -u
HELPER=$(realpath "$1")
TOOL=$(realpath "$2")
shift 2
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kvelta-fault.XXXXXX")
chmod 755 "$WORK"
MOUNTS=()
passed=0
failed=0
skipped=0

cleanup() {
    local m
    for m in "${MOUNTS[@]}"; do umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null; done
    chmod -R u+w "$WORK" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

# expect NAME COMMAND...: one named check.
expect() {
    local name=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: $name" >&2
        [ -s "$WORK/err" ] && echo "  stderr: $(head -c 400 "$WORK/err")" >&2
    fi
}
skip() {
    skipped=$((skipped + 1))
    echo "SKIP: $1 ($2)"
}

# run COMMAND...: status in $status, outputs in $WORK/out and $WORK/err.
run() {
    "$@" >"$WORK/out" 2>"$WORK/err"
    status=$?
}

contains() { LC_ALL=C grep -aqF -- "$2" "$1"; }
same_bytes() { cmp -s "$1" "$2"; }
# No temporary file of a failed save is left behind in DIR.
no_leftovers() { [ -z "$(find "$1" -maxdepth 1 -name '.*.tmp-*' -print -quit 2>/dev/null)" ]; }

is_root() { [ "$(id -u)" -eq 0 ]; }

# A fresh tmpfs of SIZE at DIR; false when this machine does not allow it.
mount_tmpfs() {
    local dir=$1 size=$2
    mkdir -p "$dir"
    is_root || return 1
    mount -t tmpfs -o "size=$size,mode=0755" tmpfs "$dir" 2>/dev/null || return 1
    MOUNTS+=("$dir")
}

# Runs COMMAND... as an unprivileged user, whom file permissions bind.
as_user() {
    if is_root; then
        setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"
    else
        "$@"
    fi
}

finish() {
    echo "$1: $passed passed, $failed failed, $skipped skipped"
    [ "$failed" -eq 0 ]
}
