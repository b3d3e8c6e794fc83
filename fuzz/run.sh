#!/usr/bin/env bash
# Runs the fuzzer on one core.
#   fuzz/run.sh SECONDS [OUT_DIR]    (default OUT_DIR: build/fuzz)
# Seeds: the example texts (tests/texts), files from scripts/generate_fidl.py
# and, when VELMORA_CORPUS_DIR names the real-world corpus, its small files.
# New inputs collect in OUT_DIR/corpus, crashes in OUT_DIR/artifacts; the
# last lines of OUT_DIR/fuzz-0.log give the executions done.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:?usage: fuzz/run.sh SECONDS [OUT_DIR]}
out=${2:-$repo/build/fuzz}

fuzzer=$(bash "$repo/fuzz/build.sh" "$out" | tail -n 1)

# Made afresh each run, so that they follow the texts, the generator and
# the variable.
source "$repo/scripts/python313.sh"
python=$( (find_python313 2>/dev/null && echo "$PYTHON313") || echo python3)
seeds="$out/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"
(cd "$repo/tests/texts" && find . -type f -name '*.fidl' -print0) |
    while IFS= read -r -d '' file; do
        name=${file#./}
        cp "$repo/tests/texts/$name" "$seeds/text_${name//\//_}"
    done
generate() { "$python" "$repo/scripts/generate_fidl.py" "$@"; }
for seed in 1 2 3 4 5 6 7 8; do
    generate --bytes 1k --seed "$seed" -o "$seeds/gen_1k_$seed.fidl"
    generate --bytes 4k --seed "$seed" --commas -o "$seeds/gen_4k_$seed.fidl"
done
generate --bytes 2k --seed 9 --crlf -o "$seeds/gen_2k_crlf.fidl"
for seed in 11 12 13; do
    generate --bytes 3k --seed "$seed" --every-form -o "$seeds/gen_3k_every_form_$seed.fidl"
done
generate --bytes 200 --seed 10 -o "$seeds/gen_200.fidl"
if [ -n "${VELMORA_CORPUS_DIR:-}" ]; then
    if [ ! -d "$VELMORA_CORPUS_DIR/real" ]; then
        echo "fuzz: VELMORA_CORPUS_DIR=$VELMORA_CORPUS_DIR holds no folder real/" >&2
        exit 1
    fi
    find "$VELMORA_CORPUS_DIR/real" -type f -name '*.fidl' -size -8k -print0 |
        while IFS= read -r -d '' file; do
            cp "$file" "$seeds/real_$(printf '%s' "$file" | md5sum | cut -c1-16).fidl"
        done
fi
echo "fuzz: $(find "$seeds" -type f | wc -l) seeds"

mkdir -p "$out/corpus" "$out/artifacts"
# Every kept regression input first, each whole and on its own.
regressions=("$repo"/fuzz/regressions/*)
if [ -e "${regressions[0]}" ]; then
    "$fuzzer" "${regressions[@]}" >"$out/regressions.log" 2>&1 ||
        { cat "$out/regressions.log" >&2; echo "fuzz: a regression input fails again" >&2; exit 1; }
    echo "fuzz: ${#regressions[@]} regression inputs replayed"
fi
# One job on one worker: the machine is shared. libFuzzer writes the job's
# output to fuzz-0.log in the working directory. Extra arguments go to the
# fuzzer as they are.
cd "$out"
rm -f fuzz-0.log
status=0
"$fuzzer" "$out/corpus" "$seeds" "$repo/fuzz/regressions" \
    -dict="$repo/fuzz/fidl.dict" -max_len=8192 -timeout=10 -rss_limit_mb=4096 \
    -max_total_time="$seconds" -jobs=1 -workers=1 -print_final_stats=1 \
    -artifact_prefix="$out/artifacts/" "${@:3}" >"$out/fuzz-main.log" 2>&1 || status=$?
grep -E '==ERROR|^finding|SUMMARY|deadly signal|Test unit written|stat::number_of_executed_units|Done [0-9]+ runs' fuzz-0.log || true
# A unit reported slow may only have waited for a busy machine: one that
# replays within the timeout is set aside with a note, not counted a finding.
for slow in "$out"/artifacts/slow-unit-*; do
    [ -e "$slow" ] || continue
    mkdir -p "$out/slow"
    if "$fuzzer" -timeout=10 "$slow" >"$out/slow/replay.log" 2>&1; then
        mv "$slow" "$out/slow/"
        echo "fuzz: $(basename "$slow") was slow once but replays within the timeout (kept in $out/slow)"
    fi
done
if [ -n "$(ls -A "$out/artifacts")" ]; then
    echo "fuzz: crashing inputs in $out/artifacts" >&2
    status=1
fi
exit "$status"
