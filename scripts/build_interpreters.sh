#!/usr/bin/env bash
# Makes the extra CPython interpreters the Python tests run on, in a cache
# folder outside the repository:
#   3.13t         free-threaded CPython 3.13, built from Debian's source package
#                 (python3.13 from trixie, --disable-gil)
#   3.14, 3.15    Debian sid's binary packages, in a sid chroot: they need a
#                 newer C library than Debian 12's (scripts/build_chroot.sh)
#   3.13-aarch64  trixie's arm64 CPython 3.13 in an arm64 chroot, run under
#                 qemu-user; it only tests the aarch64 wheel
# A finished build leaves a marker and is reused; an unfinished one is redone.
# Prints one line per interpreter on standard output: "NAME PATH" for one
# that runs here, "NAME PATH CHROOT" for one that runs in that chroot
# (scripts/in_chroot.sh CHROOT PATH ...).
#
#   bash scripts/build_interpreters.sh [NAME...]
#   bash scripts/build_interpreters.sh --list     (the names, one a line)
#
# Exits 3 when the sources of an interpreter cannot be downloaded (nothing
# else was wrong), 1 on any other failure.
#
# VELMORA_INTERPRETERS_DIR  the cache (default ~/.cache/velmora/interpreters)
# VELMORA_DEBIAN_MIRROR     the Debian archive (default http://deb.debian.org/debian)
#
# The sources come through a private sources list and private apt state in the
# cache: the machine's apt configuration is never changed. Run as root on a
# fresh Debian 12 machine, the script installs the build dependencies itself.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/host_packages.sh

cache=${VELMORA_INTERPRETERS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora/interpreters}
mirror=${VELMORA_DEBIAN_MIRROR:-http://deb.debian.org/debian}
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
jobs=2

# Name, then "source", the Debian source package, the suites to try in order
# and extra configure options; or "chroot", the chroot and the interpreter.
interpreter_table() {
    cat <<'EOF'
3.13t source python3.13 trixie --disable-gil
3.14 chroot sid-amd64 /usr/bin/python3.14
3.15 chroot sid-amd64 /usr/bin/python3.15
3.13-aarch64 chroot trixie-arm64 /usr/bin/python3.13
EOF
}

# What configure needs for the modules venv, pip, ssl and the tests use.
build_dependencies=(build-essential pkg-config dpkg-dev xz-utils debian-archive-keyring
    libssl-dev zlib1g-dev libffi-dev libbz2-dev liblzma-dev libsqlite3-dev
    libreadline-dev libncurses-dev uuid-dev libgdbm-dev libexpat1-dev)

fail() {
    echo "build_interpreters: error: $*" >&2
    exit 1
}
say() {
    echo "build_interpreters: $*" >&2
}

if [ "${1:-}" = --list ]; then
    interpreter_table | awk '{print $1}'
    exit 0
fi

mkdir -p "$cache" || fail "cannot create the cache folder $cache"
cache=$(cd "$cache" && pwd -P)
case "$cache/" in
    "$(pwd -P)"/*) fail "the cache $cache is inside the repository; set VELMORA_INTERPRETERS_DIR elsewhere" ;;
esac

# Taken by the builds from source only; the chroots have locks of their own.
locked=
take_lock() {
    [ -n "$locked" ] && return 0
    exec 9>"$cache/.lock"
    if ! flock -n 9; then
        say "waiting for another build in $cache"
        flock 9
    fi
    locked=1
}

# Runs a step with its output in the build log; on failure shows the log's end.
run_logged() {
    local what=$1 log=$2
    shift 2
    if ! "$@" >>"$log" 2>&1; then
        tail -n 40 "$log" >&2
        fail "$what failed (full log: $log)"
    fi
}

# apt-get with a sources list, state and package cache of its own.
private_apt() {
    local tool=$1
    shift
    local options=(-o "Dir::Etc::SourceList=$cache/apt/sources.list"
        -o "Dir::Etc::SourceParts=$cache/apt/sources.list.d"
        -o "Dir::State=$cache/apt/state" -o "Dir::Cache=$cache/apt/cache")
    # apt's download user cannot enter root's home; root downloads itself.
    [ "$(id -u)" = 0 ] && options+=(-o "APT::Sandbox::User=root")
    "$tool" "${options[@]}" "$@"
}

apt_ready=
prepare_private_apt() {
    [ -n "$apt_ready" ] && return 0
    [ -r "$keyring" ] || fail "no Debian archive keyring at $keyring (Debian's debian-archive-keyring)"
    mkdir -p "$cache/apt/sources.list.d" "$cache/apt/state/lists/partial" "$cache/apt/cache/archives/partial"
    local suites suite
    suites=$(interpreter_table | awk '$2 == "source" {print $4}' | tr ',' '\n' | sort -u)
    : >"$cache/apt/sources.list"
    for suite in $suites; do
        echo "deb-src [signed-by=$keyring] $mirror $suite main" >>"$cache/apt/sources.list"
    done
    say "updating the private package index ($(echo $suites))"
    private_apt apt-get update -qq || fail "apt-get update on the private sources list $cache/apt/sources.list failed"
    apt_ready=1
}

# Downloads and unpacks the upstream sources of PACKAGE from the first suite
# that has them; sets source_dir and source_version.
fetch_sources() {
    local package=$1 suites=$2 work=$3 log=$4 suite dsc
    for suite in ${suites//,/ }; do
        rm -rf "$work" && mkdir -p "$work"
        if (cd "$work" && private_apt apt-get source --download-only "$package/$suite") >>"$log" 2>&1; then
            dsc=$(ls "$work"/*.dsc)
            source_version=$(awk '/^Version:/ {print $2; exit}' "$dsc")
            say "$package $source_version from $suite"
            echo "suite $suite" >>"$log"
            # Debian's patches fit CPython to the system layout under /usr;
            # the private prefix wants the upstream tree as released.
            run_logged "unpacking $dsc" "$log" dpkg-source --skip-debianization -x "$dsc" "$work/tree"
            source_dir=$work/tree
            return 0
        fi
        say "$package: not to be had from $suite (see $log)"
    done
    tail -n 20 "$log" >&2
    if grep -q "404" "$log"; then
        say "the package index names $package files that the archive does not have (404):" \
            "the index served for those suites is older than the archive's pool"
    fi
    echo "build_interpreters: error: could not download the $package sources from any of: ${suites//,/ }" >&2
    exit 3
}

marker_field() {
    sed -n "s/^$2 //p" "$1/.velmora-built" 2>/dev/null
}

build_one() {
    local name=$1 package=$2 suites=$3
    shift 3
    local prefix=$cache/$name work=$cache/src/$name log=$cache/logs/$name.log
    local configure=(--prefix="$prefix" --with-ensurepip=no --disable-test-modules
        --without-system-libmpdec "$@")
    take_lock
    # Reused only when built with the same options and still able to run.
    if [ "$(marker_field "$prefix" configure)" = "${configure[*]}" ] \
        && "$(marker_field "$prefix" python)" -c pass 2>/dev/null; then
        echo "$name $(marker_field "$prefix" python)"
        return 0
    fi
    rm -rf "$prefix" "$work"
    mkdir -p "$cache/logs"
    : >"$log"
    host_packages "${build_dependencies[@]}"
    prepare_private_apt
    local started=$SECONDS step=$SECONDS steps=()
    fetch_sources "$package" "$suites" "$work" "$log"
    steps+=("fetch $((SECONDS - step))") && step=$SECONDS
    say "$name: configure ${configure[*]}"
    (cd "$source_dir" && run_logged "$name: configure" "$log" ./configure "${configure[@]}")
    steps+=("configure $((SECONDS - step))") && step=$SECONDS
    say "$name: make -j$jobs"
    (cd "$source_dir" && run_logged "$name: make" "$log" make -j"$jobs")
    steps+=("make $((SECONDS - step))") && step=$SECONDS
    (cd "$source_dir" && run_logged "$name: make install" "$log" make install)
    steps+=("install $((SECONDS - step))")
    local python
    # python3.13t before python3.13 (the same file on a free-threaded build).
    python=$(ls "$prefix"/bin/python3.* 2>/dev/null | grep -E '/python3\.[0-9]+t?$' | sort -r | head -n 1)
    [ -n "$python" ] || fail "$name: no interpreter in $prefix/bin after make install"
    "$python" -c 'import ssl, ctypes, sqlite3, lzma, bz2, zlib, venv, ensurepip' >>"$log" 2>&1 \
        || fail "$name: the new interpreter lacks a module the tests need (see $log)"
    if [[ " $* " == *" --disable-gil "* ]]; then
        "$python" -c 'import sys, sysconfig; sys.exit(not sysconfig.get_config_var("Py_GIL_DISABLED"))' \
            || fail "$name: configured with --disable-gil, yet the interpreter is not free-threaded"
    fi
    local seconds=$((SECONDS - started))
    rm -rf "$work"
    {
        echo "python $python"
        echo "package $package $source_version"
        echo "configure ${configure[*]}"
        echo "seconds $seconds ($(IFS=,; echo "${steps[*]}" | sed 's/,/, /g'))"
    } >"$prefix/.velmora-built"
    say "$name: built in ${seconds}s ($(IFS=,; echo "${steps[*]}" | sed 's/,/, /g'))"
    echo "$name $python"
}

wanted=("$@")
mapfile -t table < <(interpreter_table)
for name in "${wanted[@]}"; do
    printf '%s\n' "${table[@]}" | awk '{print $1}' | grep -qxF -- "$name" \
        || fail "unknown interpreter $name (known: $(printf '%s\n' "${table[@]}" | awk '{print $1}' | xargs))"
done
for row in "${table[@]}"; do
    read -r name kind rest <<<"$row"
    if [ ${#wanted[@]} -gt 0 ] && ! printf '%s\n' "${wanted[@]}" | grep -qxF -- "$name"; then
        continue
    fi
    if [ "$kind" = chroot ]; then
        read -r chroot python <<<"$rest"
        bash scripts/build_chroot.sh "$chroot" >/dev/null </dev/null || fail "$name: making the chroot $chroot failed"
        bash scripts/in_chroot.sh "$chroot" "$python" -c pass </dev/null || fail "$name: $python does not run in $chroot"
        echo "$name $python $chroot"
        continue
    fi
    read -r package suites options <<<"$rest"
    # shellcheck disable=SC2086
    build_one "$name" "$package" "$suites" $options </dev/null
done
