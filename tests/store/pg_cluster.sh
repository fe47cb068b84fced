#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the store tests: a temporary directory,
# a Unix socket only, run as the postgres user when we are root (the server
# refuses to run as root). `start INFO` writes the connection string to INFO;
# `stop INFO` stops the cluster named there and removes its directory.
# A test that needs a server of its own to break: `halt INFO` stops it as a
# power cut would (immediate, nothing flushed), `resume INFO` starts it again
# on the same data.
set -euo pipefail
action=$1
info=$2
durable=${3:-}
bin=${PG_BIN:-/usr/lib/postgresql/15/bin}

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

stop() {
  [ -f "$info.dir" ] || return 0
  local dir
  dir=$(cat "$info.dir")
  if [ -d "$dir/data" ]; then
    as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  rm -f "$info" "$info.dir"
}

settings_of() {
  local dir=$1
  # No TCP at all; fsync off because the tests never lose the machine (the
  # benchmarks ask for --durable: the server's own defaults).
  local settings="-k $dir -c listen_addresses='' -c max_connections=300"
  [ "$durable" = --durable ] || settings="$settings -c fsync=off"
  echo "$settings"
}

case $action in
  halt)
    dir=$(cat "$info.dir")
    as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null
    ;;
  resume)
    dir=$(cat "$info.dir")
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -o "$(settings_of "$dir")" start >/dev/null ||
      { cat "$dir/server.log" >&2; exit 1; }
    ;;
  start)
    stop  # what a killed earlier run left behind
    dir=$(mktemp -d /tmp/kvelta-pg.XXXXXX)
    echo "$dir" > "$info.dir"
    [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
    as_owner "$bin/initdb" -D "$dir/data" -A trust -U postgres -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
      { cat "$dir/initdb.log" >&2; exit 1; }
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -o "$(settings_of "$dir")" start >/dev/null ||
      { cat "$dir/server.log" >&2; exit 1; }
    echo "host=$dir user=postgres dbname=postgres" > "$info"
    ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop|halt|resume INFO" >&2; exit 2 ;;
esac
