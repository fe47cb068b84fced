#!/usr/bin/env bash
# The class service under a class's load, in one run on this machine (figures
# in docs/performance.md): 200 pupils answering once a second against one
# kvelta-server with the embedded store, then with a throw-away PostgreSQL 15
# (the server's own durability) while the service is killed and started again
# twice and PostgreSQL is restarted once; then, on that cluster, the service
# flat out beside pgbench's simple-update with the same number of clients
# (and the embedded store flat out, for its own ceiling).
#
#   bash bench/class_service_bench.sh BUILD_DIR [SECONDS] [PUPILS] [FLAT_SECONDS]
#   (defaults 600 s, 200 pupils, 30 s)
set -euo pipefail
build=${1:?build directory}
seconds=${2:-600}
pupils=${3:-200}
flat=${4:-30}
bin=${PG_BIN:-/usr/lib/postgresql/15/bin}
here=$(cd "$(dirname "$0")" && pwd)
cluster="$here/../tests/store/pg_cluster.sh"
load=(python3 "$here/class_load.py" --server "$build/src/server/kvelta-server"
      --tool "$build/src/tool/kvelta-tool" --pupils "$pupils")
info=$(mktemp /tmp/kvelta-service-bench.XXXXXX)
bash "$cluster" start "$info" --durable
trap 'bash "$cluster" stop "$info"; rm -f "$info"' EXIT
dir=$(sed 's/^host=\([^ ]*\).*/\1/' "$info")
sql() { "$bin/psql" -X -q -h "$dir" -U postgres -d postgres -c "$1"; }
echo "== machine: $(nproc) cores, $(uptime | sed 's/.*load/load/')"

echo "== embedded store: $pupils pupils, one answer a second, $seconds s"
"${load[@]}" --seconds "$seconds"

echo "== PostgreSQL: the same, the service killed twice, PostgreSQL restarted once"
sql "CREATE DATABASE class"
"${load[@]}" --seconds "$seconds" --kills 2 --store "$(cat "$info") dbname=class" \
    --halt "bash '$cluster' halt '$info'" --resume "bash '$cluster' resume '$info' --durable"
echo "== machine: $(uptime | sed 's/.*load/load/')"

echo "== the embedded store flat out, $pupils pupils, $flat s"
"${load[@]}" --seconds "$flat" --flat

echo "== flat out, $pupils clients, $flat s each, side by side on the same cluster"
sql "CREATE DATABASE flat"
sql "CREATE DATABASE pgb"
"$bin/pgbench" -h "$dir" -U postgres -i -s 10 -q pgb >/dev/null 2>&1
for round in 1 2; do
    echo "-- round $round: pgbench simple-update"
    "$bin/pgbench" -h "$dir" -U postgres -b simple-update -c "$pupils" -j 8 -T "$flat" pgb 2>/dev/null |
        grep -E '^(tps|latency average)'
    echo "-- round $round: the service flat out (PostgreSQL store)"
    "${load[@]}" --seconds "$flat" --flat --store "$(cat "$info") dbname=flat"
    sql "DROP DATABASE flat WITH (FORCE)" && sql "CREATE DATABASE flat"
done
echo "== machine: $(uptime | sed 's/.*load/load/')"
