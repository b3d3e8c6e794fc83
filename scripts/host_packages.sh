# Sourced by the scripts that need Debian packages on this machine.

# Installs the Debian packages named that are missing (as root; exits on
# failure), or, for another user, names them and exits.
host_packages() {
    local missing=() package who
    who=$(basename "$0" .sh)
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
            || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" != 0 ]; then
        echo "$who: error: missing packages; install them with: apt-get install ${missing[*]}" >&2
        exit 1
    fi
    echo "$who: installing ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq || { echo "$who: error: apt-get update failed" >&2; exit 1; }
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null \
        || { echo "$who: error: apt-get install ${missing[*]} failed" >&2; exit 1; }
}
