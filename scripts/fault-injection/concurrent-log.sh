# Eight processes append 1,000 results each to one test.log at the same
# moment. The log must hold exactly 8,000 whole lines: every line complete,
# ended by CR LF, each writer's lines all present, once, in its own order.
#   bash concurrent-log.sh HELPER TOOL [WRITERS] [LINES]
source "$(dirname "$0")/lib.bash"
writers=${1:-8}
lines=${2:-1000}
log="$WORK/test.log"
go="$WORK/go"

pids=()
for w in $(seq 1 "$writers"); do
    "$HELPER" append-log "$log" "$w" "$lines" "$go" &
    pids+=($!)
done
sleep 0.2  # every writer is waiting for the signal
touch "$go"
for p in "${pids[@]}"; do wait "$p"; done

total=$((writers * lines))
crlf=$(LC_ALL=C grep -c $'\r$' "$log")
# One line: date, time, title, name, grade, score, wrong answers; nothing else.
pattern=$'^20\\.05\\.2025 10:00:00 Test \xD3\xF7\xE5\xED\xE8\xEA[0-9]+ N[0-9]+ \xCE\xF6\xE5\xED\xEA\xE0 = 5\\. \xC1\xE0\xEB\xEB\xEE\xE2 12,5\\. \xCD\xE5 \xE2\xE5\xF0\xED\xFB\xE5 \xEE\xF2\xE2\xE5\xF2\xFB: 3 7 11\r$'
whole=$(LC_ALL=C grep -caE "$pattern" "$log")
# Writer w's numbers, in file order, must be exactly 1..lines.
in_order=0
for w in $(seq 1 "$writers"); do
    if LC_ALL=C grep -aoE $'\xD3\xF7\xE5\xED\xE8\xEA'"$w N[0-9]+ " "$log" | LC_ALL=C sed 's/.* N//; s/ $//' |
        cmp -s - <(seq 1 "$lines"); then
        in_order=$((in_order + 1))
    fi
done
count=$(wc -l <"$log")
# How often the writer changes from one line to the next: the appends did
# overlap in time when this is large.
switches=$(LC_ALL=C grep -aoE $'\xD3\xF7\xE5\xED\xE8\xEA''[0-9]+ ' "$log" | uniq | wc -l)
bytes_ok=1
[ "$(tail -c 2 "$log" | od -An -c | tr -d ' ')" = '\r\n' ] || bytes_ok=0

echo "lines: $count of $total; whole lines: $whole; CR LF endings: $crlf; writers complete and in order: $in_order of $writers; runs of one writer's lines: $switches"
expect "exactly $total lines" [ "$count" -eq "$total" ]
expect "every line whole" [ "$whole" -eq "$total" ]
expect "every line ends with CR LF" [ "$crlf" -eq "$total" ]
expect "each writer's lines once and in order" [ "$in_order" -eq "$writers" ]
expect "the file ends with a line end" [ "$bytes_ok" -eq 1 ]
finish concurrent-log
