#!/usr/bin/env bash
# Makes a Debian chroot of scripts/chroots.sh's table in the interpreter cache
# (debootstrap --variant=minbase; a foreign architecture through its second
# stage under qemu-user) and installs its packages. A finished chroot leaves
# a marker and is reused; an unfinished one is made anew. Prints its path.
#
#   bash scripts/build_chroot.sh sid-amd64|trixie-arm64
#
# Run as root: the script installs debootstrap (and qemu-user-static and
# binfmt-support for arm64) on the host when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/chroots.sh

[ $# = 1 ] || chroot_fail "usage: build_chroot.sh NAME (one of: $(chroot_table | awk '{print $1}' | xargs))"
row=$(chroot_row "$1")
[ -n "$row" ] || chroot_fail "unknown chroot $1 (known: $(chroot_table | awk '{print $1}' | xargs))"
read -r name arch suite packages <<<"$row"
[ "$(id -u)" = 0 ] || chroot_fail "making and entering a chroot needs root"

mkdir -p "$velmora_cache"
velmora_cache=$(cd "$velmora_cache" && pwd -P)
case "$velmora_cache/" in
    "$(pwd -P)"/*) chroot_fail "the cache $velmora_cache is inside the repository; set VELMORA_INTERPRETERS_DIR elsewhere" ;;
esac
root=$(chroot_root "$name")
log=$velmora_cache/logs/chroot-$name.log
mkdir -p "$velmora_cache/logs"

exec 9>"$velmora_cache/.lock-chroot-$name"
if ! flock -n 9; then
    chroot_say "waiting for another user of $root"
    flock 9
fi
trap 'chroot_unmount "$root"' EXIT

host_packages debootstrap debian-archive-keyring
foreign=
if [ "$arch" != "$(dpkg --print-architecture)" ]; then
    [ "$arch" = arm64 ] || chroot_fail "no emulation known for $arch"
    enable_aarch64_emulation
    foreign=1
fi

marker=$root/.velmora-built
# Reused when made with the same packages and still able to run a program.
if [ "$(sed -n 's/^packages //p' "$marker" 2>/dev/null)" = "$packages" ] \
    && chroot_run "$root" /bin/true 2>/dev/null; then
    chroot_mount "$root"
    copy_host_trust "$root"
    echo "$root"
    exit 0
fi

run_logged() {
    local what=$1
    shift
    if ! "$@" >>"$log" 2>&1; then
        tail -n 40 "$log" >&2
        chroot_fail "$what failed (full log: $log)"
    fi
}

started=$SECONDS
step=$SECONDS
steps=()
: >"$log"
chroot_unmount "$root"
rm -rf --one-file-system "$root"
chroot_say "$name: debootstrap $suite ($arch)${foreign:+, foreign, second stage emulated}"
if [ -n "$foreign" ]; then
    run_logged "debootstrap --foreign" debootstrap --variant=minbase --arch="$arch" --foreign \
        --keyring="$debian_keyring" "$suite" "$root" "$debian_mirror"
    steps+=("first stage $((SECONDS - step))") && step=$SECONDS
    run_logged "debootstrap --second-stage" chroot_run "$root" /debootstrap/debootstrap --second-stage
    steps+=("second stage $((SECONDS - step))") && step=$SECONDS
else
    run_logged "debootstrap" debootstrap --variant=minbase --arch="$arch" \
        --keyring="$debian_keyring" "$suite" "$root" "$debian_mirror"
    steps+=("debootstrap $((SECONDS - step))") && step=$SECONDS
fi
chroot_unmount "$root"

# The index the archive serves for sid can be older than its Valid-Until
# date; as on this machine, apt takes it all the same.
cat >"$root/etc/apt/apt.conf.d/99velmora" <<'CONF'
Acquire::Check-Valid-Until "false";
APT::Install-Recommends "false";
APT::Install-Suggests "false";
CONF
chroot_mount "$root"
chroot_say "$name: apt-get install $packages"
run_logged "apt-get update in $name" chroot_run "$root" apt-get update
# shellcheck disable=SC2086
run_logged "apt-get install in $name" chroot_run "$root" apt-get install -y $packages
run_logged "apt-get clean in $name" chroot_run "$root" apt-get clean
steps+=("packages $((SECONDS - step))")
copy_host_trust "$root"

seconds=$((SECONDS - started))
{
    echo "packages $packages"
    echo "seconds $seconds ($(IFS=,; echo "${steps[*]}" | sed 's/,/, /g'))"
} >"$marker"
chroot_say "$name: made in ${seconds}s ($(IFS=,; echo "${steps[*]}" | sed 's/,/, /g')), $(du -sh --one-file-system "$root" | cut -f1)"
echo "$root"
