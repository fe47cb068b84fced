# Peak memory of `kvelta-tool check` on hostile files, measured with
# /usr/bin/time -v: each file must be refused with a clear message (or, where
# the file format says so, read as what it is) and the peak resident set
# must stay under 50 MB plus twice the file size.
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
# For scale: a sound package of 100,000 questions.
"$HELPER" save-packet sound-100000.tst 100000 a >/dev/null

printf '%-26s %12s %10s %12s %8s  %s\n' file "size (B)" "peak (MB)" "limit (MB)" exit "message"
for f in number-max.tst count-max.tst number-min.tst count-negative.tst number-junk-keys.tst \
         count-junk-keys.tst number-repeated-key.tst count-repeated-key.tst line-100mb.tst line-100mb-question.tst random-10mb.bin \
         random-100mb.bin sound-100000.tst; do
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
        line-100mb.tst|random-*|sound-*|line-100mb-question.tst) ;;
        *) expect "$f: refused" [ "$rc" -eq 1 ] ;;
    esac
    case $f in
        number-*|count-*) expect "$f: refused with a message" [ -s err.txt ] ;;
    esac
done
finish hostile-memory
