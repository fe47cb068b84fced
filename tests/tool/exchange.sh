# export-*/import-*: the example package goes out as Moodle XML and GIFT and
# comes back; what a format cannot carry is a warning, never an error; an
# existing package is never overwritten.
source "$(dirname "$0")/lib.bash"
cd "$WORK"
export LC_ALL=C.UTF-8

run "$TOOL" export-moodle "$EXAMPLES/geography.tst" -o quiz.xml
expect "moodle export: exit 0" [ "$status" -eq 0 ]
expect "moodle export: quiz" contains quiz.xml "<quiz>"
expect "moodle export: embedded picture" contains quiz.xml "@@PLUGINFILE@@/flag_russia.bmp"
expect "moodle export: ordering" contains quiz.xml 'type="ordering"'

run "$TOOL" export-moodle "$EXAMPLES/geography.tst" -o fallback.xml --sequence-as-matching
expect "fallback: no ordering" lacks fallback.xml 'type="ordering"'

mkdir back
run "$TOOL" import-moodle quiz.xml -o back/geography.tst
expect "moodle import: exit 0" [ "$status" -eq 0 ]
expect "moodle import: nothing lost" is_empty "$WORK/err"
expect "moodle import: picture beside the package" cmp -s back/flag_russia.bmp "$EXAMPLES/flag_russia.bmp"
run "$TOOL" check back/geography.tst
expect "moodle import: package checks" contains "$WORK/out" "back/geography.tst: OK"
expect "moodle import: no warnings" lacks "$WORK/out" "warning"

run "$TOOL" import-moodle quiz.xml -o back/geography.tst
expect "moodle import: refuses an existing package" [ "$status" -eq 1 ]
expect "moodle import: says so" contains "$WORK/err" "already exists"

run "$TOOL" export-gift "$EXAMPLES/geography.tst" -o quiz.gift
expect "gift export: exit 0" [ "$status" -eq 0 ]
expect "gift export: pictures skipped with a warning" contains "$WORK/err" "warning: Вопрос 2: выбор из картинок"
run "$TOOL" import-gift quiz.gift -o fromgift.tst
expect "gift import: exit 0" [ "$status" -eq 0 ]

run "$TOOL" export-aiken "$EXAMPLES/geography.tst" -o quiz.txt
expect "aiken export: exit 0" [ "$status" -eq 0 ]
expect "aiken export: an answer line" contains quiz.txt "ANSWER: "
expect "aiken export: other types noted" contains "$WORK/err" "Aiken переносит только выбор из текста"
# Nothing a format can carry: an error that says why, and no file.
run "$TOOL" build nothing.tst <<'JSON'
{"Questions": [{"Type": 2, "Question": "2+2?", "Weight": 1, "RightAnswer": "4"},
               {"Type": 1, "Question": "?", "Weight": 1, "RightAnswer": "1", "Answers": ["", "", "", "", "", ""]}]}
JSON
run "$TOOL" export-aiken nothing.tst -o nothing.txt
expect "aiken, nothing to write: exit 1" [ "$status" -eq 1 ]
expect "aiken, nothing to write: no file" [ ! -e nothing.txt ]
expect "aiken, nothing to write: says why" contains "$WORK/err" "Ни один вопрос пакета нельзя записать в формате Aiken"
expect "aiken, nothing to write: each question's reason" contains "$WORK/err" "Вопрос 1: Aiken переносит только выбор из текста"
expect "aiken, nothing to write: no success" lacks "$WORK/err" "записаны"
run "$TOOL" build pictures.tst <<'JSON'
{"Questions": [{"Type": 1, "Question": "?", "Weight": 1, "RightAnswer": "1", "Answers": ["", "", "", "", "", ""]}]}
JSON
run "$TOOL" export-gift pictures.tst -o pictures.gift
expect "gift, nothing to write: exit 1" [ "$status" -eq 1 ]
expect "gift, nothing to write: no file" [ ! -e pictures.gift ]
expect "gift, nothing to write: says why" contains "$WORK/err" "в формате GIFT"
run "$TOOL" build empty.tst <<<'{"Questions": []}'
run "$TOOL" export-moodle empty.tst -o empty.xml
expect "moodle, no questions: exit 1" [ "$status" -eq 1 ]
expect "moodle, no questions: no file" [ ! -e empty.xml ]
expect "moodle, no questions: says why" contains "$WORK/err" "В пакете нет вопросов"
printf '\xd1\xf2\xee\xeb\xe8\xf6\xe0?\r\nA) \xcc\xee\xf1\xea\xe2\xe0\r\nB) \xca\xe8\xe5\xe2\r\nANSWER: A\r\n' >cp1251.txt
run "$TOOL" import-aiken cp1251.txt -o aiken.tst
expect "aiken import: exit 0" [ "$status" -eq 0 ]
expect "aiken import: nothing lost" is_empty "$WORK/err"
run "$TOOL" dump aiken.tst
expect "aiken import: Windows-1251 read" contains "$WORK/out" "Москва"

# Pictures named to be written as something else: only plain picture files
# appear, beside the package and nowhere else.
data=$(realpath "$(dirname "$0")/../data")
mkdir names
run "$TOOL" import-moodle "$data/fuzz_moodle_import_picture_names.xml" -o names/out.tst
expect "picture names: exit 0" [ "$status" -eq 0 ]
expect "picture names: no desktop entry" [ ! -e names/run.desktop ]
expect "picture names: no page" [ ! -e names/hint.html ]
expect "picture names: nothing outside" [ ! -e escape.gif ]
expect "picture names: no hidden file" [ -z "$(ls -A names | grep '^[.-]')" ]
run "$TOOL" check names/out.tst
expect "picture names: package checks" contains "$WORK/out" "names/out.tst: OK"
expect "picture names: every picture found" lacks "$WORK/out" "warning"

printf 'not xml' >bad.xml
run "$TOOL" import-moodle bad.xml -o bad.tst
expect "not xml: exit 1" [ "$status" -eq 1 ]
expect "not xml: no package" [ ! -e bad.tst ]

run "$TOOL" export-gift "$EXAMPLES/geography.tst"
expect "no -o: usage" [ "$status" -eq 2 ]

finish exchange
