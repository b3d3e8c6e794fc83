# Sourced by the other scripts: sets PYTHON313 to a Python 3.13 (or newer) interpreter.
find_python313() {
    local candidate
    for candidate in "${PYTHON:-}" python3.13 python3.14 \
        "$(pyenv root 2>/dev/null)"/versions/3.1[3-9]*/bin/python3 \
        "$HOME"/.pyenv/versions/3.1[3-9]*/bin/python3 /root/.pyenv/versions/3.1[3-9]*/bin/python3 \
        /usr/bin/python3.13 /usr/local/bin/python3.13; do
        [ -n "$candidate" ] || continue
        if "$candidate" -c 'import sys; sys.exit(sys.version_info < (3, 13))' >/dev/null 2>&1; then
            PYTHON313=$candidate
            return 0
        fi
    done
    echo "error: Python 3.13 or newer is needed (set PYTHON=/path/to/python3.13)" >&2
    return 1
}

# Makes the virtual environment .venv with Python 3.13 and the given packages.
make_venv() {
    find_python313 || return 1
    if [ ! -x .venv/bin/python ]; then
        "$PYTHON313" -m venv .venv || return 1
    fi
    .venv/bin/python -m pip install --quiet --upgrade pip "$@"
}
