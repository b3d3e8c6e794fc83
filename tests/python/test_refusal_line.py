"""The refusal line goes through sys.stdout: what the stream's failures do to the call."""
import io
import signal
import sys

import pytest

import velmora

REFUSED = "package a\n!"
LINE = "Failed with : (true, 10)\n"


class Recording:
    """A stream that keeps what it is given and runs `on_write` after each write."""

    def __init__(self, on_write=None):
        self.text = ""
        self.on_write = on_write

    def write(self, text):
        self.text += text
        if self.on_write:
            self.on_write()
        return len(text)

    def flush(self):
        pass


class WithoutFlush:
    def __init__(self):
        self.text = ""

    def write(self, text):
        self.text += text


def interrupt():
    raise KeyboardInterrupt


def alarm_now():
    # Runs the SIGALRM handler right here, inside the write.
    signal.raise_signal(signal.SIGALRM)


class FailingFlush(Recording):
    def flush(self):
        raise BrokenPipeError(32, "Broken pipe")


@pytest.fixture
def alarm_raises_timeout():
    def on_alarm(signum, frame):
        raise TimeoutError("alarm")

    previous = signal.signal(signal.SIGALRM, on_alarm)
    yield
    signal.signal(signal.SIGALRM, previous)


@pytest.fixture(params=["string", "file", "project"])
def refused_call(request, tmp_path):
    """One call of each entry point that writes the refusal line once."""
    (tmp_path / "bad.fidl").write_text(REFUSED)
    return {
        "string": lambda: velmora.FidlFile.new_from_string(REFUSED),
        "file": lambda: velmora.FidlFile(str(tmp_path / "bad.fidl")),
        "project": lambda: velmora.load_fidl_project(str(tmp_path)),
    }[request.param]


def test_signal_handler_exception_during_the_write_reaches_the_caller(
    refused_call, alarm_raises_timeout, monkeypatch
):
    stream = Recording(on_write=alarm_now)
    monkeypatch.setattr(sys, "stdout", stream)
    with pytest.raises(TimeoutError, match="alarm"):
        refused_call()
    assert stream.text == LINE


@pytest.mark.parametrize(
    "make_stream, raised",
    [
        (lambda: Recording(on_write=interrupt), KeyboardInterrupt),
        (FailingFlush, BrokenPipeError),
    ],
    ids=["write raises", "flush raises"],
)
def test_stream_exception_replaces_the_parse_error(make_stream, raised, monkeypatch, capfd):
    stream = make_stream()
    monkeypatch.setattr(sys, "stdout", stream)
    with pytest.raises(raised):
        velmora.FidlFile.new_from_string(REFUSED)
    assert stream.text == LINE
    assert capfd.readouterr().out == ""


def test_stream_without_flush_gets_the_line_once(monkeypatch, capfd):
    stream = WithoutFlush()
    monkeypatch.setattr(sys, "stdout", stream)
    with pytest.raises(ValueError, match="Could not parse source string"):
        velmora.FidlFile.new_from_string(REFUSED)
    assert stream.text == LINE
    assert capfd.readouterr().out == ""


@pytest.mark.parametrize("remove", [lambda m: m.setattr(sys, "stdout", None), lambda m: m.delattr(sys, "stdout")],
                         ids=["None", "missing"])
def test_without_sys_stdout_the_line_goes_to_file_descriptor_1(remove, monkeypatch, capfd):
    remove(monkeypatch)
    with pytest.raises(ValueError, match="Could not parse source string"):
        velmora.FidlFile.new_from_string(REFUSED)
    monkeypatch.undo()
    assert capfd.readouterr().out == LINE


def test_closed_stdout_raises_its_own_error(monkeypatch, capfd):
    closed = io.StringIO()
    closed.close()
    monkeypatch.setattr(sys, "stdout", closed)
    with pytest.raises(ValueError, match="I/O operation on closed file"):
        velmora.FidlFile.new_from_string(REFUSED)
    assert capfd.readouterr().out == ""
