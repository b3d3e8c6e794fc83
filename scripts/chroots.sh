# Sourced by the scripts that make and use the Debian chroots in which the
# interpreters this machine's C library cannot run live: CPython 3.14 and
# 3.15 from sid, and an arm64 trixie run under qemu-user. The chroots sit in
# the interpreter cache (VELMORA_INTERPRETERS_DIR) and are reused.
#
# Nothing of the host is bind-mounted into a chroot: files go in as copies,
# and /dev is a tmpfs of its own with fresh device nodes. Removing a chroot
# (even one a killed run left mounted) can therefore never reach host files.

source "$(dirname "${BASH_SOURCE[0]}")/host_packages.sh"

velmora_cache=${VELMORA_INTERPRETERS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora/interpreters}
debian_mirror=${VELMORA_DEBIAN_MIRROR:-http://deb.debian.org/debian}
debian_keyring=/usr/share/keyrings/debian-archive-keyring.gpg

# Name, Debian architecture, suite, packages installed in it. The arm64 one
# holds only what a test of an installed wheel runs: its Python, and the
# shell and tools of scripts/suite_in_chroot.sh. Python packages go into it
# from the host (suite_in_chroot below), as pip under emulation takes minutes.
chroot_table() {
    cat <<'EOF'
sid-amd64 amd64 sid python3.14 python3.14-dev python3.14-venv python3.15 python3.15-dev python3.15-venv g++ cmake ca-certificates
trixie-arm64 arm64 trixie python3.13 bash coreutils grep
EOF
}

# Whether the programs of chroot NAME run emulated here.
chroot_is_foreign() {
    [ "$(chroot_row "$1" | awk '{print $2}')" != "$(dpkg --print-architecture)" ]
}

chroot_row() {
    chroot_table | awk -v name="$1" '$1 == name'
}

chroot_root() {
    echo "$velmora_cache/chroot-$1"
}

chroot_say() {
    echo "$(basename "$0" .sh): $*" >&2
}
chroot_fail() {
    echo "$(basename "$0" .sh): error: $*" >&2
    exit 1
}

# Makes the kernel run aarch64 programs through qemu-user: binfmt_misc
# mounted, qemu-aarch64 registered and enabled. The registration carries the
# F flag (the emulator is opened once, here), so no emulator is copied into
# a chroot.
enable_aarch64_emulation() {
    host_packages qemu-user-static binfmt-support
    local misc=/proc/sys/fs/binfmt_misc
    if [ ! -e "$misc/register" ]; then
        mount -t binfmt_misc binfmt_misc "$misc" 2>/dev/null \
            || chroot_fail "cannot mount binfmt_misc on $misc (a container needs to be privileged)"
    fi
    if [ ! -e "$misc/qemu-aarch64" ]; then
        update-binfmts --enable qemu-aarch64 >/dev/null 2>&1 || true
    fi
    if [ ! -e "$misc/qemu-aarch64" ]; then
        # binfmt-support's record of the format, written to the kernel by hand
        # with the emulator itself as the interpreter.
        local magic mask interpreter=/usr/bin/qemu-aarch64-static
        magic=$(sed -n 's/^magic //p' /usr/share/binfmts/qemu-aarch64)
        mask=$(sed -n 's/^mask //p' /usr/share/binfmts/qemu-aarch64)
        [ -n "$magic" ] && [ -x "$interpreter" ] \
            || chroot_fail "no qemu-aarch64 format in /usr/share/binfmts, or no $interpreter (qemu-user-static)"
        printf ':qemu-aarch64:M::%s:%s:%s:F' "$magic" "$mask" "$interpreter" >"$misc/register" \
            || chroot_fail "registering qemu-aarch64 with binfmt_misc failed"
    fi
    echo 1 >"$misc/qemu-aarch64" 2>/dev/null || true
    grep -qx enabled "$misc/qemu-aarch64" || chroot_fail "qemu-aarch64 is registered but not enabled"
    grep -q '^flags:.*F' "$misc/qemu-aarch64" \
        || chroot_fail "qemu-aarch64 is registered without the F flag: it cannot run inside a chroot"
}

# The mount points below ROOT, deepest first.
mounts_below() {
    awk -v root="$1/" 'index($2, root) == 1 {print $2}' /proc/mounts | sort -r
}

# Unmounts everything below ROOT (also what a killed run left there).
chroot_unmount() {
    local point
    for point in $(mounts_below "$1"); do
        umount "$point" 2>/dev/null || umount -l "$point"
    done
}

# Mounts what programs in ROOT expect: /proc, and a private /dev with the
# usual nodes, pseudo-terminals and shared memory.
chroot_mount() {
    local root=$1
    chroot_unmount "$root"
    mount -t proc proc "$root/proc"
    mkdir -p "$root/dev"
    mount -t tmpfs -o mode=755,size=16m velmora-dev "$root/dev"
    local node
    for node in "null 1 3" "zero 1 5" "full 1 7" "random 1 8" "urandom 1 9" "tty 5 0"; do
        set -- $node
        mknod -m 666 "$root/dev/$1" c "$2" "$3"
    done
    ln -s /proc/self/fd "$root/dev/fd"
    ln -s /proc/self/fd/0 "$root/dev/stdin"
    ln -s /proc/self/fd/1 "$root/dev/stdout"
    ln -s /proc/self/fd/2 "$root/dev/stderr"
    mkdir "$root/dev/pts" "$root/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666 velmora-devpts "$root/dev/pts"
    ln -s pts/ptmx "$root/dev/ptmx"
    mount -t tmpfs -o mode=1777 velmora-shm "$root/dev/shm"
    # The host's name service settings, fresh on each entry.
    cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
    cp -L /etc/hosts "$root/etc/hosts" 2>/dev/null || true
}

# Runs a command in ROOT with a clean environment plus the VELMORA_*, build
# and proxy variables of this one.
chroot_run() {
    local root=$1
    shift
    local pass=() name
    for name in $(compgen -e); do
        case $name in
            VELMORA_INTERPRETERS_DIR | VELMORA_DEBIAN_MIRROR) ;;
            VELMORA_* | CMAKE_BUILD_PARALLEL_LEVEL | http_proxy | https_proxy | no_proxy | HTTP_PROXY | HTTPS_PROXY | NO_PROXY)
                pass+=("$name=${!name}") ;;
        esac
    done
    env -i HOME=/root LANG=C.UTF-8 TERM=dumb DEBIAN_FRONTEND=noninteractive \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "${pass[@]}" \
        chroot "$root" "$@"
}

# The host's trust for pip: its configuration files and its bundle of
# certificate authorities (with those this machine adds to Debian's), copied
# again whenever they differ. The bundle goes in whole: rebuilding it inside
# with update-ca-certificates takes minutes under emulation.
host_trust_files=(/etc/pip.conf /etc/xdg/pip/pip.conf /etc/xdg/pip/constraints.txt
    /etc/ssl/certs/ca-certificates.crt)
copy_host_trust() {
    local root=$1 file target
    for file in "${host_trust_files[@]}" "$HOME/.config/pip/pip.conf" "$HOME/.pip/pip.conf"; do
        [ -f "$file" ] || continue
        target=$root${file/#$HOME//root}
        cmp -s "$file" "$target" && continue
        mkdir -p "$(dirname "$target")"
        rm -f "$target"
        cp -L "$file" "$target"
    done
}

# Makes a fresh venv VENV of PYTHON in the foreign chroot CHROOT and installs
# WHEEL and the PACKAGES into it with the host's Python 3.13 and pip, for the
# wheel's platform, then compiles them on the host: pip and byte-compiling
# run at native speed, and a venv's files are the same on every architecture.
# (CPython's .pyc files depend only on the version, checked equal here.)
install_from_host() {
    local chroot=$1 python=$2 venv=$3 wheel=$4 packages=$5
    local root version platform site
    root=$(chroot_root "$chroot")
    version=$(basename "$python" | sed -n 's/^python\([0-9]*\.[0-9]*\)$/\1/p')
    platform=$(basename "$wheel" .whl | awk -F- '{print $NF}')
    [ -n "$version" ] && [ -n "$platform" ] || { chroot_say "cannot tell the version of $python or the platform of $wheel"; return 1; }
    [ "$("$PYTHON313" -c 'import sys; print("%d.%d" % sys.version_info[:2])')" = "$version" ] \
        || { chroot_say "the host's $PYTHON313 is not Python $version, which the chroot's $python is"; return 1; }
    rm -rf --one-file-system "$root$venv"
    bash scripts/in_chroot.sh "$chroot" "$python" -m venv --without-pip "$venv" </dev/null || return 1
    site=$root$venv/lib/python$version/site-packages
    [ -d "$site" ] || { chroot_say "the venv $venv has no $site"; return 1; }
    # shellcheck disable=SC2086
    "$PYTHON313" -m pip install --quiet --disable-pip-version-check --root-user-action=ignore \
        --no-compile --target "$site" --platform "$platform" --implementation cp \
        --python-version "$version" --only-binary=:all: $packages "$wheel" || return 1
    # Named by their paths inside the chroot in tracebacks.
    "$PYTHON313" -m compileall -q -j 2 -s "$root" -p / "$site" >/dev/null
    # The console scripts (velmora) go where a venv keeps them, started by
    # the venv's interpreter rather than the host's that installed them.
    local script
    for script in "$site"/bin/*; do
        [ -f "$script" ] || continue
        sed "1s|^#!.*|#!$venv/bin/python|" "$script" >"$root$venv/bin/$(basename "$script")"
        chmod +x "$root$venv/bin/$(basename "$script")"
    done
    rm -rf "$site/bin"
}

# Runs the Python tests on interpreter NAME (PYTHON in CHROOT) through
# scripts/suite_in_chroot.sh, from fresh copies of the checkout's files
# (tracked and new, not ignored), of the corpus VELMORA_CORPUS_DIR names and
# of the WHEEL tested ("source" for a build from the checkout). The venv in
# the chroot is kept for the next run, except in a foreign chroot, where the
# host installs a wheel and the packages into a fresh one. Needs PYTHON313
# (scripts/python313.sh) for that. Call from the repository's top.
suite_in_chroot() {
    local name=$1 chroot=$2 python=$3 what=$4 packages=$5 filter=${6:-}
    local root place inside
    root=$(chroot_root "$chroot")
    inside=/velmora/$name
    place=$root$inside
    rm -rf --one-file-system "$place"
    mkdir -p "$place/checkout"
    git ls-files -z --cached --others --exclude-standard \
        | tar --null --files-from=- --ignore-failed-read -cf - 2>/dev/null \
        | tar -xf - -C "$place/checkout" || { chroot_say "copying the checkout to $place failed"; return 1; }
    [ -f "$place/checkout/scripts/suite_in_chroot.sh" ] || { chroot_say "$PWD is not a git checkout"; return 1; }
    local variables=()
    if [ -n "${VELMORA_CORPUS_DIR:-}" ]; then
        cp -r "$VELMORA_CORPUS_DIR" "$place/corpus"
        variables+=(VELMORA_CORPUS_DIR="$inside/corpus")
    fi
    # Tests that meet the emulator's own faults know it from this.
    chroot_is_foreign "$chroot" && variables+=(VELMORA_EMULATED=qemu-user)
    if [ "$what" = source ] && chroot_is_foreign "$chroot"; then
        chroot_say "$chroot runs emulated: it tests wheels only (scripts/check_dist.sh), nothing is built there"
        return 1
    elif [ "$what" != source ] && chroot_is_foreign "$chroot"; then
        install_from_host "$chroot" "$python" "/velmora/venv-$name" "$what" "$packages" || return 1
        what=installed
    elif [ "$what" != source ]; then
        mkdir -p "$place/wheel"
        cp "$what" "$place/wheel/"
        what=$inside/wheel/$(basename "$what")
    fi
    env "${variables[@]}" bash scripts/in_chroot.sh "$chroot" bash "$inside/checkout/scripts/suite_in_chroot.sh" \
        "$python" "/velmora/venv-$name" "$inside/checkout" "$what" "$packages" "$filter" </dev/null
}
