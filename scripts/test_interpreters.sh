#!/usr/bin/env bash
# Runs the Python tests on the extra interpreters, free-threaded CPython 3.13
# and CPython 3.14, each in its own virtual environment (build/venv-NAME),
# with warnings as errors. Builds the interpreters first when the cache lacks
# them (scripts/build_interpreters.sh; same environment variables).
#
#   bash scripts/test_interpreters.sh [3.13t] [3.14]
set -euo pipefail
cd "$(dirname "$0")/.."

# The mypy each interpreter can install: mypy 2 does not install on 3.13t.
mypy_for() {
    case $1 in
        3.13t) echo "mypy<2" ;;
        *) echo "mypy" ;;
    esac
}

# Warning filters beyond -W error (pytest matches a -W message literally, as a
# prefix). On a free-threaded interpreter the import turns the GIL on with a
# RuntimeWarning, as the module declares it needs it.
warning_filters_for() {
    case $1 in
        *t) echo "ignore:The global interpreter lock (GIL) has been enabled to load module 'velmora':RuntimeWarning" ;;
    esac
}

names=("$@")
[ ${#names[@]} -gt 0 ] || mapfile -t names < <(bash scripts/build_interpreters.sh --list)

failed=()
for name in "${names[@]}"; do
    # One at a time, so that an interpreter that cannot be built does not
    # keep the others from being tested.
    if ! line=$(bash scripts/build_interpreters.sh "$name"); then
        failed+=("$name (building the interpreter)")
        continue
    fi
    read -r name python <<<"$line"
    echo "== $name: $python"
    venv=build/venv-$name
    # A venv made from another interpreter (the cache was rebuilt) is made anew.
    if ! grep -qxF "executable = $python" "$venv/pyvenv.cfg" 2>/dev/null; then
        rm -rf "$venv"
        if ! "$python" -m venv "$venv"; then
            failed+=("$name (making $venv)")
            continue
        fi
    fi
    if ! "$venv/bin/python" -m pip install --quiet --upgrade pip pytest "$(mypy_for "$name")"; then
        failed+=("$name (installing pytest and $(mypy_for "$name"))")
        continue
    fi
    if ! "$venv/bin/python" -m pip install --quiet . -C cmake.define.VELMORA_WERROR=ON; then
        failed+=("$name (building the module)")
        continue
    fi
    filters=(-W error)
    extra=$(warning_filters_for "$name")
    [ -z "$extra" ] || filters+=(-W "$extra")
    if ! "$venv/bin/python" -m pytest -q -rs "${filters[@]}" tests/python; then
        failed+=("$name (tests)")
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "test_interpreters: failed on: ${failed[*]}" >&2
    exit 1
fi
