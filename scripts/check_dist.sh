#!/usr/bin/env bash
# The release check: installs each wheel in dist/ (scripts/build_dist.sh makes
# them) into a fresh venv outside the repository and runs the Python tests
# there, from a copy of tests/python, against the installed module and its
# stubs, with warnings as errors. The abi3 wheel runs on CPython 3.13, the
# cp313t wheel on the free-threaded 3.13 of scripts/build_interpreters.sh.
# The tests find the repository's files (examples/, scripts/, tests/texts/)
# through VELMORA_REPOSITORY; VELMORA_CORPUS_DIR passes through as it is.
#
#   bash scripts/check_dist.sh
set -euo pipefail
cd "$(dirname "$0")/.."
repository=$PWD
source scripts/python313.sh
source scripts/interpreter_settings.sh
find_python313

say() {
    echo "check_dist: $*" >&2
}

wheels=(dist/*.whl)
if [ ! -f "${wheels[0]}" ]; then
    say "error: no wheels in dist/ (bash scripts/build_dist.sh builds them)"
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=()
for wheel in "${wheels[@]}"; do
    case $(basename "$wheel") in
        *-abi3-*) name=3.13 python=$PYTHON313 ;;
        *-cp313t-*) name=3.13t python=$(bash scripts/build_interpreters.sh 3.13t | awk '{print $2}') ;;
        *) say "error: no interpreter known for $(basename "$wheel")"; failed+=("$(basename "$wheel")"); continue ;;
    esac
    say "$(basename "$wheel") on $name ($python)"
    place=$work/$name
    mkdir -p "$place"
    if ! "$python" -m venv "$place/venv" \
        || ! "$place/venv/bin/python" -m pip install --quiet --upgrade pip pytest "$(mypy_for "$name")" \
        || ! "$place/venv/bin/python" -m pip install --quiet --no-deps --no-index "$repository/$wheel"; then
        failed+=("$name (installing)")
        continue
    fi
    cp -r tests/python "$place/tests"
    # Ends pytest's search for a configuration at the copy.
    printf '[pytest]\n' >"$place/pytest.ini"

    filters=(-W error)
    extra=$(warning_filters_for "$name")
    [ -z "$extra" ] || filters+=(-W "$extra")
    # From the copy's folder, so nothing of the repository is on the path;
    # the module must come from the venv.
    if ! (cd "$place" && VELMORA_REPOSITORY="$repository" PYTHONNOUSERSITE=1 \
            "$place/venv/bin/python" "${filters[@]}" -c '
import pathlib, sys, velmora
where = pathlib.Path(velmora.__file__).resolve()
assert where.is_relative_to(pathlib.Path(sys.prefix).resolve()), where
print("check_dist: velmora from", where)' \
        && VELMORA_REPOSITORY="$repository" PYTHONNOUSERSITE=1 \
            "$place/venv/bin/python" -m pytest -q -rs -p no:cacheprovider "${filters[@]}" tests); then
        failed+=("$name (tests)")
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    say "failed: ${failed[*]}"
    exit 1
fi
say "every wheel passed"
