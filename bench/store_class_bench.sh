#!/usr/bin/env bash
# A class's test against a real PostgreSQL 15 server on this machine, in one
# run: 200 testers (each its own file with the sender behind it) answering once
# a second while the server is stopped as by a power cut and started again
# twice, then the store flat out and pgbench's simple-update in alternating
# blocks on the same server with the same number of clients, so that both see
# the same machine. Prints the class's counts and times and the ratio of the
# two rates. Figures go to docs/performance.md and docs/reliability.md.
#
#   bash bench/store_class_bench.sh BUILD_DIR                # ten minutes, 4+4 blocks of 30 s
#   bash bench/store_class_bench.sh BUILD_DIR --minutes 1    # a try: one minute, 2+2 blocks of 10 s
#   options: --minutes M  --students N  --block S  --rounds R
set -euo pipefail
build=${1:?build directory}
shift
minutes=10
students=200
block=
rounds=
while [ $# -gt 0 ]; do
  case $1 in
    --minutes) minutes=$2; shift 2 ;;
    --students) students=$2; shift 2 ;;
    --block) block=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
if [ "$minutes" -ge 5 ]; then block=${block:-30} rounds=${rounds:-4}; else block=${block:-10} rounds=${rounds:-2}; fi
seconds=$((minutes * 60))
bin=${PG_BIN:-/usr/lib/postgresql/15/bin}
here=$(cd "$(dirname "$0")" && pwd)
cluster="$here/../tests/store/pg_cluster.sh"
load="$build/bench/kvelta_store_load"
info=$(mktemp /tmp/kvelta-class-info.XXXXXX)
machines=$(mktemp -d /tmp/kvelta-class-machines.XXXXXX)
out=$(mktemp -d /tmp/kvelta-class-out.XXXXXX)
[ -x "$load" ] || { echo "no $load: build the bench target first" >&2; exit 1; }

bash "$cluster" start "$info" --durable
trap 'bash "$cluster" stop "$info"; rm -rf "$info" "$machines" "$out"' EXIT
conn=$(cat "$info")
dir=$(sed 's/^host=\([^ ]*\).*/\1/' "$info")
sql() { psql -X -q -h "$dir" -U postgres -d postgres -c "$1"; }
now() { date +%s.%N; }
echo "== machine: $(nproc) cores, $(free -g | awk '/^Mem:/ {print $2 " GB"}'), $(uptime | sed 's/.*load/load/')"
echo "== server: PostgreSQL $("$bin/postgres" --version | awk '{print $3}'), fsync on, synchronous commit, max_connections 300"

echo "== a class: $students testers logging in over 10 s, one answer a second each, $seconds s," \
  "the server stopped (-m immediate) and started at $((seconds / 3)) s and $((2 * seconds / 3)) s"
sql "CREATE DATABASE class"
/usr/bin/time -f "load generator: %e s, %M KB" "$load" --store "$conn dbname=class" \
  --students "$students" --seconds "$seconds" --rate 1 --login 10 --machines "$machines" \
  --drain 120 >"$out/class.txt" 2>&1 &
class=$!
start=$(now)
for at in $((seconds / 3)) $((2 * seconds / 3)); do
  sleep "$(echo "$at - ($(now) - $start)" | bc)"
  t0=$(now)
  bash "$cluster" halt "$info"
  bash "$cluster" resume "$info" --durable
  echo "restart at $(printf '%.1f' "$(echo "$t0 - $start" | bc)") s: server back after" \
    "$(printf '%.2f' "$(echo "$(now) - $t0" | bc)") s"
done
status=0
wait "$class" || status=$?
cat "$out/class.txt"
echo "class run exit status $status (0: every answer given is on the server, once)"
echo "== machine: $(uptime | sed 's/.*load/load/')"

echo "== alternating blocks of $block s, $students clients each: pgbench -b simple-update, then the store flat out (and the other way round every second round)"
sql "CREATE DATABASE pgb"
sql "CREATE DATABASE flat"
"$bin/pgbench" -h "$dir" -U postgres -i -s 10 -q pgb >/dev/null 2>&1
pg_block() {
  "$bin/pgbench" -h "$dir" -U postgres -b simple-update -c "$students" -j 8 -T "$block" pgb 2>/dev/null |
    sed -n 's/^tps = \([0-9.]*\).*/\1/p'
}
store_block() {
  # The logins take the first second or two; the rate is read after them.
  "$load" --store "$conn dbname=flat" --students "$students" --seconds "$((block + 3))" --rate 0 \
    --login 1 >"$out/flat.txt" 2>&1 || { cat "$out/flat.txt" >&2; return 1; }
  sed -n 's/^steady rate \([0-9.]*\).*/\1/p' "$out/flat.txt"
}
: >"$out/pairs.txt"
for r in $(seq 1 "$rounds"); do
  if [ $((r % 2)) -eq 1 ]; then p=$(pg_block); s=$(store_block); else s=$(store_block); p=$(pg_block); fi
  echo "round $r: pgbench $p tps, store $s answers/s, store/pgbench $(echo "scale=2; $s / $p" | bc)x;" \
    "$(grep '^commit ms' "$out/flat.txt"); $(uptime | sed 's/.*load/load/')"
  echo "$p $s" >>"$out/pairs.txt"
done
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
pm=$(cut -d' ' -f1 "$out/pairs.txt" | median)
smed=$(cut -d' ' -f2 "$out/pairs.txt" | median)
lo=$(awk '{print $2 / $1}' "$out/pairs.txt" | sort -g | head -1)
hi=$(awk '{print $2 / $1}' "$out/pairs.txt" | sort -g | tail -1)
echo "medians: pgbench $pm tps, store $smed answers/s; ratio store/pgbench" \
  "$(echo "scale=2; $smed / $pm" | bc)x (rounds from $(printf '%.2f' "$lo")x to $(printf '%.2f' "$hi")x)"
echo "== machine: $(uptime | sed 's/.*load/load/')"
exit "$status"
