#!/usr/bin/env bash
# Builds the fuzzer with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer. No Python needed: the harness links the engine
# sources and the view conversion directly.
#   fuzz/build.sh [OUT_DIR]      (default: build/fuzz)
# Prints the path of the fuzzer binary last.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$repo/build/fuzz}
mkdir -p "$out"

source "$repo/fuzz/clang.sh"
find_fuzz_clang || { echo "error: clang++ 19 or newer is needed (Debian: clang-19 libclang-rt-19-dev)" >&2; exit 1; }
cxx=$FUZZ_CXX

sources=("$repo"/src/common/*.cpp "$repo"/src/parser/*.cpp "$repo"/src/collect/*.cpp
         "$repo"/fuzz/fidl_road.cpp "$repo"/fuzz/fidl_road_fuzzer.cpp)
flags=(-std=c++2b -O1 -g -fno-omit-frame-pointer -I"$repo/src"
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -Wall -Wextra -Werror -Wno-unused-command-line-argument)

# One object per source, rebuilt when the source or a header is newer.
objects=()
pids=()
for source in "${sources[@]}"; do
    name=${source#"$repo"/}
    object="$out/obj/${name//\//_}.o"
    objects+=("$object")
    mkdir -p "$out/obj"
    if [ ! -f "$object" ] || [ -n "$(find "$repo/src" "$repo/fuzz" -name '*.[ch]pp' -newer "$object" -print -quit)" ] \
        || [ -n "$(find "$repo/src" -name '*.inc' -newer "$object" -print -quit)" ]; then
        "$cxx" "${flags[@]}" -c "$source" -o "$object" &
        pids+=($!)
        # Two compilers at a time: the machine is shared.
        if [ "${#pids[@]}" -ge 2 ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
    fi
done
for pid in "${pids[@]}"; do wait "$pid"; done
"$cxx" "${flags[@]}" "${objects[@]}" -o "$out/fidl_road_fuzzer"
echo "$out/fidl_road_fuzzer"
