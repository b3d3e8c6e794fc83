#!/usr/bin/env bash
# Builds and installs velmora into .venv, then runs the benchmark beside
# pyfranca (installed into bench/work/peer-venv when missing). Arguments go to
# bench/bench.py, e.g. --quick; then bench/cli_bench.py times the command-line tool.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/python313.sh
make_venv matplotlib
.venv/bin/python -m pip install --quiet .
.venv/bin/python bench/bench.py "$@"
# The command-line tool's two goals (--quick passes on).
quick=()
for argument in "$@"; do
    [ "$argument" != --quick ] || quick=(--quick)
done
exec .venv/bin/python bench/cli_bench.py "${quick[@]}"
