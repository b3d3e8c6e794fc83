#!/usr/bin/env bash
# The release check: installs each wheel in dist/ (scripts/build_dist.sh makes
# them) into a fresh venv outside the repository and runs the Python tests
# there, from a copy of tests/python, against the installed module and its
# stubs, with warnings as errors. The x86-64 abi3 wheel runs on CPython 3.13
# here and on 3.14 and 3.15 in their sid chroot, the cp313t wheel on the
# free-threaded 3.13, and the aarch64 abi3 wheel on arm64 CPython 3.13 in its
# chroot under qemu-user (all from scripts/build_interpreters.sh, made when
# missing). The tests find the repository's files (examples/, scripts/,
# tests/texts/) through VELMORA_REPOSITORY; VELMORA_CORPUS_DIR passes through
# as it is (into a chroot as a copy).
#
#   bash scripts/check_dist.sh
set -euo pipefail
cd "$(dirname "$0")/.."
repository=$PWD
source scripts/python313.sh
source scripts/interpreter_settings.sh
source scripts/chroots.sh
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

# Each wheel with the interpreters it is tested on.
failed=()
runs=()
for wheel in "${wheels[@]}"; do
    case $(basename "$wheel") in
        *-abi3-*_x86_64.whl) runs+=("$wheel 3.13" "$wheel 3.14" "$wheel 3.15") ;;
        *-abi3-*_aarch64.whl) runs+=("$wheel 3.13-aarch64") ;;
        *-cp313t-*_x86_64.whl) runs+=("$wheel 3.13t") ;;
        *) say "error: no interpreter known for $(basename "$wheel")"; failed+=("$(basename "$wheel")") ;;
    esac
done

for run in "${runs[@]}"; do
    read -r wheel name <<<"$run"
    chroot=
    if [ "$name" = 3.13 ]; then
        python=$PYTHON313
    elif ! line=$(bash scripts/build_interpreters.sh "$name"); then
        failed+=("$name (making the interpreter)")
        continue
    else
        read -r _ python chroot <<<"$line"
    fi
    say "$(basename "$wheel") on $name ($python${chroot:+ in the chroot $chroot})"
    if [ -n "$chroot" ]; then
        suite_in_chroot "check-$name" "$chroot" "$python" "$wheel" "$(test_packages_for "$name")" \
            "$(warning_filters_for "$name")" || failed+=("$name (tests in $chroot)")
        continue
    fi
    place=$work/$name
    mkdir -p "$place"
    if ! "$python" -m venv "$place/venv" \
        || ! "$place/venv/bin/python" -m pip install --quiet --upgrade --prefer-binary pip $(test_packages_for "$name") \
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
        && (cd "$repository" && "$place/venv/bin/velmora" check examples/project) \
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
