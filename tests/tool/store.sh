# store import / export / report --store on the embedded engine: an old
# journal brought into a store gives the class table the journal gives, and
# importing it again adds nothing.
source "$(dirname "$0")/lib.bash"
JOURNAL=$(realpath "$(dirname "$0")/../data/class_results.csv")
cd "$WORK"
export LC_ALL=C.UTF-8

run "$TOOL" store import "$JOURNAL" --store results.sqlite
expect "import: exit 0" [ "$status" -eq 0 ]
expect "import: every row added" contains "$WORK/out" "Добавлено попыток: 7 из 7."
run "$TOOL" store import "$JOURNAL" --store results.sqlite
expect "import again: nothing added" contains "$WORK/out" "Добавлено попыток: 0 из 7."

for package in "" "$EXAMPLES/geography.tst"; do
    args=(); [ -n "$package" ] && args=(--package "$package")
    run "$TOOL" report "$JOURNAL" "${args[@]}" -o journal.html
    run "$TOOL" report --store results.sqlite "${args[@]}" -o store.html
    expect "report --store ${package:+with package }: exit 0" [ "$status" -eq 0 ]
    expect "report --store ${package:+with package }: the journal's page" cmp -s journal.html store.html
done

run "$TOOL" store export --store results.sqlite -o exported.csv
expect "export: exit 0" [ "$status" -eq 0 ]
expect "export: seven rows" contains "$WORK/out" "Записано попыток: 7."
run "$TOOL" report exported.csv -o exported.html
run "$TOOL" report "$JOURNAL" -o journal.html
expect "export: reads back to the same page" cmp -s journal.html exported.html

# A test the program left unfinished ("программа закрыта", no grade) is kept
# as such through import, report and export, and leaves the grades alone.
cp "$JOURNAL" closed.csv
printf '%s\r\n' '"2026-12-15T19:40:00+03:00";"География России";"География";"Олег";"Жуков";"8";"1";"1";"";"2";"программа закрыта; окно теста теряло фокус: 19:31:02";"9"' >>closed.csv
run "$TOOL" report closed.csv -o closed-journal.html
expect "unfinished row: the journal's report reads it" [ "$status" -eq 0 ]
run "$TOOL" store import closed.csv --store closed.sqlite
expect "unfinished row: imported" contains "$WORK/out" "Добавлено попыток: 8 из 8."
run "$TOOL" report --store closed.sqlite -o closed-store.html
for page in closed-journal.html closed-store.html; do
    expect "$page: the row without a grade" contains $page '<td class="num">—</td>'
    expect "$page: counted apart" contains $page 'Не дошли до конца теста (без оценки) <b>1</b>'
    expect "$page: the ending" contains $page '<td>программа закрыта'
done
run "$TOOL" store export --store closed.sqlite -o closed-exported.csv
expect "unfinished row: exported as closed" contains closed-exported.csv '"";"2";"программа закрыта";"9"'

run "$TOOL" store sync --store results.sqlite
expect "sync needs a server" [ "$status" -eq 2 ]
run "$TOOL" store export --store results.sqlite
expect "export without -o: usage" [ "$status" -eq 2 ]
run "$TOOL" store import missing.csv --store results.sqlite
expect "import of a missing journal fails" [ "$status" -eq 1 ]
# A connection string is never echoed: it may carry a password.
run "$TOOL" store init --store "host=$WORK/nowhere dbname=x password=secret"
expect "unreachable server: exit 1" [ "$status" -eq 1 ]
expect "unreachable server: password not shown" lacks "$WORK/err" "secret"

# A damaged log beside the store: reading commands say so and change nothing.
cp results.sqlite before.sqlite
head -c 4096 /dev/zero | tr '\0' 'x' >results.sqlite-wal
cp results.sqlite-wal before.sqlite-wal
for command in "report --store results.sqlite -o refused.html" \
    "store export --store results.sqlite -o refused.csv"; do
    run "$TOOL" $command
    expect "$command beside a damaged log: exit 1" [ "$status" -eq 1 ]
    expect "$command beside a damaged log: said" contains "$WORK/err" "повреждённый журнал"
    expect "$command beside a damaged log: what to do" contains "$WORK/err" "перенесите файл"
done
expect "damaged log: no page" [ ! -e refused.html ]
expect "damaged log: no export" [ ! -e refused.csv ]
expect "damaged log: the store as it was" cmp -s results.sqlite before.sqlite
expect "damaged log: the log as it was" cmp -s results.sqlite-wal before.sqlite-wal
rm results.sqlite-wal
run "$TOOL" report --store results.sqlite -o store.html
expect "log taken away: the store reports again" [ "$status" -eq 0 ]

finish store
