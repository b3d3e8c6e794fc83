"""Reads that wait or never end: a signal handler's exception stops them, a
writer in the same process gets to run while they wait (a FIFO's reader
waits for a writer to come, as open() does), and a device whose bytes are
not text is refused at its first invalid ones.

Each load runs in a child process with a timeout (a read that cannot be stopped
would hang or fill memory) and, outside the sanitizer run, a bound on its
address space.
"""
import os
import subprocess
import sys

import pytest

NOT_UTF8 = 'Could not read file: Error { kind: InvalidData, message: "stream did not contain valid UTF-8" }'

CHILD = r"""
import resource, signal, sys, velmora

road, path, alarm = sys.argv[1], sys.argv[2], sys.argv[3] == "alarm"
if not sys.argv[4]:
    resource.setrlimit(resource.RLIMIT_AS, (2 << 30, resource.RLIM_INFINITY))


class Alarm(Exception):
    pass


def on_alarm(signum, frame):
    raise Alarm


signal.signal(signal.SIGALRM, on_alarm)
load = velmora.FidlFile if road == "file" else velmora.load_fidl_project
try:
    if alarm:
        signal.setitimer(signal.ITIMER_REAL, 0.1)
    load(path)
    print("loaded")
except Alarm:
    print("interrupted by the handler")
except ValueError as error:
    print(error)
finally:
    signal.setitimer(signal.ITIMER_REAL, 0)
"""


# The FIFO's writer is a thread of the reading process itself: it can write
# only while the read waits without holding the interpreter.
FIFO_FROM_A_THREAD = r"""
import os, sys, threading, velmora

road, fifo = sys.argv[1], sys.argv[2]
writer = os.open(fifo, os.O_RDWR)  # the read sees data, then the end once it closes
text = b"package a\n" + b"".join(b"interface I%d { }\n" % n for n in range(20_000))


def write():
    view = memoryview(text)
    while view:
        view = view[os.write(writer, view):]
    os.close(writer)


thread = threading.Thread(target=write)
thread.start()
if road == "file":
    fidl = velmora.FidlFile(fifo)
else:
    [fidl] = velmora.load_fidl_project(os.path.dirname(fifo))
thread.join()
print(len(fidl.interfaces), fidl.interfaces[-1].name)
"""


# The writer opens the FIFO the ordinary way, once the read has begun; it is
# a daemon, so that a reader that does not wait for it ends the child.
FIFO_WRITER_OPENS_LATE = r"""
import os, sys, threading, time, velmora

road, fifo = sys.argv[1], sys.argv[2]


def write():
    time.sleep(0.2)
    with open(fifo, "w") as writer:
        writer.write("package a\ninterface Late { }\n")


threading.Thread(target=write, daemon=True).start()
if road == "file":
    fidl = velmora.FidlFile(fifo)
else:
    [fidl] = velmora.load_fidl_project(os.path.dirname(fifo))
print([interface.name for interface in fidl.interfaces])
"""


def run_child(road, path, alarm):
    sanitized = os.environ.get("VELMORA_SANITIZED", "")
    result = subprocess.run(
        [sys.executable, "-c", CHILD, road, str(path), "alarm" if alarm else "", sanitized],
        capture_output=True, text=True, timeout=60,
    )
    assert result.returncode == 0, result.stderr
    return result.stdout.splitlines()[-1]


@pytest.fixture(params=["idle writer", "no writer"])
def waiting_fifo(tmp_path, request):
    """A FIFO named x.fidl that gives nothing: its writer stays open and never
    writes, or no writer ever comes."""
    fifo = tmp_path / "x.fidl"
    os.mkfifo(fifo)
    if request.param == "no writer":
        yield fifo
        return
    writer = os.open(fifo, os.O_RDWR)
    yield fifo
    os.close(writer)


@pytest.mark.parametrize("road", ["file", "project"])
def test_signal_handler_stops_a_read_that_waits(waiting_fifo, road):
    path = waiting_fifo if road == "file" else waiting_fifo.parent
    assert run_child(road, path, alarm=True) == "interrupted by the handler"


@pytest.mark.parametrize("road", ["file", "project"])
def test_signal_handler_stops_a_device_that_never_ends(tmp_path, road):
    # /dev/zero is valid text: only the signal ends it before 4 GiB.
    (tmp_path / "z.fidl").symlink_to("/dev/zero")
    path = tmp_path / "z.fidl" if road == "file" else tmp_path
    assert run_child(road, path, alarm=True) == "interrupted by the handler"


@pytest.mark.parametrize("road", ["file", "project"])
def test_endless_device_of_random_bytes_is_refused_at_once(tmp_path, road):
    (tmp_path / "u.fidl").symlink_to("/dev/urandom")
    path = tmp_path / "u.fidl" if road == "file" else tmp_path
    assert run_child(road, path, alarm=False) == NOT_UTF8


@pytest.mark.parametrize("road", ["file", "project"])
def test_fifo_written_by_a_thread_of_the_same_process(tmp_path, road):
    fifo = tmp_path / "x.fidl"
    os.mkfifo(fifo)
    result = subprocess.run([sys.executable, "-c", FIFO_FROM_A_THREAD, road, str(fifo)],
                            capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "20000 I19999\n"


@pytest.mark.parametrize("road", ["file", "project"])
def test_fifo_whose_writer_opens_after_the_read_began(tmp_path, road):
    fifo = tmp_path / "x.fidl"
    os.mkfifo(fifo)
    result = subprocess.run([sys.executable, "-c", FIFO_WRITER_OPENS_LATE, road, str(fifo)],
                            capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stdout + result.stderr
    assert result.stdout == "['Late']\n"
