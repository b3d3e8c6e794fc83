#!/usr/bin/env bash
# Runs every test: the C++ unit tests (GoogleTest) and the Python tests (pytest),
# on a build that treats compiler warnings as errors.
# The real-world corpus is used when VELMORA_CORPUS_DIR names its folder (the
# one holding real/); under VELMORA_REQUIRE_CORPUS=1 its tests must not skip.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/python313.sh
# Every text the predictive path accepts is parsed again by the exact engine
# and the two trees compared, in every test, the fuzz smoke and the soak: a
# difference raises the fault exception. VELMORA_CHECK_FAST_PATH=0 turns it off.
export VELMORA_CHECK_FAST_PATH="${VELMORA_CHECK_FAST_PATH:-1}"
if [ -z "${VELMORA_CORPUS_DIR:-}" ]; then
    echo "note: VELMORA_CORPUS_DIR is not set: the tests on the real-world corpus are skipped"
fi

if [ ! -f /usr/include/gtest/gtest.h ]; then
    if [ "$(id -u)" = 0 ]; then
        apt-get update -qq && apt-get install -y -qq libgtest-dev >/dev/null
    else
        echo "error: GoogleTest is missing: install Debian's libgtest-dev" >&2
        exit 1
    fi
fi

# One shape for every C++ file: checked when clang-format 19 is installed.
if command -v clang-format-19 >/dev/null 2>&1; then
    bash scripts/format.sh --check
else
    echo "format check skipped: no clang-format-19 (Debian: clang-format-19)"
fi

make_venv pytest mypy jsonschema
.venv/bin/python -m pip install --quiet . -C cmake.define.VELMORA_WERROR=ON

build=build/tests
cmake -S . -B "$build" -DVELMORA_BUILD_TESTS=ON -DVELMORA_BUILD_MODULE=OFF -DVELMORA_WERROR=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPython_EXECUTABLE="$PWD/.venv/bin/python" >/dev/null
cmake --build "$build" -j"$(nproc)"
(cd "$build" && ctest --output-on-failure -j"$(nproc)")

# A short fuzzing run with the sanitizers, and a replay of every kept
# regression input, when a clang able to build the fuzzer is installed.
source fuzz/clang.sh
if find_fuzz_clang; then
    bash fuzz/run.sh "${VELMORA_FUZZ_SECONDS:-60}" "$PWD/build/fuzz-smoke"
else
    echo "fuzz smoke skipped: no clang++ 19 or newer (Debian: clang-19 libclang-rt-19-dev)"
fi

.venv/bin/python -m pytest -q -rs tests/python

# Every entry point and error road many times over, with the check on.
.venv/bin/python scripts/soak.py --rounds "${VELMORA_SOAK_ROUNDS:-20}"

# The benchmark's smallest case, to keep the tool working (no time limit).
.venv/bin/python bench/bench.py --quick --output build/bench-quick.json >/dev/null
.venv/bin/python bench/cli_bench.py --quick --output build/cli-bench-quick.json >/dev/null
