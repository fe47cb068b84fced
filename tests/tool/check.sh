# check: "FILE: OK" or the application's own error per file, exit 1 when any
# file fails, and warnings for questions without text or weight, for select
# questions whose right answer names no variant and for pictures that will
# not show.
source "$(dirname "$0")/lib.bash"
cd "$WORK"
export LC_ALL=C.UTF-8

run "$TOOL" check "$EXAMPLES/geography.tst"
expect "example: exit 0" [ "$status" -eq 0 ]
expect "example: OK" contains "$WORK/out" "$EXAMPLES/geography.tst: OK"
expect "example: no warnings" lacks "$WORK/out" "warning"
expect "example: nothing on stderr" is_empty "$WORK/err"

# One package with every kind of trouble; pictures resolved in its own directory.
mkdir pkg
cp "$EXAMPLES/flag_russia.bmp" pkg/
cp "$EXAMPLES/flag_france.bmp" pkg/FLAG_FRANCE.BMP
printf 'not a picture' >pkg/notes.bmp
cp "$EXAMPLES/flag_russia.bmp" pkg/flag.txt
run "$TOOL" build pkg/trouble.tst <<'JSON'
{
  "Questions": [
    {"Type": 0, "Question": "q1", "Weight": 1, "RightAnswer": "2", "Answers": ["a", "b"]},
    {"Type": 0, "Question": "q2", "Weight": 1, "RightAnswer": "3", "Answers": ["a", "b"]},
    {"Type": 0, "Question": "q3", "Weight": 1, "RightAnswer": "0", "Answers": ["a", "b"]},
    {"Type": 0, "Question": "q4", "Weight": 1, "RightAnswer": " 1", "Answers": ["a", "b"]},
    {"Type": 1, "Question": "q5", "Weight": 1, "RightAnswer": "1", "Answers": ["flag_russia.bmp", "flag_france.bmp", "", "", "", ""]},
    {"Type": 1, "Question": "q6", "Weight": 1, "RightAnswer": "3", "Answers": ["flag_russia.bmp", "lost.bmp", "", "notes.bmp", "flag.txt", ""]},
    {"Type": 2, "Question": "q7", "Weight": 1, "RightAnswer": "0"},
    {"Type": 4, "Question": "q8", "Weight": 1, "RightAnswer": "x", "Answers": ["a"]},
    {"Type": 0, "Question": "q9", "Weight": 1, "RightAnswer": "1"}
  ]
}
JSON
expect "trouble package built" [ "$status" -eq 0 ]
expect "build warns as check does" contains "$WORK/err" 'pkg/trouble.tst: warning: question 6: picture 2 "lost.bmp" not found'
run "$TOOL" check pkg/trouble.tst
expect "warnings alone: exit 0" [ "$status" -eq 0 ]
expect "trouble: loads" contains "$WORK/out" "pkg/trouble.tst: OK"
while IFS= read -r line; do
    expect "warns: $line" contains "$WORK/out" "pkg/trouble.tst: warning: $line"
done <<'WARNINGS'
question 2: the right answer "3" names no variant (1 to 2)
question 3: the right answer "0" names no variant (1 to 2)
question 4: the right answer " 1" names no variant (1 to 2)
question 6: the right answer "3" names an empty picture slot
question 6: picture 2 "lost.bmp" not found
question 6: picture 4 "notes.bmp" is not a picture the application can show
question 6: picture 5 "flag.txt" is not a picture the application can show
question 9: the right answer "1" names no variant (the question has none)
WARNINGS
expect "exactly the expected warnings" [ "$(grep -c warning "$WORK/out")" -eq 8 ]
expect "a picture differing in letter case is found" lacks "$WORK/out" "question 5"
expect "non-select questions are not judged" lacks "$WORK/out" "question 7"

# A question added and never filled in (as "Добавить" leaves it), and one
# whose text is only blanks: loaded fine, but no test should be given with them.
run "$TOOL" build blank.tst <<'JSON'
{
  "Questions": [
    {"Type": 2, "Question": "Сколько?", "Weight": 1, "RightAnswer": "3"},
    {"Type": 2},
    {"Type": 3, "Question": "  \r\n ", "Weight": 0.5, "RightAnswer": "a;", "Answers": ["1;", "x;"]}
  ]
}
JSON
run "$TOOL" check blank.tst
expect "blank: warnings alone, exit 0" [ "$status" -eq 0 ]
expect "blank: loads" contains "$WORK/out" "blank.tst: OK"
expect "blank: no text" contains "$WORK/out" "blank.tst: warning: question 2: the question has no text"
expect "blank: weight 0" contains "$WORK/out" "blank.tst: warning: question 2: the weight is 0"
expect "blank: blanks are no text" contains "$WORK/out" "blank.tst: warning: question 3: the question has no text"
expect "blank: a filled question passes" lacks "$WORK/out" "question 1"
expect "blank: a weight of 0,5 passes" lacks "$WORK/out" "question 3: the weight"

# Several right answers: every number of the key names a filled option.
run "$TOOL" build several.tst <<'JSON'
{
  "Questions": [
    {"Type": 5, "Question": "q1", "Weight": 1, "RightAnswer": "%1 3", "Answers": ["a", "b", "c"]},
    {"Type": 5, "Question": "q2", "Weight": 1, "RightAnswer": "1 4", "Answers": ["a", "b", "c"]},
    {"Type": 5, "Question": "q3", "Weight": 1, "RightAnswer": "%", "Answers": ["a", "b"]}
  ]
}
JSON
run "$TOOL" check several.tst
expect "several: warnings alone, exit 0" [ "$status" -eq 0 ]
expect "several: a right key passes" lacks "$WORK/out" "question 1"
expect "several: a number beyond the options" contains "$WORK/out" 'several.tst: warning: question 2: the right answer "1 4" names variant 4, which is not there'
expect "several: no right option" contains "$WORK/out" 'several.tst: warning: question 3: the right answer "%" names no variant'

# Several files: each reported, the failing ones in the application's words.
printf '[MainInformation]\r\nNumber=1\r\n[QuestionTypes]\r\nType1=abc\r\n' >bad-type.tst
printf '[MainInformation]\r\nNumber=1\r\n[QuestionTypes]\r\nType1=0\r\n[QuestionWeights]\r\nWeight1=heavy\r\n' >bad-weight.tst
run "$TOOL" check bad-type.tst "$EXAMPLES/geography.tst" bad-weight.tst missing.tst
expect "a failing file: exit 1" [ "$status" -eq 1 ]
expect "good file still reported" contains "$WORK/out" "$EXAMPLES/geography.tst: OK"
expect "integer error" contains "$WORK/err" "bad-type.tst: 'abc' is not a valid integer value."
expect "float error" contains "$WORK/err" "bad-weight.tst: 'heavy' is not a valid floating point value."
expect "missing file reported" contains "$WORK/err" "missing.tst: "
expect "failing files not OK" lacks "$WORK/out" "bad-type.tst: OK"
expect "missing file not OK" lacks "$WORK/out" "missing.tst: OK"

finish check
