#!/usr/bin/env bash
# Fetches the one target input of the aarch64 cross build, the arm64 CPython
# 3.13 headers (Debian trixie's libpython3.13-dev:arm64), unpacked with
# dpkg -x into the interpreter cache, and prints the folder that holds
# usr/include. Reused while it is there.
#
#   bash scripts/aarch64_headers.sh
#
# The package comes through a private sources list and apt state: the
# machine's apt configuration is never changed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/chroots.sh

package=libpython3.13-dev
suite=trixie
place=$velmora_cache/aarch64-headers
root=$place/root

fail() {
    echo "aarch64_headers: error: $*" >&2
    exit 1
}

if [ -f "$root/usr/include/python3.13/Python.h" ] \
    && [ -f "$root/usr/include/aarch64-linux-gnu/python3.13/pyconfig.h" ]; then
    echo "$root"
    exit 0
fi
[ -r "$debian_keyring" ] || fail "no Debian archive keyring at $debian_keyring (Debian's debian-archive-keyring)"

mkdir -p "$place"
exec 9>"$place/.lock"
flock 9
rm -rf "$place/apt" "$place/deb" "$root"
mkdir -p "$place/apt/state/lists/partial" "$place/apt/cache/archives/partial" "$place/apt/parts" "$place/deb"
echo "deb [arch=arm64 signed-by=$debian_keyring] $debian_mirror $suite main" >"$place/apt/sources.list"
: >"$place/apt/status"
options=(-o "Dir::Etc::SourceList=$place/apt/sources.list" -o "Dir::Etc::SourceParts=$place/apt/parts"
    -o "Dir::State=$place/apt/state" -o "Dir::State::status=$place/apt/status"
    -o "Dir::Cache=$place/apt/cache" -o "APT::Architecture=arm64" -o "APT::Architectures::=arm64")
# apt's download user cannot enter root's home; root downloads itself.
[ "$(id -u)" = 0 ] && options+=(-o "APT::Sandbox::User=root")
log=$place/fetch.log
apt-get "${options[@]}" update >"$log" 2>&1 || { tail -n 20 "$log" >&2; fail "apt-get update ($suite, arm64) failed"; }
(cd "$place/deb" && apt-get "${options[@]}" download "$package:arm64") >>"$log" 2>&1 \
    || { tail -n 20 "$log" >&2; fail "downloading $package:arm64 from $suite failed"; }
deb=$(ls "$place"/deb/*.deb)
dpkg -x "$deb" "$root"
[ -f "$root/usr/include/aarch64-linux-gnu/python3.13/pyconfig.h" ] || fail "$deb holds no arm64 pyconfig.h"
echo "aarch64_headers: $(basename "$deb")" >&2
rm -rf "$place/apt"
echo "$root"
