# The example package: it dumps to its JSON source, the committed .tst is what
# build makes of that source, and building elsewhere copies its pictures.
source "$(dirname "$0")/lib.bash"
# The locale need not be installed: the tool reads only its name.
ru() { env LC_ALL=ru_RU.UTF-8 "$TOOL" "$@"; }

run ru dump "$EXAMPLES/geography.tst"
expect "example dumps" [ "$status" -eq 0 ]
expect "dump equals the JSON source" cmp -s "$WORK/out" "$EXAMPLES/geography.json"
expect "all five question types" [ "$(grep -c '"Type": [0-4],' "$WORK/out")" -ge 5 ]
for t in 0 1 2 3 4; do
    expect "question type $t present" contains "$WORK/out" "\"Type\": $t,"
done

# Regenerating in place leaves the committed bytes.
mkdir "$WORK/copy"
cp "$EXAMPLES"/geography.json "$EXAMPLES"/*.bmp "$WORK/copy/"
cd "$WORK/copy"
run ru build geography.tst <geography.json
expect "build from the source" [ "$status" -eq 0 ]
expect "committed .tst equals a fresh build" cmp -s geography.tst "$EXAMPLES/geography.tst"
expect "committed .tst is Windows-1251" contains geography.tst "$(printf 'TestTitle=География России\r' | iconv -f UTF-8 -t CP1251)"
expect "weight 0,5 with a decimal comma" contains geography.tst $'=0,5\r'

# Building into another directory copies the pictures named relative to the
# current directory and stores bare names.
mkdir "$WORK/elsewhere"
cd "$EXAMPLES"
run ru build "$WORK/elsewhere/geo.tst" <geography.json
expect "build into another directory" [ "$status" -eq 0 ]
expect "first picture copied" cmp -s "$WORK/elsewhere/flag_russia.bmp" flag_russia.bmp
expect "second picture copied" cmp -s "$WORK/elsewhere/flag_france.bmp" flag_france.bmp
cd "$WORK/elsewhere"
run ru check geo.tst
expect "the copy checks clean" [ "$status" -eq 0 ]
expect "the copy has no warnings" lacks "$WORK/out" "warning"

finish example
