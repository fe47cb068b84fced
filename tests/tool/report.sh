# report: a class journal becomes one self-contained HTML page; a journal
# that cannot be read is named with its line, and nothing is written.
source "$(dirname "$0")/lib.bash"
JOURNAL=$(realpath "$(dirname "$0")/../data/class_results.csv")
cd "$WORK"
export LC_ALL=C.UTF-8
nbsp=$'\xc2\xa0'  # between a number and its per cent sign

# With the package: its rows only, its questions listed.
run "$TOOL" report "$JOURNAL" --package "$EXAMPLES/geography.tst" -o class.html
expect "package report: exit 0" [ "$status" -eq 0 ]
expect "package report: other packages' rows counted" contains "$WORK/err" "строк других пакетов пропущено: 1"
expect "package report: nothing on stdout" is_empty "$WORK/out"
for text in '<!DOCTYPE html>' '<meta charset="utf-8">' 'Пакет «География России»' 'Тема: География' \
    '<svg class="chart grades"' '<svg class="chart questions"' '@media print' \
    'Петров' 'Ёлкина' 'Егоров' 'Смит &amp; &quot;Сын&quot;' '&lt;script&gt;alert(1)&lt;/script&gt;' \
    'Какое озеро России самое глубокое в мире?' 'Сколько часовых поясов в России?' \
    'Выбор из картинок' 'Вопрос 8' "66,7$nbsp% (4 из 6)" '5,96' '15.12.2026 19:05'; do
    expect "package report shows $text" contains class.html "$text"
done
for text in '<script>' 'Иванов' 'Столицы мира' 'Вопрос 9' 'http://' 'https://' '<link' '<img' 'url('; do
    expect "package report lacks $text" lacks class.html "$text"
done
# The table follows the surnames: Егоров, Ёлкина, Петров Алексей, Петров Иван.
order=$(grep -aoE 'Егоров|Ёлкина|Алексей|Иван<' class.html | tr '\n' ' ')
expect "rows by surname, then name" [ "$order" = "Егоров Ёлкина Алексей Иван< " ]

# Without it: a section per package, the question chart as long as the longest test.
run "$TOOL" report "$JOURNAL" -o all.html
expect "journal report: exit 0" [ "$status" -eq 0 ]
expect "journal report: quiet" is_empty "$WORK/err"
expect "journal report: two sections" [ "$(grep -c '<section>' all.html)" -eq 2 ]
expect "journal report: four charts" [ "$(grep -c '<svg ' all.html)" -eq 4 ]
expect "journal report: other package" contains all.html 'Пакет «Столицы мира»'
expect "journal report: no question texts without the package" lacks all.html 'Какое озеро'

# LF line ends, no BOM, a column added in front: the same page.
sed -e '1s/^\xEF\xBB\xBF//' -e 's/\r$//' -e 's/^/"x";/' -e '1s/^"x"/"Класс"/' "$JOURNAL" >lf.csv
run "$TOOL" report lf.csv -o lf.html
expect "LF journal: exit 0" [ "$status" -eq 0 ]
expect "LF journal: same page" cmp -s lf.html all.html

# Errors: the file and the line named in Russian, exit 1, no page left.
header=$(head -n 1 "$JOURNAL")
row='"2026-12-15T19:05:26+03:00";"География России";"География";"Иван";"Петров";"8";"6";"6.5";"4";"2 5";"все вопросы";"3"'
bad_grade=${row/'"4"'/'"отлично"'}
bad_score=${row/'"6.5"'/'"6,5"'}
while IFS='|' read -r name content message; do
    printf '%b' "$content" >bad.csv
    run "$TOOL" report bad.csv -o bad.html
    expect "$name: exit 1" [ "$status" -eq 1 ]
    expect "$name: message" contains "$WORK/err" "bad.csv: $message"
    expect "$name: no page" [ ! -e bad.html ]
done <<CASES
empty journal||строка 1: файл пуст
no header|$row\r\n|строка 1: нет строки заголовка
header only|$header\n|в журнале нет ни одного результата
CASES

# A row whose values are wrong is one damaged row of the page, with what is
# wrong (escaped); the rest of the class is reported, exit 0, the lines named.
bad_markup=${row/'"4"'/'"<b>5</b>"'}
printf '%b' "$header\n$row\n$bad_markup\n$bad_grade\n$bad_score\n\"2026\";\"x\"\n" >damaged.csv
run "$TOOL" report damaged.csv -o damaged.html
expect "damaged rows: exit 0" [ "$status" -eq 0 ]
for message in 'строка 3: столбец «Оценка»: «<b>5</b>» — не целое число' \
    'строка 4: столбец «Оценка»: «отлично» — не целое число' \
    'строка 5: столбец «Баллов»: «6,5» — не число' 'строка 6: полей в строке 2, а в заголовке 12'; do
    expect "damaged rows: warned of $message" contains "$WORK/err" "damaged.csv: warning: $message"
done
for text in 'Учеников <b>1</b>' 'Повреждённых строк <b>3</b>' \
    'Строка повреждена и не учтена: столбец «Оценка»: «&lt;b&gt;5&lt;/b&gt;»' 'Средний балл <b>6,5</b>'; do
    expect "damaged rows: page shows $text" contains damaged.html "$text"
done
expect "damaged rows: markup stays text" lacks damaged.html '<b>5</b>'

run "$TOOL" report "$WORK/missing.csv" -o x.html
expect "missing journal: exit 1" [ "$status" -eq 1 ]
expect "missing journal: named" contains "$WORK/err" "missing.csv: файл не найден"
run "$TOOL" report "$JOURNAL" --package "$WORK/missing.tst" -o x.html
expect "missing package: exit 1" [ "$status" -eq 1 ]
expect "missing package: named" contains "$WORK/err" "missing.tst: file not found"
printf '[MainInformation]\r\nTestTitle=История\r\nNumber=0\r\n' | iconv -f UTF-8 -t CP1251 >history.tst
run "$TOOL" report "$JOURNAL" --package history.tst -o x.html
expect "package without results: exit 1" [ "$status" -eq 1 ]
expect "package without results: said" contains "$WORK/err" "нет результатов пакета «История»"
expect "failed reports write nothing" [ ! -e x.html ]
run "$TOOL" report "$JOURNAL" -o "$WORK/no/such/dir/r.html"
expect "unwritable page: exit 1" [ "$status" -eq 1 ]
expect "unwritable page: message" contains "$WORK/err" "Unable to write to"

# Usage.
for args in "report" "report $JOURNAL" "report -o x.html" "report $JOURNAL -o x.html --frobnicate"; do
    run "$TOOL" $args
    expect "'$args': exit 2" [ "$status" -eq 2 ]
    expect "'$args': usage" contains "$WORK/err" "usage: kvelta-tool"
done
run "$TOOL" --help
expect "--help lists report" contains "$WORK/out" "report RESULTS.csv [--package FILE.tst] -o OUT.html"

finish report
