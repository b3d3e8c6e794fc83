#!/usr/bin/env bash
# Runs inside a chroot (scripts/in_chroot.sh), from a copy of the checkout
# placed there: makes or reuses the venv, installs the module, then runs the
# Python tests with warnings as errors.
#
#   suite_in_chroot.sh PYTHON VENV CHECKOUT source|WHEEL|installed "PACKAGES" [FILTER]
#
# "source" builds the checkout with the chroot's compiler, warnings as
# errors, and tests it in place; a wheel is installed as it is and tested from
# a copy of tests/python away from the checkout, which the tests then find
# through VELMORA_REPOSITORY. "installed" tests the wheel that VENV already
# holds, with its packages (put there from outside; no pip runs). PACKAGES
# are what the run installs beside (pytest, mypy). FILTER is one more -W
# filter.
set -euo pipefail
# The machine is shared: two compilers at a time.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
python=$1 venv=$2 checkout=$3 what=$4 packages=$5 filter=${6:-}

if [ "$what" != installed ]; then
    if ! grep -qxF "executable = $python" "$venv/pyvenv.cfg" 2>/dev/null \
        && ! grep -qx "executable = $(readlink -f "$python")" "$venv/pyvenv.cfg" 2>/dev/null; then
        rm -rf "$venv"
        "$python" -m venv "$venv"
    fi
    # The venv's own pip, and what is missing only.
    # shellcheck disable=SC2086
    "$venv/bin/python" -m pip install --quiet --prefer-binary $packages
fi

filters=(-W error)
[ -z "$filter" ] || filters+=(-W "$filter")
if [ "$what" = source ]; then
    "$venv/bin/python" -m pip install --quiet "$checkout" -C cmake.define.VELMORA_WERROR=ON
    cd "$checkout"
    exec "$venv/bin/python" -m pytest -q -rs -p no:cacheprovider "${filters[@]}" tests/python
fi

[ "$what" = installed ] || "$venv/bin/python" -m pip install --quiet --force-reinstall --no-deps --no-index "$what"
place=$(dirname "$checkout")/installed
rm -rf "$place"
mkdir -p "$place"
cp -r "$checkout/tests/python" "$place/tests"
# Ends pytest's search for a configuration at the copy.
printf '[pytest]\n' >"$place/pytest.ini"
cd "$place"
export VELMORA_REPOSITORY=$checkout PYTHONNOUSERSITE=1
"$venv/bin/python" "${filters[@]}" -c '
import pathlib, sys, velmora
where = pathlib.Path(velmora.__file__).resolve()
assert where.is_relative_to(pathlib.Path(sys.prefix).resolve()), where
print("velmora from", where)'
# The command the wheel installs, on the example project.
(cd "$checkout" && "$venv/bin/velmora" check examples/project)
exec "$venv/bin/python" -m pytest -q -rs -p no:cacheprovider "${filters[@]}" tests
