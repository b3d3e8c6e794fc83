#!/usr/bin/env bash
# Formats the C++ sources with the repository's .clang-format (clang-format 19).
#   bash scripts/format.sh          rewrite the files in place
#   bash scripts/format.sh --check  list the files that differ and fail if any do
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format-19}
if ! command -v "$clang_format" >/dev/null 2>&1; then
    echo "error: $clang_format is missing (Debian: clang-format-19)" >&2
    exit 1
fi
mapfile -t files < <(git ls-files '*.cpp' '*.hpp')
if [ "${1:-}" = --check ]; then
    "$clang_format" --dry-run -Werror "${files[@]}"
else
    "$clang_format" -i "${files[@]}"
fi
