#!/usr/bin/env bash
# Builds and installs velmora into .venv, then prints an outline of the example project with the command-line tool.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/python313.sh
make_venv
.venv/bin/python -m pip install --quiet .
.venv/bin/velmora outline examples/project
