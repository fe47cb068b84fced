#!/usr/bin/env bash
# The systemd unit of the class service, checked with systemd's own tools
# where the machine has them: the unit as systemd reads it, its sandbox's
# exposure, the account and folder its sysusers.d and tmpfiles.d lines make
# (in a scratch root), and the empty store argument the unit passes by default.
#   bash unit_file.sh KVELTA_SERVER EXAMPLES_DIR
set -u
server=$(realpath "$1")
examples=$(realpath "$2")
packaging=$(cd "$(dirname "$0")/../../packaging" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=$((failed + 1)); }

if command -v systemd-analyze >/dev/null; then
    # verify insists that ExecStart's program exists: point it at the build's.
    sed "s#/usr/bin/kvelta-server#$server#" "$packaging/kvelta-server.service" \
        >"$work/kvelta-server.service"
    systemd-analyze verify "$work/kvelta-server.service" >"$work/verify" 2>&1 ||
        fail "systemd-analyze verify: $(cat "$work/verify")"
    [ -s "$work/verify" ] && fail "systemd-analyze verify warns: $(cat "$work/verify")"
    exposure=$(systemd-analyze security --offline=yes "$work/kvelta-server.service" 2>&1 |
        sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
    # 0 is a service that can do nothing, 10 one with no sandbox; systemd
    # calls up to 2 "OK".
    awk -v e="${exposure:-10}" 'BEGIN { exit !(e <= 2.0) }' ||
        fail "sandbox exposure ${exposure:-unknown}, above 2.0"
    grep -q '^User=kvelta-server$' "$packaging/kvelta-server.service" ||
        fail "the unit runs as its own account"
else
    echo "systemd-analyze not installed: the unit itself is not checked"
fi

if command -v systemd-sysusers >/dev/null && command -v systemd-tmpfiles >/dev/null; then
    root="$work/root"
    mkdir -p "$root/etc" "$root/var/lib"
    systemd-sysusers --root="$root" "$packaging/kvelta-server.sysusers" >/dev/null 2>&1 ||
        fail "systemd-sysusers"
    account=$(grep '^kvelta-server:' "$root/etc/passwd")
    [ -n "$account" ] || fail "sysusers.d makes the kvelta-server account"
    uid=$(cut -d: -f3 <<<"$account")
    shell=$(cut -d: -f7 <<<"$account")
    { [ -n "$uid" ] && [ "$uid" -gt 0 ] && [ "$uid" -lt 1000 ]; } ||
        fail "a system account, not root nor a person's: uid $uid"
    case $shell in */nologin | */false) ;; *) fail "no login shell: $shell" ;; esac
    if [ "$(id -u)" -eq 0 ]; then
        systemd-tmpfiles --root="$root" --create "$packaging/kvelta-server.tmpfiles" ||
            fail "systemd-tmpfiles"
        mode=$(stat -c '%a %u' "$root/var/lib/kvelta-server" 2>/dev/null)
        [ "$mode" = "700 $uid" ] || fail "its folder is its own, 0700: $mode"
    fi
else
    echo "systemd-sysusers or systemd-tmpfiles not installed: the account is not checked"
fi

# The unit passes KVELTA_STORE as one argument even when empty: the
# embedded store (a connection string would fail here: no server).
mkdir -p "$work/data"
"$server" --package "$examples/geography.tst" --store "" --listen 127.0.0.1:0 \
    --data "$work/data" --no-announce </dev/null >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 100); do
    grep -q '^resumed=' "$work/out" && break
    sleep 0.1
done
grep -q '^resumed=' "$work/out" || fail "started with an empty --store: $(cat "$work/err")"
kill "$pid" 2>/dev/null
wait "$pid"

[ "$failed" -eq 0 ] && echo "unit file: all checks passed"
[ "$failed" -eq 0 ]
