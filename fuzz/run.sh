#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for SECONDS (default 30), one
# after the other, on seed corpora from tests/data and examples.
#
#   fuzz/run.sh [SECONDS] [TARGET...]
#
# FUZZ_SEED fixes libFuzzer's random seed, so that a run on the same commit
# and machine explores the same inputs: CI sets it, so that its verdict can be
# reproduced before a change lands. Without it every run explores anew.
#
# Each target first replays its regression inputs (tests/data/<target>_*,
# such as tests/data/fuzz_packet_load_*), then fuzzes. The growing corpus
# is kept in $FUZZ_BUILD_DIR/corpus, so later runs start where earlier ones
# stopped; an input that breaks a promise lands in $FUZZ_BUILD_DIR/findings.
# Exits non-zero when any target reports a crash, leak, sanitizer error,
# broken check, excessive allocation or timeout.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
shift || true
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${FUZZ_JOBS:-$(nproc)}
all_targets=(fuzz_packet_load fuzz_private_profile fuzz_options_store fuzz_packet_json
             fuzz_answer_check fuzz_text_conversions fuzz_gift_import fuzz_aiken_import fuzz_moodle_import
             fuzz_class_report fuzz_scaled
             fuzz_sealed_packet)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")

if ! command -v clang++-14 >/dev/null; then
    bash "$root/scripts/install-deps.sh"
fi
cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 \
      -DCMAKE_BUILD_TYPE= >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

# Seeds per target: the package files we ship and test with feed the file
# readers; JSON, options and answer texts have their own small sets.
seed_files() {
    local patterns
    case $1 in
        fuzz_packet_load|fuzz_private_profile)
            patterns="examples/*.tst tests/data/*.tst fuzz/seeds/options/*" ;;
        fuzz_options_store) patterns="fuzz/seeds/options/*" ;;
        fuzz_packet_json) patterns="examples/*.json fuzz/seeds/json/*" ;;
        fuzz_answer_check|fuzz_text_conversions) patterns="fuzz/seeds/answer/* examples/*.tst" ;;
        fuzz_gift_import) patterns="fuzz/seeds/gift/* tests/data/*.gift" ;;
        fuzz_aiken_import) patterns="fuzz/seeds/aiken/* tests/data/*.aiken" ;;
        fuzz_moodle_import) patterns="fuzz/seeds/moodle/* tests/data/*.xml" ;;
        fuzz_class_report) patterns="tests/data/class_results*.csv" ;;
        fuzz_scaled) patterns="fuzz/seeds/scaled/*" ;;
        fuzz_sealed_packet) patterns="fuzz/seeds/sealed/*" ;;
    esac
    (cd "$root" && for f in $patterns; do [ -f "$f" ] && echo "$root/$f"; done) || true
}
dictionary() {
    case $1 in
        fuzz_packet_load|fuzz_private_profile) echo "$root/fuzz/dict/ini.dict" ;;
        fuzz_options_store) echo "$root/fuzz/dict/options.dict" ;;
        fuzz_packet_json) echo "$root/fuzz/dict/json.dict" ;;
        fuzz_gift_import) echo "$root/fuzz/dict/gift.dict" ;;
        fuzz_moodle_import) echo "$root/fuzz/dict/moodle.dict" ;;
    esac
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:allocator_may_return_null=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build/logs" "$build/findings"
summary="$build/summary.txt"
: >"$summary"
status=0
for target in "${targets[@]}"; do
    binary="$build/$target"
    log="$build/logs/$target.log"
    corpus="$build/corpus/$target"
    seeds="$build/seeds/$target"
    findings="$build/findings/$target"
    mkdir -p "$corpus" "$findings"
    rm -rf "$seeds" && mkdir -p "$seeds"
    seed_files "$target" | while read -r f; do cp "$f" "$seeds/"; done

    # Regression inputs first: each must pass on its own.
    shopt -s nullglob
    regressions=("$root"/tests/data/"$target"_*)
    shopt -u nullglob
    if [ ${#regressions[@]} -gt 0 ]; then
        if ! "$binary" "${regressions[@]}" >"$log.regressions" 2>&1; then
            echo "$target: a regression input fails again, see $log.regressions" | tee -a "$summary"
            status=1
            continue
        fi
    fi

    options=(-max_total_time="$seconds" -print_final_stats=1 -timeout=25
             -malloc_limit_mb=256 -rss_limit_mb=2048 -artifact_prefix="$findings/")
    case $target in
        fuzz_answer_check|fuzz_text_conversions) options+=(-max_len=4096) ;;
        fuzz_moodle_import) options+=(-max_len=65536) ;;
        # Its inputs are scaled up to about a megabyte inside the target.
        fuzz_scaled) options+=(-max_len=1024) ;;
        *) options+=(-max_len=16384) ;;
    esac
    [ -n "${FUZZ_SEED:-}" ] && options+=(-seed="$FUZZ_SEED")
    dict=$(dictionary "$target")
    [ -n "$dict" ] && options+=(-dict="$dict")

    before=$(find "$findings" -type f | wc -l)
    set +e
    "$binary" "${options[@]}" "$corpus" "$seeds" >"$log" 2>&1
    rc=$?
    set -e
    after=$(find "$findings" -type f | wc -l)
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    size=$(find "$corpus" -type f | wc -l)
    found=$((after - before))
    line="$target: ${runs:-?} executions in ${seconds} s, corpus $size inputs, findings $found"
    if [ "$rc" -ne 0 ] || [ "$found" -ne 0 ]; then
        line="$line (exit $rc) FAILED, see $log"
        status=1
        echo "---- $target ----" >&2
        grep -E 'ERROR|promise broken|runtime error|==[0-9]+==|Test unit written|SUMMARY' "$log" \
            | head -n 20 >&2 || true
    fi
    echo "$line" | tee -a "$summary"
done
exit $status
