# Sourced by test_interpreters.sh and check_dist.sh: what differs between
# the interpreters the Python tests run on. NAME is 3.13, 3.13t, 3.14 ...

# The mypy each interpreter can install: mypy 2 does not install on 3.13t.
mypy_for() {
    case $1 in
        3.13t) echo "mypy<2" ;;
        *) echo "mypy" ;;
    esac
}

# What the Python tests need installed beside the module: pytest, jsonschema
# (the dump's schema; the command itself uses the standard library only) and
# mypy for the stub checks, which skip under emulation (the aarch64 run),
# where they would take minutes and run natively already. Install them with
# pip's --prefer-binary: a newest release without a wheel for the
# interpreter (jsonschema's rpds-py on 3.13t) would be built from sources
# that need a Rust toolchain and its registry.
test_packages_for() {
    case $1 in
        *-aarch64) echo "pytest jsonschema" ;;
        *) echo "pytest jsonschema $(mypy_for "$1")" ;;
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
