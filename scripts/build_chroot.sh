#!/usr/bin/env bash
# Makes a Debian chroot of scripts/chroots.sh's table in the interpreter cache
# with mmdebstrap: minbase and its packages for the host's architecture; for
# a foreign one (run under qemu-user) its packages unpacked only. A finished
# chroot leaves a marker and is reused; an unfinished one is made anew.
# Prints its path.
#
#   bash scripts/build_chroot.sh sid-amd64|trixie-arm64
#
# Run as root: the script installs mmdebstrap (and qemu-user-static and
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

host_packages mmdebstrap debian-archive-keyring
foreign=
if chroot_is_foreign "$name"; then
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
: >"$log"
chroot_unmount "$root"
rm -rf --one-file-system "$root"
# mmdebstrap resolves and fetches with the host's apt. A native chroot is
# installed as usual (maintainer scripts run natively); a foreign one is only
# unpacked ("extract"): configuring it would run every maintainer script
# under emulation, which takes most of an hour, and nothing run there needs
# it. The sid index the archive serves can be older than its Valid-Until
# date; as on this machine, apt takes it all the same.
variant=minbase
[ -z "$foreign" ] || variant=extract
chroot_say "$name: mmdebstrap --variant=$variant $suite ($arch): $packages"
run_logged "mmdebstrap $suite ($arch)" mmdebstrap --variant="$variant" --architectures="$arch" \
    --keyring="$debian_keyring" --include="${packages// /,}" \
    --aptopt='Acquire::Check-Valid-Until "false"' --aptopt='APT::Install-Recommends "false"' \
    "$suite" "$root" "$debian_mirror"
if [ -n "$foreign" ]; then
    # What a configured system would have: the merged-/usr links (the ELF
    # interpreter is /lib/ld-linux-*.so.1) and the mount points.
    for folder in bin sbin lib; do
        [ -e "$root/$folder" ] || ln -s "usr/$folder" "$root/$folder"
    done
    mkdir -p "$root/proc" "$root/dev" "$root/tmp" "$root/root"
    chmod 1777 "$root/tmp"
fi
chroot_run "$root" /bin/true >>"$log" 2>&1 || chroot_fail "$name: the new chroot cannot run /bin/true (log: $log)"
copy_host_trust "$root"

seconds=$((SECONDS - started))
{
    echo "packages $packages"
    echo "seconds $seconds"
} >"$marker"
chroot_say "$name: made in ${seconds}s, $(du -sh --one-file-system "$root" | cut -f1)"
echo "$root"
