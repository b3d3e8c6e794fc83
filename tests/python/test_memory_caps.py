"""Memory caps, as batch systems set them: a large file loads under an
address-space limit (RLIMIT_AS) of a few times its size, and a text too large
for the memory left fails at once with a MemoryError that says why. Each run
is a child process with its own limit."""
import os
import re
import resource
import subprocess
import sys

import pytest

pytestmark = [
    pytest.mark.heavy,
    pytest.mark.skipif(bool(os.environ.get("VELMORA_SANITIZED")),
                       reason="the sanitizers reserve far more address space than any cap here"),
]

GIB = 1 << 30

BLOCK = """\
<** @description: Service number {n}.
    @author: tests **>
interface Service{n} {{
    version {{ major 1 minor 2 }}
    attribute UInt32[] level
    typedef Id is UInt64
    struct Point {{
        Int32 x  // metres
        Int32 y
    }}
    enumeration Mode {{
        OFF = 0
        ON = 0x10,
        AUTO
    }}
    method move {{
        in {{ Point to Boolean fast }}
        out {{ Boolean done }}
    }}
    /* nothing else */
}}
"""

# Run by each child once its cap is set. Some systems accept the limit and
# then ignore it (qemu-user does, to keep room for the emulator): asking for
# more than the cap leaves shows whether it holds, and a child without one
# says so and stops.
CHECK_CAP = r"""
import mmap, resource
def cap_holds():
    limit = resource.getrlimit(resource.RLIMIT_AS)[0]
    if limit == resource.RLIM_INFINITY:
        return False
    try:
        mmap.mmap(-1, limit).close()
    except OSError:
        return True
    return False
if not cap_holds():
    print(CAP_IGNORED)
    raise SystemExit(0)
"""
CAP_IGNORED = "the address-space limit was accepted but did not take effect"

LOAD_BOTH_ROADS = CHECK_CAP + r"""
import sys, velmora
path, count = sys.argv[1], int(sys.argv[2])
names = lambda fidl: (len(fidl.interfaces), fidl.interfaces[-1].name)
print(names(velmora.FidlFile(path)))
with open(path, encoding="utf-8", newline="") as file:
    text = file.read()
print(names(velmora.FidlFile.new_from_string(text)))
"""

# The limit is set once the text exists, leaving the given room: far below
# what the parse takes before matching a comment of the given size; enough
# to start on a list of enumerators (for the exact engine) or of empty
# interfaces (for the fast path), but not for their nodes; or less than a
# file takes to be read.
REFUSE = f"BLOCK = {BLOCK!r}\n" + r"""
import resource, sys, velmora
kind, size, room = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
path = sys.argv[4] if kind == "file" else None
if kind == "comment":
    text = "package a\n/*" + "x" * size + "*/\n"
elif kind == "enumerators":
    # The exponent chain is deeper than the fast path reads: the exact engine
    # reads the text from the start.
    text = ("package a\ntypeCollection T {\nenumeration E {\nB = 1" + "e1" * 100 + "\n" + "A\n" * (size // 2)
            + "}\n}\n")
elif kind == "interfaces":
    text = "package a\n" + "interface I { }\n" * (size // 16)
elif kind == "model":
    # Parsed within the room; its model's records are not.
    text = "package a\n" + "".join(BLOCK.format(n=n) for n in range(size // len(BLOCK.format(n=50_000))))
elif kind == "named interfaces":
    # A model whose first block fits; its lists of interfaces do not.
    text = "package a\n" + "".join(f"interface I{n:07} {{ }}\n" for n in range(size // 22))
else:
    # A sparse file: its size costs no disk.
    with open(path, "wb") as file:
        file.write(b"package a\n")
        file.truncate(size)
mapped = int(open("/proc/self/statm").read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (mapped + room, resource.getrlimit(resource.RLIMIT_AS)[1]))
""" + CHECK_CAP + r"""
try:
    if kind == "file":
        velmora.FidlFile(path)
    else:
        velmora.FidlFile.new_from_string(text)
except MemoryError as error:
    print("MemoryError:", error)
"""


def run_child(program, *args, address_space=None):
    def cap():
        if address_space is not None:
            _, hard = resource.getrlimit(resource.RLIMIT_AS)
            resource.setrlimit(resource.RLIMIT_AS, (address_space, hard))

    result = subprocess.run([sys.executable, "-c", f"CAP_IGNORED = {CAP_IGNORED!r}\n{program}", *map(str, args)],
                            capture_output=True, text=True, preexec_fn=cap, timeout=300)
    assert result.returncode == 0, f"child ended with {result.returncode}:\n{result.stderr[-3000:]}"
    lines = result.stdout.splitlines()
    if lines == [CAP_IGNORED]:
        pytest.skip(CAP_IGNORED + " (qemu-user, for one, ignores RLIMIT_AS)")
    return lines


def test_hundred_megabyte_file_loads_under_one_gibibyte(tmp_path):
    count = 100_000_000 // len(BLOCK.format(n=50_000))
    path = tmp_path / "large.fidl"
    with open(path, "w", encoding="utf-8", newline="") as file:
        file.write("package org.example.caps\n")
        for n in range(count):
            file.write(BLOCK.format(n=n))
    assert path.stat().st_size > 99_000_000
    expected = str((count, f"Service{count - 1}"))
    assert run_child(LOAD_BOTH_ROADS, path, count, address_space=GIB) == [expected, expected]


@pytest.mark.parametrize("kind, size, message", [
    # Refused before the parse starts.
    ("comment", 100_000_000,
     r"a text of 100 MB needs at least 1\d\d MB of memory to be parsed; \d+ MB are available"),
    # Too small to check first; the exact engine runs out as its node store
    # grows.
    ("enumerators", 10_000_000, r"parsing a text of 10 MB ran out of memory after taking \d+ MB"),
    # Past the fast path's first guess of its tree: it grows the tree to the
    # end of the memory, and then the exact engine, which needs more still,
    # is not started.
    ("interfaces", 32_000_000,
     r"a text of 32 MB needs at least 1\d\d MB of memory to be parsed; \d+ MB are available"),
    # Its bytes and the parse's least need, refused before a byte is read.
    ("file", 200_000_000,
     r"a text of 200 MB needs at least 450 MB of memory to be parsed; \d+ MB are available"),
], ids=["before the parse", "during the parse", "dense text", "file to read"])
def test_text_too_large_for_the_memory_left_says_so(tmp_path, kind, size, message):
    lines = run_child(REFUSE, kind, size, 64 << 20, tmp_path / "large.fidl")
    # No refusal line before the error.
    assert len(lines) == 1, lines
    assert re.fullmatch("MemoryError: " + message, lines[0]), lines[0]


def test_memory_message_gives_no_more_than_was_taken():
    # Room for less than the first block of tree nodes: whatever the message
    # says was taken must fit the room.
    room = 8 << 20
    lines = run_child(REFUSE, "comment", 10_000_000, room)
    assert len(lines) == 1, lines
    found = re.fullmatch(r"MemoryError: parsing a text of 10 MB ran out of memory"
                         r"(?: after taking ([\d.]+) (bytes|kB|MB|GB))?", lines[0])
    assert found, lines[0]
    if found.group(1):
        unit = {"bytes": 1, "kB": 1e3, "MB": 1e6, "GB": 1e9}[found.group(2)]
        assert float(found.group(1)) * unit <= room, lines[0]


@pytest.mark.parametrize("kind, size, room, message", [
    # The model's first block of records does not fit what the parse left.
    ("model", 30_000_000, 120 << 20,
     r"a text of 30 MB needs at least \d+ MB of memory to be parsed; \d+ MB are available"),
    # That block fits, and the build runs out later.
    ("named interfaces", 10_000_000, 140 << 20,
     r"building the model of a text of 10 MB ran out of memory after taking \d+ MB"),
], ids=["before the build", "during the build"])
def test_model_too_large_for_the_memory_left_after_the_parse_says_so(tmp_path, kind, size, room, message):
    lines = run_child(REFUSE, kind, size, room, tmp_path / "large.fidl")
    # The text parsed: no refusal line, and a message rather than a bare MemoryError.
    assert len(lines) == 1, lines
    assert re.fullmatch("MemoryError: " + message, lines[0]), lines[0]


# A large project under caps that leave room for a few thread stacks and
# allocation arenas, or for none: the load shares its files among fewer
# threads, or loads them all itself, and gives what it gives uncapped, or
# a MemoryError, never another failure.
PROJECT = f"CHECK_CAP = {CHECK_CAP!r}\n" + r"""
import hashlib, resource, sys, velmora
root, room = sys.argv[1], int(sys.argv[2])
if room:
    mapped = int(open("/proc/self/statm").read().split()[0]) * resource.getpagesize()
    resource.setrlimit(resource.RLIMIT_AS, (mapped + room, resource.getrlimit(resource.RLIMIT_AS)[1]))
    exec(CHECK_CAP)
try:
    files = velmora.load_fidl_project(root)
except MemoryError as error:
    print("MemoryError:", error)
else:
    # What the test's own dump needs may not fit where the load did.
    digest = hashlib.sha256()
    try:
        for f in files:
            digest.update(str(f).encode())
        print(digest.hexdigest())
    except MemoryError:
        print("loaded")
"""


def test_a_large_project_under_address_space_caps(tmp_path):
    for i in range(200):
        (tmp_path / f"f{i}.fidl").write_text("package a\n" + "".join(BLOCK.format(n=k) for k in range(20)))
    uncapped = run_child(PROJECT, tmp_path, 0)
    assert len(uncapped) == 1 and not uncapped[0].startswith("MemoryError")
    outcomes = set()
    for room in [megabytes << 20 for megabytes in [2, 3, 4, 6, 8, 12, 24, 48, 96, 200, 400]]:
        lines = run_child(PROJECT, tmp_path, room)
        # A MemoryError says what ran short, except where the checking
        # switch's second parse runs short first, which says nothing (where
        # that happens moves with the process's layout).
        assert len(lines) == 1 and (lines == uncapped or lines[0].startswith("MemoryError:")
                                    or lines == ["loaded"]), (room, lines)
        outcomes.add(lines[0] == uncapped[0])
    # The sweep goes from too little to enough.
    assert outcomes == {True, False}
