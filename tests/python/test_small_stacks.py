"""Deep nesting on small native stacks: each text ends in a model or a
ValueError, whatever stack the parse runs on. Each run is a child process, so
that a crash fails the test instead of ending pytest."""
import json
import resource
import subprocess
import sys

import pytest

pytestmark = pytest.mark.heavy

# The end of a child: its run() on a thread with a stack of `stack_kib` KiB
# (0: on the main thread).
RUN_ON_THE_STACK = r"""
if stack_kib:
    threading.stack_size(stack_kib * 1024)
    thread = threading.Thread(target=run)
    thread.start()
    thread.join()
else:
    run()
"""

# Parses «A = 1e1e1…» chains of the given lengths on a thread with the given
# stack (0: the main thread) and prints how each ended, as JSON on the last
# line. A refused text also prints its "Failed with" line first.
CHILD = r"""
import json, sys, threading, velmora

stack_kib = int(sys.argv[1])
exponents = [int(n) for n in sys.argv[2:]]
outcomes = {}

def outcome(count):
    text = "package a\ninterface I {\nenumeration E { A = 1" + "e1" * count + " }\n}\n"
    try:
        velmora.FidlFile.new_from_string(text)
        return "model"
    except ValueError as error:
        message = str(error)
        return "too large" if message.startswith("Could not convert '1e1e1") else message.split(":")[0]

def run():
    for count in exponents:
        outcomes[count] = outcome(count)
""" + RUN_ON_THE_STACK + r"""
print(json.dumps(outcomes))
"""

CHAINS = [400, 990, 5000]
# A model is built from the chain, and then refuses the number; past the
# depth bound (two levels per exponent) the parse refuses the text.
TOO_LARGE = "too large"
REFUSED = "Could not parse source string"


def run_child(stack_kib, preexec_fn=None):
    result = subprocess.run(
        [sys.executable, "-c", CHILD, str(stack_kib), *map(str, CHAINS)],
        capture_output=True, text=True, preexec_fn=preexec_fn, timeout=300,
    )
    assert result.returncode == 0, f"child ended with {result.returncode}:\n{result.stderr[-3000:]}"
    lines = result.stdout.splitlines()
    outcomes = {int(count): how for count, how in json.loads(lines[-1]).items()}
    # One refusal line per refused text, nothing else.
    refusals = [line for line in lines[:-1] if line]
    assert len(refusals) == list(outcomes.values()).count(REFUSED)
    assert all(line.startswith("Failed with : (") for line in refusals)
    return outcomes


@pytest.mark.parametrize("stack_kib", [128, 256])
def test_small_thread_stacks(stack_kib):
    outcomes = run_child(stack_kib)
    assert set(outcomes) == set(CHAINS)
    assert all(how in (TOO_LARGE, REFUSED) for how in outcomes.values()), outcomes
    assert outcomes[5000] == REFUSED


def test_large_thread_stack_keeps_the_depth_bound():
    assert run_child(16 * 1024) == {400: TOO_LARGE, 990: TOO_LARGE, 5000: REFUSED}


def test_main_thread_under_a_small_stack_limit():
    def limit_stack():
        _, hard = resource.getrlimit(resource.RLIMIT_STACK)
        resource.setrlimit(resource.RLIMIT_STACK, (256 * 1024, hard))

    outcomes = run_child(0, preexec_fn=limit_stack)
    assert all(how in (TOO_LARGE, REFUSED) for how in outcomes.values()), outcomes


# A text nested deep in exponents and refused for a stray "?" on line 3, read
# on a thread of 256 KiB: where the parse reads every level, the note must
# place the "?" as on a large stack, whatever the nesting costs the second
# run that finds the place.
NOTE_CHILD = r"""
import json, sys, threading, velmora

def place(count):
    text = "package a\ninterface I { enumeration E { A = 1" + "e1" * count + " } }\n?\n"
    try:
        velmora.FidlFile.new_from_string(text)
    except ValueError as error:
        return [error.lineno, error.colno, list(error.expected), error.__notes__[0].split("\n")[0]]
    return None

places = {}
def run():
    for count in sys.argv[1:]:
        places[count] = place(int(count))

threading.stack_size(256 * 1024)
thread = threading.Thread(target=run)
thread.start()
thread.join()
print(json.dumps(places))
"""


def test_deep_nesting_on_a_small_thread_stack_keeps_the_note_place():
    # Up to the deep end of the band where the parse still reads every level
    # on this stack (here; the sanitizers' larger frames move the band down
    # to a few dozen levels).
    counts = [20, 100, 390, 560, 760]
    result = subprocess.run([sys.executable, "-c", NOTE_CHILD, *map(str, counts)],
                            capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stderr[-3000:]
    lines = result.stdout.splitlines()
    refusals = [line for line in lines[:-1] if line]
    places = json.loads(lines[-1])
    assert len(refusals) == len(counts)
    read_whole = 0
    for count, refusal in zip(counts, refusals):
        if refusal == f"Failed with : (true, {2 * count + 50})":
            # The parse read the whole nesting: the note places the "?".
            read_whole += 1
            assert places[str(count)] == [
                3, 1, ['"interface"', '"typeCollection"', "end of text"],
                '<string>:3:1: expected "interface", "typeCollection" or end of text'], count
        else:
            # The stack cut the parse (the line gives where the declaration
            # holding the nesting begins), and the note says so.
            assert refusal == "Failed with : (true, 10)", count
            assert places[str(count)][0] == 2 and places[str(count)][2] == [], count
            assert places[str(count)][3].endswith("nested too deeply to be read"), count
    assert read_whole > 0


# A project of many files, one of them nested deep, loaded on a thread with
# the given stack (0: the main thread): the deep file loaded among helper
# threads must end as it does in a project of its own.
PROJECT_CHILD = r"""
import json, os, sys, threading, velmora

stack_kib, root = int(sys.argv[1]), sys.argv[2]

def walk(directory):
    found = []
    for name in os.listdir(directory):
        path = os.path.join(directory, name)
        found.extend(walk(path) if os.path.isdir(path) else [path])
    return found

def outcome(load):
    try:
        return [str(f) for f in load()]
    except ValueError as error:
        return [repr(error.args), error.__notes__]

results = {}
def run():
    results["whole"] = outcome(lambda: velmora.load_fidl_project(root))
    # The deep file alone in the project: loaded on the caller's stack, through
    # the same calls (where the stack cuts a text depends on how deep they are).
    for path in walk(root):
        if not path.endswith("/f20.fidl"):
            os.unlink(path)
    results["alone"] = outcome(lambda: velmora.load_fidl_project(root))
""" + RUN_ON_THE_STACK + r"""
print(json.dumps(results))
"""


@pytest.mark.parametrize("stack_kib", [0, 256, 1024])
@pytest.mark.parametrize("count", [400, 990, 5000])
def test_a_large_project_on_any_stack_loads_as_its_files_do_alone(tmp_path, stack_kib, count):
    for i in range(40):
        (tmp_path / f"f{i}.fidl").write_text(f"package p{i}\n")
    (tmp_path / "f20.fidl").write_text(
        "package a\ninterface I {\nenumeration E { A = 1" + "e1" * count + " }\n}\n")
    result = subprocess.run([sys.executable, "-c", PROJECT_CHILD, str(stack_kib), str(tmp_path)],
                            capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stderr[-3000:]
    results = json.loads(result.stdout.splitlines()[-1])
    assert results["whole"] == results["alone"]
