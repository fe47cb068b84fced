# build then dump gives back the JSON it was given, byte for byte, for texts
# the classic file format cannot carry as they are.
source "$(dirname "$0")/lib.bash"

long_cyr=$(printf 'Ж%.0s' $(seq 5000))
long_mixed=$(printf 'ab=[c];\\\\ %.0s' $(seq 600))

cat >"$WORK/in.json" <<JSON
{
  "Title": "  Пакет \"в кавычках\"  ",
  "Theme": "'одинарные'",
  "Number": 5,
  "Questions": [
    {
      "Type": 0,
      "Question": "Первая строка\nвторая строка\r\n  третья с отступом  ",
      "RightAnswer": "2",
      "Count": 5,
      "Answers": [
        "[Questions]",
        "Question1=подмена",
        "; не комментарий",
        "C:\\\\pics\\\\cat.bmp\\\\",
        ""
      ],
      "Weight": 0.5,
      "HelpFile": "справка.hlp",
      "HelpContext": "12"
    },
    {
      "Type": 3,
      "Question": "$long_cyr",
      "RightAnswer": "a;b;",
      "Count": 2,
      "Answers": [
        "$long_mixed",
        "\"целиком в кавычках\""
      ],
      "Weight": 0.10000000149011612,
      "HelpFile": "",
      "HelpContext": ""
    },
    {
      "Type": 2,
      "Question": "\t№ «ёлка» — €",
      "RightAnswer": "   ",
      "Count": 0,
      "Answers": [],
      "Weight": 1.0,
      "HelpFile": " ",
      "HelpContext": "="
    },
    {
      "Type": 9,
      "Question": "x\r\nQuestion1=подмена\n[Answers1]\nAnswer1=подмена",
      "RightAnswer": "",
      "Count": 1,
      "Answers": [
        "\n"
      ],
      "Weight": 2.5,
      "HelpFile": "\\\\",
      "HelpContext": "'"
    },
    {
      "Type": 1,
      "Question": "Где ёж?",
      "RightAnswer": "3",
      "Count": 6,
      "Answers": [
        "ёж.bmp",
        "",
        "кот.bmp",
        "",
        "",
        ""
      ],
      "Weight": 1.0,
      "HelpFile": "",
      "HelpContext": "",
      "PictureTexts": [
        "Ёж в листьях, 100%",
        "",
        " кот = \"Мурзик\" "
      ]
    }
  ]
}
JSON

# The picture question's files lie beside the package.
printf 'BM picture' >"$WORK/ёж.bmp"
printf 'BM picture' >"$WORK/кот.bmp"

for locale in ru_RU.UTF-8 C; do
    cd "$WORK"
    rm -f "$WORK/p.tst"
    run env LC_ALL=$locale "$TOOL" build p.tst <"$WORK/in.json"
    expect "build under $locale succeeds" [ "$status" -eq 0 ]
    expect "build under $locale is silent" is_empty "$WORK/err"
    run env LC_ALL=$locale "$TOOL" dump p.tst
    expect "dump under $locale succeeds" [ "$status" -eq 0 ]
    expect "dump under $locale gives back the JSON" cmp -s "$WORK/out" "$WORK/in.json"
    # A package made under one locale opens under the other.
    other=C
    [ "$locale" = C ] && other=ru_RU.UTF-8
    run env LC_ALL=$other "$TOOL" dump p.tst
    expect "dump of a $locale file under $other gives back the JSON" cmp -s "$WORK/out" "$WORK/in.json"
done

# The file itself: the locale's separator, Windows-1251 text, CR LF lines.
cd "$WORK"
LC_ALL=ru_RU.UTF-8 "$TOOL" build comma.tst <"$WORK/in.json"
LC_ALL=C "$TOOL" build point.tst <"$WORK/in.json"
expect "weight written with a decimal comma under ru_RU" contains comma.tst $'Weight1=0,5\r'
expect "weight written with a decimal point under C" contains point.tst $'Weight1=0.5\r'
expect "0.1 as a 32-bit weight is written with 15 digits" contains comma.tst $'Weight2=0,100000001490116\r'
expect "texts stored in Windows-1251" contains comma.tst "$(printf 'Help1=справка.hlp\r' | iconv -f UTF-8 -t CP1251)"
expect "picture descriptions stored in Windows-1251, slots apart by tabs" contains comma.tst "$(printf 'PictureText5=%%kv%%Ёж в листьях, 100%%25%%09%%09 кот = "Мурзик"%%20\r' | iconv -f UTF-8 -t CP1251)"
expect "every line ends with CR LF" [ "$(grep -c $'\r$' comma.tst)" -eq "$(wc -l <comma.tst)" ]
expect "no stray key made by a text" [ "$(grep -ac '^Question1=' comma.tst)" -eq 1 ]
expect "no stray section made by a text" [ "$(grep -ac '^\[Answers1\]' comma.tst)" -eq 1 ]

# Keys may be left out; the dump then shows the model's defaults.
printf '{"Questions": [{"Type": 4, "Answers": ["один", "два"]}]}' >"$WORK/short.json"
run "$TOOL" build short.tst <"$WORK/short.json"
expect "build accepts a JSON without optional keys" [ "$status" -eq 0 ]
run "$TOOL" dump short.tst
expect "Number comes from the questions" contains "$WORK/out" '"Number": 1,'
expect "Count comes from the answers" contains "$WORK/out" '"Count": 2,'
expect "missing texts are empty" contains "$WORK/out" '"Title": "",'

finish roundtrip
