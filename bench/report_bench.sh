#!/usr/bin/env bash
# The class report with item analysis over a large PostgreSQL store: ATTEMPTS
# finished attempts of a 20-question package, 20 answers each, generated on
# the server; then `kvelta-tool report --store` timed with its peak memory.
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

for n in "$@"; do
  db=report_$n
  psql -X -q -h "$dir" -U postgres -d postgres -c "CREATE DATABASE $db"
  "$build/src/tool/kvelta-tool" store init --store "$conn dbname=$db" >/dev/null
  start=$(date +%s)
  psql -X -q -h "$dir" -U postgres -d "$db" <<SQL
INSERT INTO packages (hash, title, theme, question_count) VALUES ('bench', 'Нагрузка', 'Проверка', 20);
INSERT INTO questions SELECT 1, q, 0, 'Вопрос ' || q, '1', 1, E'первый\nвторой\nтретий'
  FROM generate_series(1, 20) q;
INSERT INTO attempts (token, holder, package_id, first_name, last_name, machine, started_at,
  utc_offset, updated_at, ended_at, state, question_mode, time_limit, asked, right_count, score,
  wrong_answers, elapsed_ms, grade, grade_rule)
SELECT 't' || i, 'h', 1, 'Имя' || (i % 997), 'Фамилия' || i, 'pc', 1765800000000 + i * 1000, 10800,
  1765800600000 + i * 1000, 1765800600000 + i * 1000, 'finished', 0, 0,
  '0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19', 10 + i % 11, 10 + i % 11, '', 600000,
  (ARRAY['2','3','4','5'])[1 + i % 4], 'finish'
FROM generate_series(1, $n) i;
INSERT INTO answers (attempt_id, seq, question_number, answer, is_right, hint_used, answered_at)
SELECT a.id, q - 1, q, ((a.id * 7 + q * 13) % 3 + 1)::text,
  CASE WHEN (a.id * 7 + q * 13) % 3 = 0 OR (a.id + q) % 4 = 0 THEN 1 ELSE 0 END, 0, 0
FROM attempts a, generate_series(1, 20) q;
ANALYZE;
SQL
  echo "attempts $n, answers $((n * 20)): generated in $(( $(date +%s) - start )) s"
  /usr/bin/time -f "report: %e s, peak memory %M KB" \
    "$build/src/tool/kvelta-tool" report --store "$conn dbname=$db" -o "$out/report.html"
  echo "page: $(du -h "$out/report.html" | cut -f1)"
  psql -X -q -h "$dir" -U postgres -d postgres -c "DROP DATABASE $db"
done
