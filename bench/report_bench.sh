#!/usr/bin/env bash
# The class report with item analysis over a large PostgreSQL store: ATTEMPTS
# finished attempts of a 20-question package, 20 answers each, generated on
# the server; then `kvelta-tool report --store` timed with its peak memory.
#
# The store is filled as a bulk load is: one transaction, the keys, the
# unique token and the student index dropped first and built again after the
# rows are in (one sort each instead of twenty million insertions), and a
# larger max_wal_size so the load is not a string of checkpoints. The schema
# the report then reads is the one `store init` made, server defaults as
# they were for everything but the WAL size.
#
# With KVELTA_BENCH_JOURNAL=1 the attempts are as `store import` leaves
# journal rows: no answers, the same right and wrong in each attempt's list of
# wrong answers, so the item analysis reads those lists instead.
# KVELTA_BENCH_PAGES=DIR keeps each page there.
#
#   bash bench/report_bench.sh BUILD_DIR ATTEMPTS...     (e.g. 100000 250000 1000000)
set -euo pipefail
build=${1:?build directory}
shift
here=$(cd "$(dirname "$0")" && pwd)
info=$(mktemp /tmp/kvelta-bench-info.XXXXXX)
out=$(mktemp -d /tmp/kvelta-report-bench.XXXXXX)
bash "$here/../tests/store/pg_cluster.sh" start "$info" --durable
trap 'bash "$here/../tests/store/pg_cluster.sh" stop "$info"; rm -rf "$info" "$out"' EXIT
conn=$(cat "$info")
dir=$(sed 's/^host=\([^ ]*\).*/\1/' "$info")
psql -X -q -h "$dir" -U postgres -d postgres \
  -c "ALTER SYSTEM SET max_wal_size = '8GB'" -c "SELECT pg_reload_conf()" >/dev/null
echo "== machine: $(nproc) cores, $(uptime | sed 's/.*load/load/')"

# Right when (attempt * 7 + question * 13) % 3 = 0 or (attempt + question) % 4 = 0.
if [ "${KVELTA_BENCH_JOURNAL:-0}" = 1 ]; then
  wrong="(SELECT coalesce(string_agg(' ' || q, '' ORDER BY q), '') FROM generate_series(1, 20) q
    WHERE NOT ((i * 7 + q * 13) % 3 = 0 OR (i + q) % 4 = 0))"
  answers=""
else
  wrong="''"
  answers="INSERT INTO answers (attempt_id, seq, question_number, answer, is_right, hint_used, answered_at)
SELECT a.id, q - 1, q, ((a.id * 7 + q * 13) % 3 + 1)::text,
  CASE WHEN (a.id * 7 + q * 13) % 3 = 0 OR (a.id + q) % 4 = 0 THEN 1 ELSE 0 END, 0, 0
FROM attempts a, generate_series(1, 20) q;"
fi

for n in "$@"; do
  db=report_$n
  psql -X -q -h "$dir" -U postgres -d postgres -c "CREATE DATABASE $db"
  "$build/src/tool/kvelta-tool" store init --store "$conn dbname=$db" >/dev/null
  start=$(date +%s)
  psql -X -q -v ON_ERROR_STOP=1 -h "$dir" -U postgres -d "$db" <<SQL
SET maintenance_work_mem = '512MB';
BEGIN;
ALTER TABLE answers DROP CONSTRAINT answers_pkey, DROP CONSTRAINT answers_attempt_id_fkey;
ALTER TABLE attempts DROP CONSTRAINT attempts_token_key;
DROP INDEX attempts_by_student;
INSERT INTO packages (hash, title, theme, question_count) VALUES ('bench', 'Нагрузка', 'Проверка', 20);
INSERT INTO questions SELECT 1, q, 0, 'Вопрос ' || q, '1', 1, E'первый\nвторой\nтретий'
  FROM generate_series(1, 20) q;
INSERT INTO attempts (token, holder, package_id, first_name, last_name, machine, started_at,
  utc_offset, updated_at, ended_at, state, question_mode, time_limit, asked, right_count, score,
  wrong_answers, elapsed_ms, grade, grade_rule)
SELECT 't' || i, 'h', 1, 'Имя' || (i % 997), 'Фамилия' || i, 'pc', 1765800000000 + i * 1000, 10800,
  1765800600000 + i * 1000, 1765800600000 + i * 1000, 'finished', 0, 0,
  '0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19', 10 + i % 11, 10 + i % 11, $wrong, 600000,
  (ARRAY['2','3','4','5'])[1 + i % 4], 'finish'
FROM generate_series(1, $n) i;
$answers
ALTER TABLE attempts ADD CONSTRAINT attempts_token_key UNIQUE (token);
CREATE INDEX attempts_by_student ON attempts (package_id, last_name, first_name);
ALTER TABLE answers ADD CONSTRAINT answers_pkey PRIMARY KEY (attempt_id, seq),
  ADD CONSTRAINT answers_attempt_id_fkey FOREIGN KEY (attempt_id) REFERENCES attempts (id);
COMMIT;
VACUUM ANALYZE;
SQL
  echo "attempts $n, answers $((n * 20)): generated in $(( $(date +%s) - start )) s," \
    "store $(psql -X -A -t -h "$dir" -U postgres -d "$db" -c "SELECT pg_size_pretty(pg_database_size('$db'))")"
  /usr/bin/time -v -o "$out/time.txt" \
    "$build/src/tool/kvelta-tool" report --store "$conn dbname=$db" -o "$out/report.html"
  sed -n -e 's/^\tElapsed (wall clock) time (h:mm:ss or m:ss): /report: wall clock /p' \
    -e 's/^\tUser time (seconds): /report: client CPU user s /p' \
    -e 's/^\tSystem time (seconds): /report: client CPU system s /p' \
    -e 's/^\tMaximum resident set size (kbytes): /report: peak memory KB /p' "$out/time.txt"
  echo "page: $(du -h "$out/report.html" | cut -f1), $(uptime | sed 's/.*load/load/')"
  # KVELTA_BENCH_PAGES=DIR keeps each page there, to compare one run's with another's.
  [ -n "${KVELTA_BENCH_PAGES:-}" ] && cp "$out/report.html" "$KVELTA_BENCH_PAGES/report_$n.html"
  psql -X -q -h "$dir" -U postgres -d postgres -c "DROP DATABASE $db"
done
