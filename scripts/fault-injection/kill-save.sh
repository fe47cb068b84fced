# A save killed (SIGKILL) at a random moment while it writes: the package of
# QUESTIONS questions (default 100,000) REPEATS times (default 50), then the
# options store as often. Each save replaces variant a by b or b by a; after
# each kill the file on disk must be the old or the new one, byte for byte,
# and must load. The kill comes after a delay, uniform between 0 and the
# length of an undisturbed write (from the moment the temporary file appears
# to its rename: writing, flushing, renaming); the time a script needs to
# see the file and to send the signal moves every kill a little later. A fifth as many
# kills more are counted from the call of the save, when most of the time
# goes to building the file in memory.
#   bash kill-save.sh HELPER TOOL [REPEATS] [QUESTIONS]
source "$(dirname "$0")/lib.bash"
repeats=${1:-50}
questions=${2:-100000}
cd "$WORK"

now_ms() { date +%s%3N; }
differ() { ! cmp -s "$1" "$2"; }

# Starts COMMAND... in the background and waits until the moment to measure
# from: with MODE "write", until its temporary file appears in DIR (the write
# has begun); with MODE "save", until it prints MARKER (the save has been
# called). Sets $pid and $started (ms).
start_and_wait() {
    local mode=$1 dir=$2 marker=$3
    shift 3
    rm -f run.out
    "$@" >run.out 2>run.err &
    pid=$!
    while kill -0 "$pid" 2>/dev/null; do
        if [ "$mode" = write ]; then
            compgen -G "$dir/.*.tmp-*" >/dev/null && break
        else
            grep -q "$marker" run.out 2>/dev/null && break
        fi
        sleep 0.001
    done
    started=$(now_ms)
}

# Milliseconds from that moment to the end of an undisturbed write (its
# temporary file renamed) or save (the process ended).
time_from() {
    local mode=$1 dir=$2 ended
    start_and_wait "$@"
    if [ "$mode" = write ]; then
        while compgen -G "$dir/.*.tmp-*" >/dev/null; do sleep 0.001; done
    else
        wait "$pid"
    fi
    ended=$(now_ms)
    wait "$pid"
    echo $((ended - started))
}

# kill_loop NAME MODE REPEATS FILE MARKER LOADS COMMAND-PREFIX...: kills at
# random moments of MODE (see start_and_wait); COMMAND-PREFIX is completed
# by the variant (a or b) to write.
kill_loop() {
    local name=$1 mode=$2 count=$3 file=$4 marker=$5 check=$6
    shift 6
    local dir duration old new outcome
    local kept_old=0 became_new=0 broken=0 unloadable=0 leftovers=0
    dir=$(dirname "$file")
    duration=$(time_from "$mode" "$dir" "$marker" "$@" b)
    cp "$file" "ref-$name-b"
    duration=$(( (duration + $(time_from "$mode" "$dir" "$marker" "$@" a)) / 2 ))
    cp "$file" "ref-$name-a"
    expect "$name: the two variants differ" differ "ref-$name-a" "ref-$name-b"
    local window=$((duration + 1))
    for i in $(seq 1 "$count"); do
        if same_bytes "$file" "ref-$name-a"; then old=a new=b; else old=b new=a; fi
        local delay=$(( (RANDOM * 32768 + RANDOM) % window ))
        start_and_wait "$mode" "$dir" "$marker" "$@" "$new"
        sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        if same_bytes "$file" "ref-$name-$old"; then
            outcome=old
            kept_old=$((kept_old + 1))
        elif same_bytes "$file" "ref-$name-$new"; then
            outcome=new
            became_new=$((became_new + 1))
        else
            outcome=BROKEN
            broken=$((broken + 1))
            cp "$file" "broken-$name-$i"
        fi
        if ! $check "$file"; then
            unloadable=$((unloadable + 1))
            outcome="$outcome, does not load"
        fi
        local temps
        temps=$(find "$dir" -maxdepth 1 -name '.*.tmp-*' | wc -l)
        leftovers=$((leftovers + temps))
        find "$dir" -maxdepth 1 -name '.*.tmp-*' -delete
        [ -n "${VERBOSE:-}" ] && echo "  $name/$mode run $i: killed after ${delay} ms: $outcome"
    done
    echo "$name, killed during the $mode (undisturbed: ${duration} ms, kills spread over ${window} ms):" \
         "$count kills: old file kept $kept_old, new file in place $became_new, anything else $broken," \
         "not loading $unloadable; temporary files left by killed saves: $leftovers"
    expect "$name/$mode: always the old or the new file" [ "$broken" -eq 0 ]
    expect "$name/$mode: always loads" [ "$unloadable" -eq 0 ]
}

package_loads() { "$TOOL" check "$1" >/dev/null 2>&1; }
options_load() { "$HELPER" read-options "$1" | grep -q '^variant [ab]$'; }

mkdir package options
"$HELPER" save-packet package/big.tst "$questions" a >/dev/null
for mode in write save; do
    n=$repeats
    [ "$mode" = save ] && n=$(( (repeats + 4) / 5 ))
    kill_loop package "$mode" "$n" package/big.tst saving package_loads \
        "$HELPER" save-packet package/big.tst "$questions"
done

# The store holds a large foreign section, so that a kill can land inside
# its write as often as inside a package's (the write is the same code for
# any size).
{
    printf '[Administrator notes]\r\n'
    seq 1 300000 | sed 's/.*/note&=kept as the administrator wrote it\r/'
} >options/registry.ini
"$HELPER" write-options options/registry.ini a >/dev/null
for mode in write save; do
    n=$repeats
    [ "$mode" = save ] && n=$(( (repeats + 4) / 5 ))
    kill_loop options "$mode" "$n" options/registry.ini writing options_load \
        "$HELPER" write-options options/registry.ini
done

finish kill-save
