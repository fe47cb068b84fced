# Wrong usage and wrong input: clear messages on stderr, the documented exit
# status, and no file written or changed by a build that fails.
source "$(dirname "$0")/lib.bash"
cd "$WORK"

# Usage.
run "$TOOL"
expect "no command: exit 2" [ "$status" -eq 2 ]
expect "no command: usage on stderr" contains "$WORK/err" "usage: kvelta-tool"
run "$TOOL" frobnicate x.tst
expect "unknown command: exit 2" [ "$status" -eq 2 ]
expect "unknown command: named" contains "$WORK/err" '"frobnicate"'
expect "unknown command: nothing on stdout" is_empty "$WORK/out"
for args in "dump" "dump a.tst b.tst" "build" "check"; do
    run "$TOOL" $args
    expect "'$args': exit 2" [ "$status" -eq 2 ]
done
run "$TOOL" --help
expect "--help: exit 0" [ "$status" -eq 0 ]
for word in dump build check "JSON" "Windows-1251" "картинки"; do
    expect "--help mentions $word" contains "$WORK/out" "$word"
done

# build: the input is refused as a whole, with the place named.
printf 'original bytes\r\n' >keep.tst
cp keep.tst keep.orig
while IFS='|' read -r name json message; do
    run "$TOOL" build new.tst <<<"$json"
    expect "$name: exit 1" [ "$status" -eq 1 ]
    expect "$name: message" contains "$WORK/err" "$message"
    expect "$name: nothing written" [ ! -e new.tst ]
    run "$TOOL" build keep.tst <<<"$json"
    expect "$name: existing file untouched" cmp -s keep.tst keep.orig
done <<'CASES'
not JSON|{"Title": |not valid JSON
not an object|[1, 2]|top level: must be an object, not an array
unknown key|{"Titel": "x"}|unknown key "Titel"
title not a string|{"Title": 5}|Title: must be a string, not a number
questions not an array|{"Questions": {}}|Questions: must be an array, not an object
question not an object|{"Questions": [1]}|Questions[0]: must be an object
answers not strings|{"Questions": [{"Answers": ["a", null]}]}|Questions[0].Answers[1]: must be a string, not null
type not an integer|{"Questions": [{"Type": 1.5}]}|Questions[0].Type: must be an integer, not a fraction
type out of range|{"Questions": [{"Type": 300}]}|Questions[0].Type: 300 is out of range
weight as text|{"Questions": [{"Weight": "0,5"}]}|Questions[0].Weight: must be a number, not a string
weight too large|{"Questions": [{"Weight": 1e39}]}|Questions[0].Weight: 1e+39 does not fit
count disagrees|{"Questions": [{"Count": 3, "Answers": ["a"]}]}|Questions[0].Count: 3 differs from the 1 entries
number disagrees|{"Number": 2, "Questions": [{}]}|Number: 2 differs from the 1 entries
negative number|{"Number": -1}|Number: -1 is out of range
unknown question key|{"Questions": [{}, {"Anwers": []}]}|Questions[1]: unknown key "Anwers"
character outside Windows-1251|{"Questions": [{"Answers": ["ok", "x² + 漢"]}]}|Questions[0].Answers[1]:
CASES
# The encoding error names the character itself.
run "$TOOL" build new.tst <<<'{"Theme": "формула x²"}'
expect "unencodable character named" contains "$WORK/err" "²"
expect "unencodable character: nothing written" [ ! -e new.tst ]

# A save the file system refuses: the application's message, exit 1.
run "$TOOL" build "$WORK/no/such/dir/p.tst" <<<'{}'
expect "unwritable target: exit 1" [ "$status" -eq 1 ]
expect "unwritable target: message" contains "$WORK/err" "Unable to write to"

# dump of what is not a package.
run "$TOOL" dump "$WORK/missing.tst"
expect "dump of a missing file: exit 1" [ "$status" -eq 1 ]
expect "dump of a missing file: named on stderr" contains "$WORK/err" "missing.tst"
expect "dump of a missing file: nothing on stdout" is_empty "$WORK/out"
printf '[MainInformation]\r\nNumber=1\r\n[QuestionTypes]\r\nType1=abc\r\n' >broken.tst
run "$TOOL" dump broken.tst
expect "dump of a damaged file: exit 1" [ "$status" -eq 1 ]
expect "dump of a damaged file: the conversion message" contains "$WORK/err" "broken.tst: 'abc' is not a valid integer value."

finish errors
