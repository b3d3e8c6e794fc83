#!/usr/bin/env bash
# Builds and installs velmora into .venv, then runs the benchmark beside
# pyfranca (installed into bench/work/peer-venv when missing). Arguments go to
# bench/bench.py, e.g. --quick.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/python313.sh
make_venv matplotlib
.venv/bin/python -m pip install --quiet .
exec .venv/bin/python bench/bench.py "$@"
