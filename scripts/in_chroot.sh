#!/usr/bin/env bash
# Runs a command inside a chroot made by scripts/build_chroot.sh, with /proc
# and a private /dev mounted for the run and unmounted when it ends, however
# it ends. Files go in by copying them below the chroot's path beforehand.
#
#   bash scripts/in_chroot.sh NAME COMMAND [ARGUMENTS...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/chroots.sh

[ $# -ge 2 ] || chroot_fail "usage: in_chroot.sh NAME COMMAND [ARGUMENTS...]"
[ -n "$(chroot_row "$1")" ] || chroot_fail "unknown chroot $1"
root=$(chroot_root "$1")
shift
[ -f "$root/.velmora-built" ] || chroot_fail "no chroot at $root (bash scripts/build_chroot.sh makes it)"

exec 9>"$velmora_cache/.lock-chroot-$(basename "$root" | sed 's/^chroot-//')"
flock 9
trap 'chroot_unmount "$root"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
chroot_mount "$root"
chroot_run "$root" "$@"
