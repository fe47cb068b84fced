# Peak memory of `kvelta-tool check` on hostile files, measured with
# /usr/bin/time -v: each file must be refused with a clear message (or, where
# the file format says so, read as what it is) and the peak resident set
# must stay under 50 MB plus twice the file size. The same limit holds for a
# package saved over a file of junk, for the options store read and written
# over one, and for the class report of a journal whose rows claim much more
# than they hold (whose page must also stay within that limit).
#   bash hostile-memory.sh HELPER TOOL
source "$(dirname "$0")/lib.bash"
cd "$WORK"
if [ ! -x /usr/bin/time ]; then
    echo "hostile-memory: /usr/bin/time is missing (Debian package time)" >&2
    exit 1
fi

mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
crlf() { printf '%s\r\n' "$@"; }
# repeat COUNT TEXT: TEXT COUNT times, fast.
repeat() { yes "$2" | head -n "$1" | sed 's/$/\r/'; }

# Files that claim what they do not hold.
crlf '[MainInformation]' 'Number=2147483647' >number-max.tst
crlf '[MainInformation]' 'Number=1' '[QuestionTypes]' 'Type1=0' '[Counts]' 'Count1=2147483647' >count-max.tst
crlf '[MainInformation]' 'Number=-2147483648' >number-min.tst
crlf '[MainInformation]' 'Number=1' '[QuestionTypes]' 'Type1=0' '[Counts]' 'Count1=-1' >count-negative.tst
# A huge number backed by a million junk keys in the types' section.
{ crlf '[MainInformation]' 'Number=1000000' '[QuestionTypes]'; repeat 1000000 'a='; } >number-junk-keys.tst
# A huge count backed by a million junk keys in its answers' section.
{ crlf '[MainInformation]' 'Number=1' '[QuestionTypes]' 'Type1=0' '[Counts]' 'Count1=1000000' '[Answers1]'
  repeat 1000000 'a='; } >count-junk-keys.tst
# The same with one key repeated a million times.
{ crlf '[MainInformation]' 'Number=1000000' '[QuestionTypes]'; repeat 1000000 'Type1=0'; } >number-repeated-key.tst
{ crlf '[MainInformation]' 'Number=1' '[QuestionTypes]' 'Type1=0' '[Counts]' 'Count1=1000000' '[Answers1]'
  repeat 1000000 'Answer1=x'; } >count-repeated-key.tst
# A 100 MB line: as junk with no package key, and as the text of a question.
{ head -c 100000000 /dev/zero | tr '\0' 'x'; printf '\r\n'; } >line-100mb.tst
{ crlf '[MainInformation]' 'Number=1' '[QuestionTypes]' 'Type1=2' '[Questions]'
  printf 'Question1=%%kv%%'; head -c 100000000 /dev/zero | tr '\0' 'y'; printf '\r\n'; } >line-100mb-question.tst
# Random bytes.
head -c 10000000 /dev/urandom >random-10mb.bin
head -c 100000000 /dev/urandom >random-100mb.bin
# Answers claimed without keys: 100,000 and 500,000 questions of 64 answers
# each. A question takes some 30 bytes of the file, so the model's question
# record must be small, not only the answers it does not hold.
claimed() {
    { crlf '[MainInformation]' "Number=$1" '[QuestionTypes]'
      seq 1 "$1" | sed 's/.*/Type&=0\r/'; crlf '[Counts]'; seq 1 "$1" | sed 's/.*/Count&=64\r/'
    }
}
claimed 100000 >answers-claimed.tst
claimed 500000 >answers-claimed-500000.tst
# For scale: a sound package of 100,000 questions.
"$HELPER" save-packet sound-100000.tst 100000 a >/dev/null

printf '%-26s %12s %10s %12s %8s  %s\n' file "size (B)" "peak (MB)" "limit (MB)" exit "message"
for f in number-max.tst count-max.tst number-min.tst count-negative.tst number-junk-keys.tst \
         count-junk-keys.tst number-repeated-key.tst count-repeated-key.tst line-100mb.tst line-100mb-question.tst random-10mb.bin \
         random-100mb.bin answers-claimed.tst answers-claimed-500000.tst sound-100000.tst; do
    /usr/bin/time -v -o time.txt "$TOOL" check "$f" >out.txt 2>err.txt
    rc=$?
    size=$(stat -c %s "$f")
    peak_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' time.txt)
    limit_kb=$((50 * 1024 + 2 * size / 1024))
    message=$(head -c 160 err.txt | tr '\n' ' ')
    [ -z "$message" ] && message=$(head -c 160 out.txt | tr '\n' ' ')
    printf '%-26s %12d %10s %12s %8d  %s\n' "$f" "$size" "$(mb "$peak_kb")" "$(mb "$limit_kb")" \
        "$rc" "$message"
    expect "$f: peak memory under 50 MB + 2 x size" [ "$peak_kb" -lt "$limit_kb" ]
    expect "$f: no crash" [ "$rc" -le 1 ]
    case $f in
        line-100mb.tst|random-*|sound-*|line-100mb-question.tst|answers-claimed*.tst) ;;
        *) expect "$f: refused" [ "$rc" -eq 1 ] ;;
    esac
    case $f in
        number-*|count-*) expect "$f: refused with a message" [ -s err.txt ] ;;
    esac
done
# peak FILE LABEL COMMAND...: runs the command, prints its peak against the
# limit for FILE's size and checks it; returns the command's exit status.
peak() {
    local file=$1 label=$2 size peak_kb limit_kb rc
    shift 2
    size=$(stat -c %s "$file")
    /usr/bin/time -v -o time.txt "$@" >out.txt 2>err.txt
    rc=$?
    peak_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' time.txt)
    limit_kb=$((50 * 1024 + 2 * size / 1024))
    printf '%-26s %12d %10s %12s %8d  %s\n' "$file ($label)" "$size" "$(mb "$peak_kb")" \
        "$(mb "$limit_kb")" "$rc" "$(head -c 120 err.txt | tr '\n' ' ')"
    expect "$file ($label): peak memory under 50 MB + 2 x size" [ "$peak_kb" -lt "$limit_kb" ]
    return "$rc"
}

# 20 MB of "[a]" lines, and of two names taking turns: sections repeating a
# name cost nothing until the first of the name is erased.
repeat 4000000 '[a]' >sections-repeated.ini
{ yes '[a]
[b]' | head -n 4000000 | sed 's/$/\r/'; } >sections-alternating.ini
for junk in sections-repeated.ini sections-alternating.ini; do
    cp "$junk" "save-over-$junk.tst"
    peak "save-over-$junk.tst" save "$HELPER" save-packet "save-over-$junk.tst" 10 a
    expect "$junk: saved over" [ $? -eq 0 ]
    expect "$junk: the junk kept" [ "$(head -c 5 "save-over-$junk.tst")" = "$(head -c 5 "$junk")" ]
    cp "$junk" "store-$junk"
    peak "store-$junk" options "$HELPER" write-options "store-$junk" a
    expect "$junk: options written" [ $? -eq 0 ]
    peak "store-$junk" read "$HELPER" read-options "store-$junk"
    expect "$junk: options read back" grep -q 'variant a' out.txt
done

# 2,000,000 distinct section names, and 2,000,000 distinct keys in the
# sections a save or the options store reads and writes: no section or key
# line may cost a record of its own.
seq 1 2000000 | sed 's/.*/[x&]\r/' >sections-distinct.ini
cp sections-distinct.ini save-over-sections-distinct.tst
peak save-over-sections-distinct.tst save "$HELPER" save-packet save-over-sections-distinct.tst 10 a
expect "sections-distinct: saved over" [ $? -eq 0 ]
expect "sections-distinct: the junk kept" [ "$(head -c 6 save-over-sections-distinct.tst)" = "$(printf '[x1]\r\n')" ]
cp sections-distinct.ini store-sections-distinct.ini
peak store-sections-distinct.ini options "$HELPER" write-options store-sections-distinct.ini a
expect "sections-distinct: options written" [ $? -eq 0 ]
peak store-sections-distinct.ini read "$HELPER" read-options store-sections-distinct.ini
expect "sections-distinct: options read back" grep -q 'variant a' out.txt
for section in MainInformation Answers1; do
    { crlf "[$section]"; seq 1 2000000 | sed 's/.*/k&=\r/'; } >"save-over-keys-$section.tst"
    peak "save-over-keys-$section.tst" save "$HELPER" save-packet "save-over-keys-$section.tst" 10 a
    expect "keys in $section: saved over" [ $? -eq 0 ]
    expect "keys in $section: the junk kept" grep -q '^k2000000=' "save-over-keys-$section.tst"
done
{ crlf '[HKEY_LOCAL_MACHINE\Software\KV]'; seq 1 2000000 | sed 's/.*/k&=\r/'; } >store-keys.ini
peak store-keys.ini options "$HELPER" write-options store-keys.ini a
expect "keys in the options: written" [ $? -eq 0 ]
peak store-keys.ini read "$HELPER" read-options store-keys.ini
expect "keys in the options: read back" grep -q 'variant a' out.txt
expect "keys in the options: the junk kept" grep -q '^k2000000=' store-keys.ini

# Class reports: 100 packages of 10,000 questions each in 10 KB, and 20,000
# such rows over 100 packages; the page must follow the rows.
journal() {
    printf '\xEF\xBB\xBF"Дата и время";"Пакет";"Тема";"Имя";"Фамилия";"Вопросов";"Верных ответов";'
    printf '"Баллов";"Оценка";"Неверные ответы";"Завершение";"Минут"\r\n'
    seq 1 "$1" | awk '{ printf "\"\";\"Пакет %d\";\"\";\"И\";\"П%d\";\"10000\";\"1\";\"1\";\"2\";\"1 9999\";\"все вопросы\";\"1\"\r\n", $1 % 100, $1 }'
}
journal 100 >claims-100.csv
journal 20000 >claims-20000.csv
for j in claims-100.csv claims-20000.csv; do
    peak "$j" report "$TOOL" report "$j" -o "$j.html"
    expect "$j: reported" [ $? -eq 0 ]
    page=$(stat -c %s "$j.html")
    echo "  page: $page bytes"
    expect "$j: page under 1 MB + 64 x journal" [ "$page" -lt $((1048576 + 64 * $(stat -c %s "$j"))) ]
done
finish hostile-memory
