#!/usr/bin/env bash
# Mutation testing of one source file: how many small faults put into it on
# purpose the tests catch.
#
#     bash scripts/mutation.sh FILE [N] [SEED]
#
# universalmutator (installed into build/tools when missing) writes every
# mutant of FILE; a random sample, drawn with SEED (default 1), is tried in
# turn until N (default 20) of them have compiled. Each is built in a copy of
# the tree under build/mutation, so the checkout is never changed, and the
# tests run on it with the predictive path checked against the exact engine:
#
# - every file: both GoogleTest programs (the engine's and the binding
#   layer's), stopping at the first failure;
# - files under src/python/ (reached mostly from Python): also pytest on the
#   module built from the mutant, without the heavy cases (and without the
#   stubs' test: stubs are installed with the package, not built).
#
# Mutants of comment lines are left out. A mutant that does not compile is
# not counted; one that runs past the time
# limit (three times the unmutated run) counts as caught. Each survivor is
# printed as a diff, then the score. VELMORA_CORPUS_DIR is passed on.
#
# With MUTATION_BEFORE=REV (a git revision) the same mutants are also tried on
# the GoogleTest suite as it was at REV, run without the check: the score
# before and after a change of the tests, from one sample. That suite is
# compiled once into build/mutation/before and linked with each mutant.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
if [ $# -lt 1 ] || [ ! -f "$1" ]; then
    echo "usage: $0 FILE [N] [SEED]" >&2
    exit 2
fi
file=$(realpath --relative-to="$root" "$1")
count=${2:-20}
seed=${3:-1}
source scripts/python313.sh
find_python313

tools=build/tools
if [ ! -x "$tools/bin/mutate" ]; then
    "$PYTHON313" -m venv "$tools"
    "$tools/bin/python" -m pip install --quiet universalmutator
fi
python_side=false
case $file in src/python/*) python_side=true ;; esac
if $python_side && [ ! -x .venv/bin/python ]; then
    echo "error: $file is reached from Python: run scripts/test.sh once to make .venv" >&2
    exit 1
fi

work=build/mutation
tree=$work/tree
mkdir -p "$tree"
# The sources as they are now (tracked and new files alike), without builds;
# their times are kept, so that a later run rebuilds only what changed.
rm -rf "$tree"
mkdir -p "$tree"
git ls-files -z --cached --others --exclude-standard | tar -c --null -T - | tar -x -C "$tree"
# The build may still hold a mutant of this file from a run cut short.
touch "$tree/$file"

mutants=$work/mutants/$(echo "$file" | tr / _)
rm -rf "$mutants"
mkdir -p "$mutants"
"$tools/bin/mutate" "$tree/$file" --mutantDir "$mutants" --noCheck >"$mutants.log" 2>&1
total=$(find "$mutants" -type f | wc -l)

build=$work/build
module=OFF
$python_side && module=ON
# Warnings do not stop a mutant: it is a program all the same.
cmake -S "$tree" -B "$build" -DVELMORA_BUILD_TESTS=ON -DVELMORA_BUILD_MODULE=$module \
    -DVELMORA_WERROR=OFF -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O1 \
    -DPython_EXECUTABLE="$root/.venv/bin/python" >/dev/null

export VELMORA_CHECK_FAST_PATH=1
build_all() { nice cmake --build "$build" -j2 >"$work/build.log" 2>&1; }
run_tests() {
    local limit=$1
    timeout "$limit" nice "$build/velmora_tests" --gtest_fail_fast --gtest_brief=1 >/dev/null 2>&1 || return 1
    if [ -x "$build/velmora_binding_tests" ]; then
        timeout "$limit" nice "$build/velmora_binding_tests" --gtest_fail_fast --gtest_brief=1 >/dev/null 2>&1 ||
            return 1
    fi
    if $python_side; then
        (cd "$tree" && PYTHONPATH="$root/$build" timeout "$limit" nice "$root/.venv/bin/python" -m pytest -x -q \
            -m "not heavy" -p no:cacheprovider --ignore=tests/python/test_stubs.py tests/python >/dev/null 2>&1) ||
            return 1
    fi
    return 0
}

# The suite of another revision: its test sources, texts and generator,
# compiled against the current headers (which must still serve them).
before=${MUTATION_BEFORE:-}
before_dir=$work/before
revision=""
[ -z "$before" ] || revision=$(git rev-parse "$before")
if [ -n "$before" ] && [ "$(cat "$before_dir/revision" 2>/dev/null)" != "$revision" ]; then
    rm -rf "$before_dir"
    mkdir -p "$before_dir/tree" "$before_dir/obj"
    git archive "$before" tests fuzz scripts | tar -x -C "$before_dir/tree"
    pids=()
    for source in "$before_dir"/tree/tests/cpp/*.cpp "$before_dir/tree/fuzz/fidl_road.cpp"; do
        nice g++ -std=c++23 -O1 -I"$tree/src" -I"$before_dir/tree/fuzz" \
            -DVELMORA_PYTHON="\"$root/.venv/bin/python\"" \
            -DVELMORA_GENERATOR="\"$before_dir/tree/scripts/generate_fidl.py\"" \
            -DVELMORA_TEXTS_DIR="\"$before_dir/tree/tests/texts\"" \
            -DVELMORA_REGRESSIONS_DIR="\"$before_dir/tree/fuzz/regressions\"" \
            -c "$source" -o "$before_dir/obj/$(basename "$source").o" &
        pids+=($!)
        if [ "${#pids[@]}" -ge 2 ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
    done
    for pid in "${pids[@]}"; do wait "$pid"; done
    echo "$revision" >"$before_dir/revision"
fi
# The tests of that suite which already fail on the unmutated tree (a
# behaviour changed on purpose since) are left out: they would call every
# mutant caught.
before_filter="*"
link_before() {
    g++ "$before_dir"/obj/*.o "$build/libvelmora_core.a" -lgtest -lgtest_main -pthread \
        -o "$before_dir/tests" >/dev/null 2>&1
}
# Whether the suite of MUTATION_BEFORE catches the mutant just built.
before_catches() {
    link_before || return 0
    ! VELMORA_CHECK_FAST_PATH=0 timeout "$1" nice "$before_dir/tests" --gtest_fail_fast --gtest_brief=1 \
        --gtest_filter="$before_filter" >/dev/null 2>&1
}

original=$work/original
cp "$tree/$file" "$original"
build_all || { echo "error: the unmutated tree does not build (see $work/build.log)" >&2; exit 1; }
started=$(date +%s)
run_tests 3600 || { echo "error: the tests fail on the unmutated tree" >&2; exit 1; }
limit=$((3 * ($(date +%s) - started) + 30))
if [ -n "$before" ]; then
    link_before || { echo "error: the suite of $before does not link with the unmutated tree" >&2; exit 1; }
    failing=$(VELMORA_CHECK_FAST_PATH=0 nice "$before_dir/tests" --gtest_brief=1 2>&1 |
        grep -oE '^\[  FAILED  \] [A-Za-z_][A-Za-z0-9_/]*\.[A-Za-z0-9_/]*' | cut -c14- | sort -u || true)
    if [ -n "$failing" ]; then
        echo "note: left out of the suite of $before, failing on the unmutated tree:" $failing
        before_filter="-$(echo $failing | tr ' ' :)"
    fi
fi
echo "$file: $total mutants, trying a sample of $count that compile (seed $seed, time limit ${limit}s)"

restore() { cp "$original" "$tree/$file"; }
trap restore EXIT

killed=0
survived=0
before_killed=0
broken=0
while read -r mutant; do
    [ $((killed + survived)) -lt "$count" ] || break
    cp "$mutant" "$tree/$file"
    if ! build_all; then
        broken=$((broken + 1))
        continue
    fi
    name=$(basename "$mutant")
    verdict_before=""
    if [ -n "$before" ]; then
        if before_catches "$limit"; then
            before_killed=$((before_killed + 1))
            verdict_before=" (caught before)"
        else
            verdict_before=" (survived before)"
        fi
    fi
    if run_tests "$limit"; then
        survived=$((survived + 1))
        echo "SURVIVED $name$verdict_before"
        diff "$original" "$mutant" | sed 's/^/    /' || true
    else
        killed=$((killed + 1))
        echo "caught   $name$verdict_before"
    fi
done < <("$PYTHON313" -c '
import pathlib, random, sys
paths = sorted(str(p) for p in pathlib.Path(sys.argv[1]).iterdir())
random.Random(int(sys.argv[2])).shuffle(paths)
original = pathlib.Path(sys.argv[3]).read_text().splitlines()
def in_comment(path):
    # A mutant that changes only comment lines changes nothing.
    mutant = path.read_text().splitlines() if isinstance(path, pathlib.Path) else None
    changed = [a for a, b in zip(original, mutant) if a != b]
    return len(mutant) == len(original) and all(line.strip().startswith("//") for line in changed)
try:
    print("\n".join(p for p in paths if not in_comment(pathlib.Path(p))))
except BrokenPipeError:
    pass  # the sample was complete
' "$mutants" "$seed" "$original" 2>/dev/null)
restore
build_all || true

judged=$((killed + survived))
score=$("$PYTHON313" -c "import sys; k, j = map(int, sys.argv[1:]); print(f'{100 * k / j:.0f}%' if j else '-')" \
    "$killed" "$judged")
echo "$file: score $score: $killed of $judged compiled mutants caught, $survived survived" \
    "($broken did not compile)"
if [ -n "$before" ]; then
    score=$("$PYTHON313" -c "import sys; k, j = map(int, sys.argv[1:]); print(f'{100 * k / j:.0f}%' if j else '-')" \
        "$before_killed" "$judged")
    echo "$file: score with the suite of $before: $score: $before_killed of $judged caught"
fi
