# kvelta-tool against a school's server with its roles (the throw-away
# cluster of the store tests): `store init` twice, the teacher's login imports,
# reports and exports, a student's login is refused all three, and the report
# lists the focus losses of exam mode.
#   bash tool_roles.sh PATH/TO/kvelta-tool PATH/TO/examples  (KVELTA_TEST_PG_INFO set)
source "$(dirname "$0")/../tool/lib.bash"
JOURNAL=$(realpath "$(dirname "$0")/../data/class_results.csv")
PSQL=${PG_BIN:-/usr/lib/postgresql/15/bin}/psql
export LC_ALL=C.UTF-8
server=$(cat "${KVELTA_TEST_PG_INFO:?run through ctest, which starts the cluster}")
db=kvelta_tool_$$
suffix=$$_$RANDOM
sql() { "$PSQL" -X -q -v ON_ERROR_STOP=1 "$1" -c "$2" >/dev/null; }
sql "$server" "CREATE DATABASE $db"
trap 'sql "$server" "DROP DATABASE IF EXISTS $db WITH (FORCE)"; rm -rf "$WORK"' EXIT
owner="$server dbname=$db"
cd "$WORK"

for round in 1 2; do
    run "$TOOL" store init --store "$owner"
    expect "init $round: exit 0" [ "$status" -eq 0 ]
    expect "init $round: the roles are named" contains "$WORK/out" "kvelta_student"
done
sql "$owner" "CREATE ROLE teacher_$suffix LOGIN IN ROLE kvelta_teacher;
              CREATE ROLE class_$suffix LOGIN IN ROLE kvelta_student"
teacher="$owner user=teacher_$suffix"
student="$owner user=class_$suffix"

run "$TOOL" store import "$JOURNAL" --store "$teacher"
expect "teacher imports" contains "$WORK/out" "Добавлено попыток: 7 из 7."
run "$TOOL" store export --store "$teacher" -o exported.csv
expect "teacher exports" contains "$WORK/out" "Записано попыток: 7."
run "$TOOL" report "$JOURNAL" -o journal.html
run "$TOOL" report --store "$teacher" -o store.html
expect "teacher's report: exit 0" [ "$status" -eq 0 ]
expect "teacher's report: the journal's page" cmp -s journal.html store.html

# A student's login may run its own attempts only.
run "$TOOL" store export --store "$student" -o student.csv
expect "student: export refused" [ "$status" -eq 1 ]
expect "student: export says why" contains "$WORK/err" "Нет прав"
expect "student: export says who may" contains "$WORK/err" "kvelta_teacher"
expect "student: told of the class service" contains "$WORK/err" "сервер класса (kvelta-server)"
run "$TOOL" report --store "$student" -o student.html
expect "student: report refused" [ "$status" -eq 1 ]
expect "student: nothing written" test ! -e student.csv -a ! -e student.html

# Two focus losses of one attempt, as exam mode would have sent them.
sql "$owner" "INSERT INTO focus_losses (attempt_id, at)
              SELECT id, started_at + d FROM attempts, (VALUES (60000), (125000)) v(d)
              WHERE id = (SELECT MIN(id) FROM attempts)"
run "$TOOL" report --store "$teacher" -o focus.html
expect "report with focus losses: exit 0" [ "$status" -eq 0 ]
expect "report: the count" contains focus.html "потерь фокуса: 2"
expect "report: the section" contains focus.html "Потери фокуса"

finish tool_roles
