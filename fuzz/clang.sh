# Sourced: sets FUZZ_CXX to a clang++ able to build the fuzzer, or returns 1.
# libstdc++'s <expected> needs a clang whose concepts are complete (19+).
find_fuzz_clang() {
    local candidate major
    for candidate in "${CXX_FUZZ:-}" clang++-20 clang++-19 clang++; do
        [ -n "$candidate" ] || continue
        command -v "$candidate" >/dev/null 2>&1 || continue
        major=$("$candidate" -dumpversion | cut -d. -f1)
        if [ "$major" -ge 19 ]; then
            FUZZ_CXX=$candidate
            return 0
        fi
    done
    return 1
}
