#!/usr/bin/env bash
# Builds the Debian package from a built tree, installs it as a user would
# (apt-get pulls what it declares), checks that the installed programs work
# and their files are in place, then purges it together with every package
# the installation brought in, so the machine is left as it was.
#
#   bash scripts/check-deb.sh [BUILD_DIR]      (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# Another apt-get may be running on a shared machine: wait for it.
apt_get() { $sudo apt-get -o DPkg::Lock::Timeout=300 -y -qq "$@"; }

failures=0
pass() { echo "PASS  $1"; }
fail() {
    echo "FAIL  $1"
    failures=$((failures + 1))
}
check() {  # check DESCRIPTION COMMAND...: passes when the command succeeds
    local what=$1
    shift
    if "$@" >"$work/out" 2>&1; then pass "$what"; else
        fail "$what"
        sed 's/^/      /' "$work/out" | head -20
    fi
}

if dpkg-query -W -f='${Status}' kvelta 2>/dev/null | grep -q 'install ok installed'; then
    echo "check-deb: kvelta is already installed; remove it first (apt-get purge kvelta)" >&2
    exit 2
fi

work=$(mktemp -d)
# What the installation adds: the package and the dependencies apt-get pulls
# for it. Only these are purged again, so packages installed meanwhile by
# anyone else stay.
added=""
cleanup() {
    local still=""
    for p in $added; do
        if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            still="$still $p"
        fi
    done
    if [ -n "$still" ]; then
        # shellcheck disable=SC2086
        apt_get purge $still >/dev/null || echo "check-deb: could not purge:$still" >&2
    fi
    rm -rf "$work"
}
trap cleanup EXIT

echo "== building the package from $build"
cmake --build "$build" --target kvelta kvelta-tool kvelta-server kvelta_manpage >/dev/null
rm -rf "$build/deb"
(cd "$build" && cpack -G DEB -B "$build/deb" >"$work/cpack.log" 2>&1) || {
    cat "$work/cpack.log"
    echo "check-deb: FAIL (cpack)"
    exit 1
}
deb=$(ls "$build"/deb/kvelta_*.deb)
echo "   $deb ($(du -h "$deb" | cut -f1))"
echo "   Depends: $(dpkg-deb -f "$deb" Depends)"
echo "   Recommends: $(dpkg-deb -f "$deb" Recommends)"

echo "== installing"
added=$(apt-get -s install "$deb" 2>/dev/null | awk '/^Inst /{print $2}')
[ -n "$added" ] || added=kvelta
echo "   brings in: $(tr "\n" " " <<<"$added")"
apt_get install "$deb" >"$work/apt.log" 2>&1 || {
    cat "$work/apt.log"
    echo "check-deb: FAIL (apt-get install)"
    exit 1
}

echo "== checks"
listing=$(dpkg -L kvelta)
for path in /usr/bin/kvelta /usr/bin/kvelta-tool \
    /usr/share/applications/org.lovara.kvelta.desktop \
    /usr/share/metainfo/org.lovara.kvelta.metainfo.xml \
    /usr/share/mime/packages/kvelta.xml \
    /usr/share/icons/hicolor/scalable/apps/kvelta.svg \
    /usr/share/icons/hicolor/scalable/mimetypes/application-x-kvelta-package.svg \
    /usr/share/man/man1/kvelta-tool.1.gz \
    /usr/bin/kvelta-exam-session /usr/share/xsessions/kvelta-exam.desktop \
    /usr/bin/kvelta-exam-wayland-session /usr/share/wayland-sessions/kvelta-exam-wayland.desktop \
    /usr/bin/kvelta-server /usr/lib/systemd/system/kvelta-server.service \
    /usr/lib/sysusers.d/kvelta-server.conf /usr/lib/tmpfiles.d/kvelta-server.conf \
    /usr/share/kvelta-server/kvelta-server.default; do
    if grep -qxF "$path" <<<"$listing" && [ -f "$path" ]; then pass "installed $path"; else
        fail "installed $path"
    fi
done
if grep -q '^/usr/local\|^/home\|^/root\|/build' <<<"$listing"; then
    fail "no stray paths in the package"
    grep '^/usr/local\|^/home\|^/root\|/build' <<<"$listing" | sed 's/^/      /'
fi

check "all libraries of kvelta found" bash -c '! ldd /usr/bin/kvelta | grep "not found"'
check "kvelta-tool check examples/geography.tst" \
    bash -c "/usr/bin/kvelta-tool check '$root/examples/geography.tst' | grep -q ': OK\$'"
check "kvelta-tool dump examples/geography.tst" \
    bash -c "/usr/bin/kvelta-tool dump '$root/examples/geography.tst' | grep -q '\"Questions\"'"
check "man -w kvelta-tool" bash -c 'man -w kvelta-tool | grep -q "/usr/share/man/man1/kvelta-tool.1.gz"'
check "manual page renders" bash -c \
    'MANWIDTH=80 man -l /usr/share/man/man1/kvelta-tool.1.gz 2>&1 >/dev/null | { ! grep .; }'
check "desktop-file-validate" desktop-file-validate /usr/share/applications/org.lovara.kvelta.desktop
check "desktop-file-validate (exam session)" desktop-file-validate /usr/share/xsessions/kvelta-exam.desktop
check "exam session launcher is a valid script" sh -n /usr/bin/kvelta-exam-session
check "desktop-file-validate (Wayland exam session)" \
    desktop-file-validate /usr/share/wayland-sessions/kvelta-exam-wayland.desktop
check "Wayland exam session launcher is a valid script" sh -n /usr/bin/kvelta-exam-wayland-session
check "appstreamcli validate" appstreamcli validate --no-net /usr/share/metainfo/org.lovara.kvelta.metainfo.xml
check "the class service's account made at installation" \
    bash -c 'getent passwd kvelta-server | grep -q "^kvelta-server:"'
check "the class service's folder is its own" \
    bash -c '[ "$(stat -c "%a %U" /var/lib/kvelta-server)" = "700 kvelta-server" ]'
if command -v systemd-analyze >/dev/null; then
    check "systemd-analyze verify kvelta-server.service" \
        bash -c 'out=$(systemd-analyze verify /usr/lib/systemd/system/kvelta-server.service 2>&1) && [ -z "$out" ]'
fi
check "all libraries of kvelta-server found" bash -c '! ldd /usr/bin/kvelta-server | grep "not found"'
check "MIME type registered" test -f /usr/share/mime/application/x-kvelta-package.xml
if command -v xdg-mime >/dev/null; then
    check "examples/geography.tst is a package" \
        bash -c "xdg-mime query filetype '$root/examples/geography.tst' | grep -qx application/x-kvelta-package"
fi

# The application shows its start window and waits: timeout ending it (124)
# means it started and kept running; a missing library or plugin ends it early.
mkdir -p "$work/home/config"
set +e
(cd "$work/home" && HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
    QT_QPA_PLATFORM=offscreen timeout 5 /usr/bin/kvelta >"$work/app.log" 2>&1)
status=$?
set -e
if [ "$status" -eq 124 ]; then pass "installed kvelta starts and keeps running"; else
    fail "installed kvelta starts and keeps running (exit status $status)"
    sed 's/^/      /' "$work/app.log" | head -20
fi

echo
if [ "$failures" -eq 0 ]; then
    echo "check-deb: PASS ($(basename "$deb"))"
else
    echo "check-deb: FAIL ($failures failed)"
    exit 1
fi
