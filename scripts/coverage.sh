#!/usr/bin/env bash
# Which lines and branches of the two readers of the grammar the GoogleTest
# suite takes: a clang build with source-based coverage in build/coverage,
# the suite run once (with the predictive path checked against the exact
# engine, as scripts/test.sh runs it), then a summary of
#     src/parser/predict.cpp, src/parser/rules.cpp, src/parser/scan.hpp
# (or the files given) and every branch outcome that no test took, with its
# line. The annotated sources are written to build/coverage/show.txt.
#
#     bash scripts/coverage.sh [FILE...]
#
# Needs clang 19 and its llvm-cov and llvm-profdata (Debian: clang-19 llvm-19).
set -euo pipefail
cd "$(dirname "$0")/.."
files=("$@")
[ ${#files[@]} -gt 0 ] || files=(src/parser/predict.cpp src/parser/rules.cpp src/parser/scan.hpp)
for tool in clang++-19 llvm-cov-19 llvm-profdata-19; do
    command -v "$tool" >/dev/null || { echo "error: $tool is missing (Debian: clang-19 llvm-19)" >&2; exit 1; }
done
source scripts/python313.sh
find_python313

build=build/coverage
flags="-fprofile-instr-generate -fcoverage-mapping"
cmake -S . -B "$build" -DVELMORA_BUILD_TESTS=ON -DVELMORA_BUILD_MODULE=OFF -DCMAKE_CXX_COMPILER=clang++-19 \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O1 -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" -DPython_EXECUTABLE="$PYTHON313" >/dev/null
nice cmake --build "$build" -j"${VELMORA_COVERAGE_JOBS:-2}" --target velmora_tests >"$build/build.log" 2>&1 ||
    { tail -n 30 "$build/build.log"; exit 1; }

rm -rf "$build/profiles"
mkdir -p "$build/profiles"
LLVM_PROFILE_FILE="$PWD/$build/profiles/%p.profraw" VELMORA_CHECK_FAST_PATH=1 \
    nice "$build/velmora_tests" --gtest_brief=1
llvm-profdata-19 merge -sparse -o "$build/tests.profdata" "$build"/profiles/*.profraw

report=(-instr-profile="$build/tests.profdata" "$build/velmora_tests")
llvm-cov-19 report "${report[@]}" --show-branch-summary "${files[@]}"
llvm-cov-19 show "${report[@]}" --show-branches=count --show-line-counts-or-regions "${files[@]}" \
    >"$build/show.txt"
# The branch outcomes no test took, summed over the instantiations of
# templates: "file:line:column: never true|never false: source line".
"$PYTHON313" - "$build/show.txt" <<'PY'
import collections
import re
import sys

def count(text):
    scale = {"k": 1e3, "M": 1e6, "G": 1e9}
    return float(text[:-1]) * scale[text[-1]] if text[-1] in scale else float(text)

current = None
source = collections.defaultdict(dict)
taken = collections.defaultdict(lambda: [0.0, 0.0])
for raw in open(sys.argv[1], encoding="utf-8", errors="replace"):
    line = raw.rstrip("\n")
    if line.startswith("/") and line.endswith(":"):
        current = line[:-1]
        continue
    numbered = re.match(r"\s*(\d+)\|\s*[\d.kMG]*\|(.*)", line)
    if numbered:
        source[current][int(numbered.group(1))] = numbered.group(2).strip()
        continue
    branch = re.search(r"Branch \((\d+):(\d+)\): \[True: ([\d.kMG]+), False: ([\d.kMG]+)\]", line)
    if branch:
        outcome = taken[(current, int(branch.group(1)), int(branch.group(2)))]
        outcome[0] += count(branch.group(3))
        outcome[1] += count(branch.group(4))
missed = []
for (path, number, column), (true, false) in sorted(taken.items()):
    for never, seen in (("never true", true), ("never false", false)):
        if seen == 0:
            missed.append(f"{path}:{number}:{column}: {never}: {source[path].get(number, '')}")
print(f"\nbranches: {len(taken)} conditions, {len(missed)} outcomes never taken")
print("\n".join(missed))
PY
