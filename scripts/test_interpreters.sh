#!/usr/bin/env bash
# Runs the Python tests on the extra interpreters, free-threaded CPython 3.13
# and CPython 3.14 and 3.15, each in its own virtual environment, with the
# module built from the checkout and warnings as errors. Builds the
# interpreters first when the cache lacks them (scripts/build_interpreters.sh;
# same environment variables). 3.13t runs here (build/venv-3.13t); 3.14 and
# 3.15 run in their sid chroot, built there by its compiler.
#
#   bash scripts/test_interpreters.sh [3.13t] [3.14] [3.15]
#
# Exits 3 when the tests passed on every interpreter that could be had but
# the sources of some could not be downloaded, 1 when anything failed.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/interpreter_settings.sh
source scripts/chroots.sh

names=("$@")
# The emulated interpreter only tests the aarch64 wheel (scripts/check_dist.sh).
[ ${#names[@]} -gt 0 ] || mapfile -t names < <(bash scripts/build_interpreters.sh --list | grep -v -- -aarch64)

failed=()
unavailable=()
for name in "${names[@]}"; do
    # One at a time, so that an interpreter that cannot be built does not
    # keep the others from being tested.
    status=0
    line=$(bash scripts/build_interpreters.sh "$name") || status=$?
    if [ "$status" = 3 ]; then
        unavailable+=("$name")
        continue
    elif [ "$status" != 0 ]; then
        failed+=("$name (building the interpreter)")
        continue
    fi
    read -r name python chroot <<<"$line"
    echo "== $name: $python${chroot:+ in the chroot $chroot}"
    if [ -n "$chroot" ]; then
        suite_in_chroot "$name" "$chroot" "$python" source "$(test_packages_for "$name")" \
            "$(warning_filters_for "$name")" || failed+=("$name (in $chroot)")
        continue
    fi
    venv=build/venv-$name
    # A venv made from another interpreter (the cache was rebuilt) is made anew.
    if ! grep -qxF "executable = $python" "$venv/pyvenv.cfg" 2>/dev/null; then
        rm -rf "$venv"
        if ! "$python" -m venv "$venv"; then
            failed+=("$name (making $venv)")
            continue
        fi
    fi
    # shellcheck disable=SC2046
    if ! "$venv/bin/python" -m pip install --quiet --upgrade --prefer-binary pip $(test_packages_for "$name"); then
        failed+=("$name (installing $(test_packages_for "$name"))")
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
if [ ${#unavailable[@]} -gt 0 ]; then
    echo "test_interpreters: not tested, the sources could not be downloaded: ${unavailable[*]}" >&2
    exit 3
fi
