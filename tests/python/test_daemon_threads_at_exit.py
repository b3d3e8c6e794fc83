"""Daemon threads still inside the module when the program ends. CPython ends
such a thread when it asks for the interpreter back (in a call back into
Python: making a pathlib.Path, writing the refusal line to sys.stdout, a
__del__ that the module's own drop of a reference runs); the thread must end
as quietly as one running Python code, every time."""
import os
import subprocess
import sys

import pytest

PREAMBLE = r"""
import os, sys, tempfile, threading, time, warnings
# A free-threaded interpreter warns once that the import turned the GIL on:
# anything else on stderr is a failure.
warnings.filterwarnings("ignore", "The global interpreter lock", RuntimeWarning)
import velmora

# The refusal line goes to a stream written in Python that lets other
# threads run on each write: the thread asks for the interpreter back inside
# the module's call. (A daemon thread caught inside a write to the real
# sys.stdout holds that stream's lock, and CPython may then abort as it
# flushes at exit, in pure Python too: "could not acquire lock for
# <_io.BufferedWriter name='<stdout>'>".)
class Stream:
    def write(self, text):
        time.sleep(0)

    def flush(self):
        time.sleep(0)


# Freed by the module's last drop of a reference to it, it lets other
# threads run: the thread is asked to end inside that drop.
class LetsGo:
    def __del__(self):
        time.sleep(0)


def refused_texts():
    while True:
        try:
            velmora.FidlFile.new_from_string("not a text")
        except ValueError:
            pass


sys.stdout = Stream()
"""

# Each road's work, run on daemon threads until the program ends.
ROADS = {
    "calls back into Python": r"""
fidl = velmora.FidlFile.new_from_string('package a\nimport model "common/types.fidl"\n')


def read_paths():
    while True:
        fidl.import_models[0].file_path


works = [read_paths, refused_texts]
""",
    "flush returns an object with __del__": r"""
class FlushGivesBack(Stream):
    def flush(self):
        return LetsGo()


sys.stdout = FlushGivesBack()
works = [refused_texts]
""",
    "__fspath__ returns a str with __del__": r"""
class PathLetsGo(str):
    def __del__(self):
        time.sleep(0)


class Folder:
    def __fspath__(self):
        return PathLetsGo(tempfile.gettempdir() + "/velmora-no-such-folder")


def load_projects():
    while True:
        velmora.load_fidl_project(Folder())


works = [load_projects]
""",
    "a large project loads on several threads": r"""
import atexit, shutil

project = tempfile.mkdtemp()
atexit.register(shutil.rmtree, project, True)
for i in range(64):
    with open(f"{project}/f{i}.fidl", "w") as f:
        f.write(f"package p{i}\ninterface I{i} {{ method m {{}} }}\n" if i != 40 else "package a\ninterface {")


def load_projects():
    while True:
        try:
            velmora.load_fidl_project(project)
        except ValueError:
            pass


works = [load_projects] * 4
""",
    "write replaces sys.stdout": r"""
class Replaced(LetsGo, Stream):
    def write(self, text):
        sys.stdout = Replaced()


sys.stdout = Replaced()
works = [refused_texts]
""",
}

START = r"""
for work in works:
    threading.Thread(target=work, daemon=True).start()
time.sleep(0.02)
"""

RUNS = 30

# Set by the release check when the tests run under qemu-user, which now and
# then hangs at the exit of a threaded program, in pure Python too: this child
# with daemon threads that run only Python code hung in 1 of 300 runs there.
# So under emulation a child that hangs is run once more; a second hang fails.
EMULATED = bool(os.environ.get("VELMORA_EMULATED"))


def child_environment():
    # A thread ended in the middle of a call leaves what its frames held, in
    # C as in Python: under the sanitizers only memory errors count here.
    environment = dict(os.environ)
    if environment.get("VELMORA_SANITIZED"):
        environment["ASAN_OPTIONS"] = environment.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    return environment


def run_child(program, stdout, tries):
    for tried in range(1, tries + 1):
        try:
            return subprocess.run([sys.executable, "-c", program], stdout=stdout, stderr=subprocess.PIPE,
                                  env=child_environment(), timeout=60)
        except subprocess.TimeoutExpired:
            if tried == tries:
                raise


@pytest.mark.parametrize(
    "road, stdout",
    [("calls back into Python", subprocess.PIPE), ("calls back into Python", subprocess.DEVNULL)]
    + [(road, subprocess.PIPE) for road in ROADS if road != "calls back into Python"],
    ids=lambda value: {subprocess.PIPE: "pipe", subprocess.DEVNULL: "devnull"}.get(value, value),
)
def test_daemon_threads_inside_calls_end_quietly_at_exit(road, stdout):
    program = PREAMBLE + ROADS[road] + START
    failures = []
    for _ in range(RUNS):
        result = run_child(program, stdout, tries=2 if EMULATED else 1)
        if result.returncode != 0 or result.stderr:
            failures.append((result.returncode, result.stderr.decode(errors="replace")[-500:]))
    assert not failures, f"{len(failures)} of {RUNS} runs failed, the first: {failures[0]}"
