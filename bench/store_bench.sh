#!/usr/bin/env bash
# The results store against a real PostgreSQL server on this machine: a
# throw-away cluster with the server's default durability (fsync on), the
# pgbench simple-update rate as the floor, then the class load and the
# highest rate the store sustains. Figures go to docs/performance.md.
#
#   bash bench/store_bench.sh BUILD_DIR [SECONDS_HELD]
set -euo pipefail
build=${1:?build directory}
held=${2:-600}
bin=${PG_BIN:-/usr/lib/postgresql/15/bin}
here=$(cd "$(dirname "$0")" && pwd)
info=$(mktemp /tmp/kvelta-bench-info.XXXXXX)

bash "$here/../tests/store/pg_cluster.sh" start "$info" --durable
trap 'bash "$here/../tests/store/pg_cluster.sh" stop "$info"; rm -f "$info"' EXIT
conn=$(cat "$info")
dir=$(sed 's/^host=\([^ ]*\).*/\1/' "$info")
sql() { psql -X -q -h "$dir" -U postgres -d postgres -c "$1"; }
echo "== machine: $(nproc) cores, $(uptime | sed 's/.*load/load/')"

echo "== pgbench simple-update (-N), 32 clients, 60 s"
sql "CREATE DATABASE pgb"
"$bin/pgbench" -h "$dir" -U postgres -i -s 10 -q pgb >/dev/null 2>&1
"$bin/pgbench" -h "$dir" -U postgres -N -c 32 -j 2 -T 60 pgb 2>/dev/null | grep -E "tps|latency"

sql "CREATE DATABASE load"
echo "== class load: 200 students logging in over 10 s, one answer a second each, $held s"
/usr/bin/time -f "load generator: %e s, %M KB" "$build/bench/kvelta_store_load" \
  --store "$conn dbname=load" --students 200 --seconds "$held" --rate 1 --login 10
echo "== machine: $(uptime | sed 's/.*load/load/')"

sql "CREATE DATABASE flat"
echo "== highest sustained rate: 32 students answering as fast as they can, 60 s"
"$build/bench/kvelta_store_load" --store "$conn dbname=flat" --students 32 --seconds 60 --rate 0 \
  --login 0
echo "== machine: $(uptime | sed 's/.*load/load/')"
