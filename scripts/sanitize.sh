#!/usr/bin/env bash
# Runs the whole pytest suite against a build of the module with
# AddressSanitizer and UndefinedBehaviorSanitizer, leak checking on.
#   bash scripts/sanitize.sh [pytest arguments]
# The module is built into its own venv (VELMORA_SANITIZE_VENV, default
# .venv-sanitize) so the normal .venv keeps the plain build. Any sanitizer
# report makes the run fail. CPython's own allocations left at exit are
# suppressed by scripts/lsan-cpython.supp, so a leak report points at ours.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/python313.sh
find_python313

venv=${VELMORA_SANITIZE_VENV:-.venv-sanitize}
if [ ! -x "$venv/bin/python" ]; then
    "$PYTHON313" -m venv "$venv"
fi
"$venv/bin/python" -m pip install --quiet --upgrade pip pytest jsonschema
# The machine is shared: two compilers at a time.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
"$venv/bin/python" -m pip install --quiet . \
    -C cmake.define.VELMORA_SANITIZE=address,undefined -C cmake.define.VELMORA_WERROR=ON \
    -C cmake.build-type=RelWithDebInfo -C build-dir=build/sanitize

# The module links the runtimes; the interpreter does not, so ASan must come
# first in the process.
asan_runtime=$(g++ -print-file-name=libasan.so)
if [ ! -f "$asan_runtime" ]; then
    echo "error: the ASan runtime of g++ was not found (Debian: libasan8)" >&2
    exit 1
fi

log_dir=$(mktemp -d)
trap 'rm -rf "$log_dir"' EXIT
status=0
env LD_PRELOAD="$asan_runtime" PYTHONMALLOC=malloc \
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:exitcode=66:log_path=$log_dir/asan:strict_string_checks=1:check_initialization_order=1" \
    LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-cpython.supp:print_suppressions=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$log_dir/ubsan" \
    VELMORA_SANITIZED=1 \
    "$venv/bin/python" -m pytest -q -p no:cacheprovider tests/python "$@" || status=$?

if compgen -G "$log_dir/*" >/dev/null; then
    cat "$log_dir"/* >&2
    echo "sanitize: the sanitizers reported the problems above" >&2
    [ "$status" = 0 ] && status=1
fi
if [ "$status" = 0 ]; then
    echo "sanitize: no sanitizer report"
fi
exit "$status"
