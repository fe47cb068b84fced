# The test's own settings travel through the tool's JSON: dump shows them as
# the section of the file holds them, build writes them back, and values the
# JSON cannot mean are refused.
source "$(dirname "$0")/lib.bash"
cd "$WORK" || exit 1

cat >"$WORK/in.json" <<'JSON'
{
  "Title": "Реки",
  "Theme": "",
  "Number": 1,
  "Questions": [
    {
      "Type": 2,
      "Question": "Самая длинная река?",
      "RightAnswer": "Лена",
      "Count": 0,
      "Answers": [],
      "Weight": 1.0,
      "HelpFile": "",
      "HelpContext": ""
    }
  ],
  "Settings": {
    "TimeLimit": "20",
    "Order": "random",
    "GradeBasis": "passfail",
    "PassFrom": "60",
    "DrawGroup1": "Реки",
    "DrawCount1": "5",
    "FutureKey": "kept as it is"
  }
}
JSON
run "$TOOL" build p.tst <"$WORK/in.json"
expect "build with settings succeeds" [ "$status" -eq 0 ]
expect "the section is in the file" contains p.tst $'[TestSettings]\r\nTimeLimit=20\r\n'
expect "an unknown key is kept" contains p.tst $'FutureKey=kept as it is\r\n'
run "$TOOL" dump p.tst
expect "dump gives back the JSON" cmp -s "$WORK/out" "$WORK/in.json"

printf '{"Settings": {"TimeLimit": 20}}' >"$WORK/bad.json"
run "$TOOL" build bad.tst <"$WORK/bad.json"
expect "a setting that is not text is refused" [ "$status" -ne 0 ]
expect "the refusal names the setting" contains "$WORK/err" 'Settings.TimeLimit'
expect "nothing is written" [ ! -e bad.tst ]

run "$TOOL" dump "$EXAMPLES/geography.tst"
expect "a package without settings dumps as before" lacks "$WORK/out" '"Settings"'

printf '[MainInformation]\r\nNumber=0\r\n[TestSettings]\r\nTimeLimit=ten\r\nFutureKey=1\r\n' >odd.tst
run "$TOOL" check odd.tst
expect "an unreadable setting is a warning, not an error" [ "$status" -eq 0 ]
expect "the warning names the line" contains "$WORK/out" 'test settings: "TimeLimit=ten" is not read'
expect "a key of a later version is no warning" lacks "$WORK/out" 'FutureKey'

finish settings
