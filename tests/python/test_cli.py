"""The velmora command, end to end: the installed console script run on trees
of good and bad files, in every format, with its exit statuses, colours and
summary, its JSON read back against the exceptions the module raises."""
import contextlib
import io
import json
import os
import pathlib
import pty
import re
import subprocess
import sys
import threading

import pytest

import velmora
from command import VELMORA, command_environment
from repository import ROOT
from test_project import PATH_MAX, LongPaths

ESC = "\x1b"
# Our own colours: bold, bold red, bold green and the reset.
OUR_CODES = re.compile(r"\x1b\[(?:1|1;31|1;32|0)m")

GOOD = "package a.b\ninterface Good {\n  method m {}\n}\n"
SYNTAX_ERROR = "package a.b\ninterface X {\n  attribute UInt8 ]\n}\n"
DUPLICATE = "package a.b\ninterface X {\n  method m {}\n  method m {}\n}\n"
MODEL_ERROR = "package a.b\ninterface X {\n  version { major 4294967296 minor 1 }\n}\n"
NOT_UTF8 = b"package a.b\n\xff\n"


def run(*args, env=None, cwd=None):
    environment = command_environment(env)
    return subprocess.run([str(VELMORA), *map(str, args)], capture_output=True, text=True,
                          env=environment, cwd=cwd)


def run_in_terminal(*args, env=None):
    """Output and exit status of the command with a pseudo-terminal as stdout."""
    environment = command_environment(env)
    leader, follower = pty.openpty()
    try:
        process = subprocess.Popen([str(VELMORA), *map(str, args)], stdout=follower,
                                   stderr=subprocess.DEVNULL, env=environment)
        os.close(follower)
        follower = None
        chunks = []
        while True:
            try:
                chunk = os.read(leader, 65536)
            except OSError:  # EIO once the child has closed its side
                break
            if not chunk:
                break
            chunks.append(chunk)
        status = process.wait(timeout=60)
    finally:
        os.close(leader)
        if follower is not None:
            os.close(follower)
    return b"".join(chunks).decode().replace("\r\n", "\n"), status


def raised_by(path):
    """The exception FidlFile(path) raises, the refusal line kept off stdout."""
    with contextlib.redirect_stdout(io.StringIO()), pytest.raises(ValueError) as raised:
        velmora.FidlFile(str(path))
    return raised.value


@pytest.fixture
def tree(write_file, tmp_path):
    """Two good files and one of each kind of failure, below tmp_path/tree."""
    write_file("tree/good.fidl", GOOD)
    write_file("tree/sub/also_good.fidl", GOOD.replace("Good", "AlsoGood"))
    write_file("tree/sub/syntax.fidl", SYNTAX_ERROR)
    write_file("tree/sub/duplicate.fidl", DUPLICATE)
    write_file("tree/model.fidl", MODEL_ERROR)
    write_file("tree/latin1.fidl", NOT_UTF8)
    write_file("tree/notes.txt", "not an interface file")
    return tmp_path / "tree"


@pytest.fixture
def long_paths(tmp_path):
    tree = LongPaths(tmp_path / "proj")
    yield tree
    tree.remove()


def blocks(path):
    """Each failing file of the tree and the block the text format shows for it."""
    return {
        "sub/syntax.fidl": [
            f'{path}/sub/syntax.fidl:3:19: error: expected "[" or a name',
            "      attribute UInt8 ]",
            "                      ^",
        ],
        "sub/duplicate.fidl": [
            f"{path}/sub/duplicate.fidl:4:10: error: The Method: 'm' already exists.",
            "      method m {}",
            "             ^",
            f"{path}/sub/duplicate.fidl:3:10: note: first defined here",
            "      method m {}",
            "             ^",
        ],
        "model.fidl": [
            f"{path}/model.fidl:3:19: error: Could not convert '4294967296' to an Integer.",
            "      version { major 4294967296 minor 1 }",
            "                      ^",
        ],
        "latin1.fidl": [
            f"{path}/latin1.fidl: error: Could not read file: Error {{ kind: InvalidData, "
            'message: "stream did not contain valid UTF-8" }',
        ],
    }


def split_blocks(lines):
    """The output's blocks, each starting at a line with ": error: "."""
    found = []
    for line in lines:
        if ": error: " in line:
            found.append([])
        found[-1].append(line)
    return found


def test_check_reports_every_failing_file_in_compiler_form(tree):
    result = run("check", tree)
    assert result.returncode == 1
    assert result.stderr == ""
    assert "Failed with" not in result.stdout
    *lines, summary = result.stdout.splitlines()
    assert summary == "6 files checked, 4 with errors"
    # One block per failing file, in the walk's order, which is the system's.
    assert sorted(split_blocks(lines)) == sorted(blocks(tree).values())


def test_paths_are_shown_as_given_and_files_named_directly_are_checked(tree):
    result = run("check", "sub/", "model.fidl", "notes.txt", cwd=tree)
    assert result.returncode == 1
    lines = result.stdout.splitlines()
    assert lines[-1] == "5 files checked, 4 with errors"
    heads = sorted(line.split(": error: ")[0] for line in lines if ": error: " in line)
    assert heads == ["model.fidl:3:19", "notes.txt:1:1", "sub/duplicate.fidl:4:10", "sub/syntax.fidl:3:19"]


def test_check_json_agrees_with_the_exceptions(tree):
    result = run("check", "--format", "json", tree)
    assert result.returncode == 1
    assert result.stderr == "6 files checked, 4 with errors\n"
    problems = json.loads(result.stdout)
    assert sorted(p["path"] for p in problems) == sorted(str(tree / name) for name in blocks(tree))
    for problem in problems:
        error = raised_by(problem["path"])
        assert problem["message"] == error.args[0]
        if problem["path"].endswith("latin1.fidl"):
            assert (problem["line"], problem["column"], problem["expected"], problem["related"]) == (
                None, None, [], [])
            continue
        assert error.filename == problem["path"]
        assert (problem["line"], problem["column"]) == (error.lineno, error.colno)
        assert problem["expected"] == list(error.expected)
        assert problem["related"] == [
            {"path": filename, "line": lineno, "column": colno, "message": message}
            for filename, _, lineno, colno, message in error.related
        ]
    duplicate = next(p for p in problems if p["path"].endswith("duplicate.fidl"))
    assert duplicate["related"] == [
        {"path": str(tree / "sub/duplicate.fidl"), "line": 3, "column": 10, "message": "first defined here"}]


def test_check_github_writes_workflow_commands(write_file, tmp_path):
    # A name with the characters the format escapes in a property.
    write_file("odd%,:name.fidl", DUPLICATE)
    write_file("latin1.fidl", NOT_UTF8)
    result = run("check", "--format", "github", "odd%,:name.fidl", "latin1.fidl", cwd=tmp_path)
    assert result.returncode == 1
    assert result.stdout.splitlines() == [
        "::error file=odd%25%2C%3Aname.fidl,line=4,col=10::The Method: 'm' already exists."
        "%0Aodd%25,:name.fidl:3:10: first defined here",
        "::error file=latin1.fidl::Could not read file: Error { kind: InvalidData, "
        'message: "stream did not contain valid UTF-8" }',
        "2 files checked, 2 with errors",
    ]


@pytest.mark.parametrize("args, status, stdout, stderr", [
    (["check", "good.fidl"], 0, "1 file checked, 0 with errors\n", ""),
    (["check", "--format", "json", "good.fidl"], 0, "[]\n", "1 file checked, 0 with errors\n"),
    (["check", "--format", "github", "good.fidl"], 0, "1 file checked, 0 with errors\n", ""),
    (["check", "empty"], 0, "0 files checked, 0 with errors\n", ""),
    (["check", "empty", "good.fidl"], 0, "1 file checked, 0 with errors\n", ""),
    (["check", "empty", "missing"], 2, "", "no such file or directory: missing"),
    (["check", "good.fidl", "bad.fidl"], 1, None, ""),
    (["check", "--no-such-option", "good.fidl"], 2, "", "unrecognized arguments: --no-such-option"),
    (["check", "good.fidl", "missing.fidl"], 2, "", "no such file or directory: missing.fidl"),
    (["check", "good.fidl/x.fidl"], 2, "", "not a directory on the way to: good.fidl/x.fidl"),
    (["check"], 2, "", "the following arguments are required: PATH"),
    (["frobnicate"], 2, "", "invalid choice: 'frobnicate'"),
    (["dump", "--format", "github", "good.fidl"], 2, "", "invalid choice: 'github'"),
    (["outline", "missing"], 2, "", "no such file or directory: missing"),
])
def test_exit_statuses(write_file, tmp_path, args, status, stdout, stderr):
    write_file("good.fidl", GOOD)
    write_file("bad.fidl", SYNTAX_ERROR)
    (tmp_path / "empty").mkdir()
    result = run(*args, cwd=tmp_path)
    assert result.returncode == status
    if stdout is not None:
        assert result.stdout == stdout
    if status == 2:
        assert result.stderr.startswith("usage: velmora ")
        assert stderr in result.stderr
    else:
        assert result.stderr == stderr


COLOURED_BLOCK = [
    '\x1b[1msyntax.fidl:3:19:\x1b[0m \x1b[1;31merror:\x1b[0m expected "[" or a name',
    "      attribute UInt8 ]",
    "                      \x1b[1;32m^\x1b[0m",
    "1 file checked, 1 with errors",
]


# Where the output goes (a terminal or a pipe), the environment and options,
# and whether the output is coloured.
@pytest.mark.parametrize("terminal, env, options, coloured", [
    (True, {}, [], True),
    (True, {"NO_COLOR": "1"}, [], False),
    (True, {"NO_COLOR": "1"}, ["--color", "always"], True),
    (True, {"TERM": "dumb"}, [], False),
    (True, {}, ["--color", "never"], False),
    (False, {}, [], False),
    (False, {"FORCE_COLOR": "1"}, [], True),
    (False, {"FORCE_COLOR": "1", "NO_COLOR": "1"}, [], False),
    (False, {}, ["--color", "always"], True),
    (False, {"FORCE_COLOR": "1"}, ["--color", "never"], False),
])
def test_colour_follows_the_terminal_and_the_usual_variables(write_file, tmp_path, monkeypatch,
                                                               terminal, env, options, coloured):
    write_file("syntax.fidl", SYNTAX_ERROR)
    monkeypatch.chdir(tmp_path)
    env = {"TERM": "xterm", **env}
    if terminal:
        output, status = run_in_terminal("check", *options, "syntax.fidl", env=env)
    else:
        result = run("check", *options, "syntax.fidl", env=env)
        output, status = result.stdout, result.returncode
    assert status == 1
    expected = COLOURED_BLOCK if coloured else [OUR_CODES.sub("", line) for line in COLOURED_BLOCK]
    assert output.splitlines() == expected


def test_no_control_character_reaches_the_terminal_raw(write_file, tmp_path):
    # ESC in a failing file's name and in its text; a line separator, a
    # right-to-left override and a line feed that would start a line of its
    # own too. Each format, colour on where it applies.
    name = "evil\x1b[2J\u2028\u202e\nfake.fidl"
    write_file(name, "package a.b\ninterface X {\n  attribute UInt8 \x1b[31m\u202e ]\n}\n")
    write_file("dup.fidl", DUPLICATE)
    shown_name = "evil\\u{1b}[2J\\u{2028}\\u{202e}\\nfake.fidl"
    for options in (["--color", "always"], ["--format", "json"], ["--format", "github"]):
        result = run("check", *options, tmp_path, cwd=tmp_path)
        assert result.returncode == 1
        visible = OUR_CODES.sub("", result.stdout)
        assert ESC not in visible and "\u2028" not in visible and "\u202e" not in visible, options
        assert not any(line.startswith("fake.fidl") for line in visible.splitlines()), options
        if options[1] == "json":
            assert str(tmp_path / name) in [p["path"] for p in json.loads(result.stdout)]
        else:
            assert shown_name in visible
    lines = run("check", tmp_path / name).stdout.splitlines()
    # The source line keeps its columns: each such character is one U+FFFD.
    assert lines[1:3] == ["      attribute UInt8 \ufffd[31m\ufffd ]", "                      ^"]


def test_the_walk_finds_what_load_fidl_project_finds_in_its_order(write_file, tmp_path):
    for name in ["b.fidl", "a/z.fidl", "a/b/c.fidl", "dir.fidl/inner.fidl", "c/d.fidl", ".fidl",
                 "x.fidl.txt", "y.FIDL"]:
        write_file(f"proj/{name}", GOOD)
    (tmp_path / "proj/a/b/loop").symlink_to(tmp_path / "proj/a")
    (tmp_path / "proj/linked").symlink_to(tmp_path / "proj/c")
    (tmp_path / "proj/dangling.fidl").symlink_to(tmp_path / "nowhere")
    project = str(tmp_path / "proj")
    with pytest.raises(ValueError):  # the dangling link fails it
        velmora.load_fidl_project(project)
    (tmp_path / "proj/dangling.fidl").unlink()
    expected = [f.file_path for f in velmora.load_fidl_project(project)]
    result = run("dump", "--format", "json", project)
    assert result.returncode == 0
    assert [f["file_path"] for f in json.loads(result.stdout)] == expected
    assert len(expected) == 6
    (tmp_path / "proj/dangling.fidl").symlink_to(tmp_path / "nowhere")
    result = run("check", "--format", "json", project)
    assert [p["path"] for p in json.loads(result.stdout)] == [project + "/dangling.fidl"]
    assert result.stderr == "7 files checked, 1 with errors\n"


def test_walk_problems_are_reported_and_the_walk_goes_on(write_file, tmp_path, long_paths):
    top = write_file("proj/top.fidl", SYNTAX_ERROR)
    long_paths.descend_to(PATH_MAX)
    long_paths.file("a.fidl", GOOD)
    # A name that is not UTF-8 cannot be passed to the module: said so.
    undecodable = os.fsencode(str(tmp_path / "proj")) + b"/caf\xe9.fidl"
    with open(undecodable, "w") as file:
        file.write(GOOD)
    result = run("check", tmp_path / "proj")
    assert result.returncode == 1
    lines = result.stdout.splitlines()
    assert f"{long_paths.path}: error: File name too long (os error 36)" in lines
    assert f"{tmp_path}/proj/caf\\xE9.fidl: error: the file name is not valid UTF-8, which velmora cannot open" in lines
    assert f"{top}:3:19: error: expected \"[\" or a name" in lines
    assert lines[-1] == "2 files checked, 2 with errors, 1 directory not read"


@pytest.mark.skipif(os.geteuid() == 0, reason="permission bits do not stop root from reading")
def test_an_unlistable_directory_is_reported(write_file, tmp_path):
    write_file("proj/good.fidl", GOOD)
    write_file("proj/locked/a.fidl", GOOD)
    locked = tmp_path / "proj/locked"
    locked.chmod(0)
    try:
        result = run("check", tmp_path / "proj")
    finally:
        locked.chmod(0o755)
    assert result.returncode == 1
    assert result.stdout.splitlines() == [
        f"{locked}: error: Permission denied (os error 13)",
        "1 file checked, 0 with errors, 1 directory not read",
    ]


OUTLINE = """\
{root}/common/types.fidl: package org.example.common
  @description: Basic types used by every service of the vehicle.
  typeCollection CommonTypes v1.2
    typedef Celsius is Int16
    typedef SerialNumber is UInt8[]
    struct Timestamp {{ UInt32 seconds, UInt16 milliseconds }}
    @description: Where a seat or a zone sits in the cabin.
    enumeration Position {{ FRONT_LEFT=0, FRONT_RIGHT=1, REAR_LEFT=16, REAR_RIGHT=17 }}
{root}/vehicle/climate/climate.fidl: package org.example.vehicle.climate
  import org.example.common.* from ../../common/types.fidl
  @description: Climate control of the cabin.
  @author: The velmora example team
  interface Climate v2.0
    @description: Temperature the driver asked for.
    attribute CommonTypes.Celsius targetTemperature
    attribute Boolean airConditioning
    method setZone(ZoneSetting setting) -> (Boolean accepted)
    method readZones() -> (ZoneSetting[] zones)
    struct ZoneSetting {{ CommonTypes.Position zone, CommonTypes.Celsius temperature, FanLevel fan }}
    enumeration FanLevel {{ OFF, LOW, MEDIUM, HIGH }}
{root}/vehicle/status.fidl: package org.example.vehicle
  import model common/types.fidl
  interface VehicleStatus v1.0
    attribute UInt32 odometer
    attribute UInt8 fuelLevel
    method getSpeed() -> (Speed speed, CommonTypes.Timestamp measuredAt)
    typedef Speed is UInt16
3 files
"""


def test_outline_of_the_example_project():
    root = ROOT / "examples" / "project"
    result = run("outline", root)
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout == OUTLINE.format(root=root)


def test_outline_and_dump_report_failing_files_on_stderr(tree):
    for args in (["outline"], ["dump"], ["dump", "--format", "json"]):
        result = run(*args, "--color", "never", tree)
        assert result.returncode == 1
        assert "Failed with" not in result.stdout + result.stderr
        assert sorted(split_blocks(result.stderr.splitlines())) == sorted(blocks(tree).values())
    result = run("dump", "--format", "json", tree)
    assert sorted(f["file_path"] for f in json.loads(result.stdout)) == [
        str(tree / "good.fidl"), str(tree / "sub/also_good.fidl")]


def example_files():
    return sorted([*(ROOT / "examples").rglob("*.fidl"), *(ROOT / "tests" / "texts").glob("*.fidl")])


def test_dump_text_is_the_record_dump_of_each_file():
    paths = example_files()
    result = run("dump", *paths)
    assert result.returncode == 0
    assert result.stdout == "".join(str(velmora.FidlFile(str(path))) + "\n" for path in paths)


def test_version_and_help():
    result = run("--version")
    assert (result.returncode, result.stdout) == (0, f"velmora {velmora_version()}\n")
    result = run("--help")
    assert result.returncode == 0
    for example in ("velmora check ", "velmora outline ", "velmora dump --format json "):
        assert example in result.stdout
    for command in ("check", "outline", "dump"):
        result = run(command, "--help")
        assert result.returncode == 0
        assert f"example:\n  velmora {command} " in result.stdout


def velmora_version():
    import importlib.metadata
    return importlib.metadata.version("velmora")


def test_the_refusal_line_never_reaches_the_output_and_stdout_is_restored(write_file, tmp_path, capsys,
                                                                            monkeypatch):
    from velmora_cli import main
    path = write_file("bad.fidl", SYNTAX_ERROR)
    stdout = sys.stdout
    assert main.main(["check", str(path)]) == 1
    assert sys.stdout is stdout
    out = capsys.readouterr().out
    assert "Failed with" not in out and out.endswith("1 file checked, 1 with errors\n")

    # However the command ends.
    def interrupted(_):
        raise KeyboardInterrupt
    monkeypatch.setattr(velmora, "FidlFile", interrupted)
    with pytest.raises(KeyboardInterrupt):
        main.main(["check", str(path)])
    assert sys.stdout is stdout


# With no option, the tree is loaded while the command line is still read.
@pytest.mark.parametrize("options", [["--format", "json"], []], ids=["json", "text"])
@pytest.mark.parametrize("failing", [[SYNTAX_ERROR, DUPLICATE, MODEL_ERROR, NOT_UTF8], []])
def test_check_of_a_large_tree_reads_each_file_once_and_reports_each_failure(write_file, tmp_path, failing,
                                                                             options):
    # A check loads the tree as a project first; where that fails, it must
    # still report every failing file, as if each were loaded alone, and
    # read none twice: a FIFO before the first failure has one writer only.
    from test_project import walk_order
    from velmora_cli import files, report

    proj = tmp_path / "proj"
    proj.mkdir()
    fifo = proj / "pipe.fidl"
    os.mkfifo(fifo)
    for i in range(40):
        write_file(f"proj/d{i % 3}/f{i}.fidl", GOOD.replace("Good", f"Good{i}"))
    with open(os.fsencode(str(proj)) + b"/caf\xe9.fidl", "wb") as f:
        f.write(GOOD.encode())
    order = walk_order(str(proj))
    after = [p for p in order[order.index(str(fifo)) + 1:] if p.endswith(".fidl") and "/d" in p]
    assert len(after) >= 8
    for path, text in zip(after[2::2], failing):
        write_file(path, text)

    def writer():
        with open(fifo, "w") as f:
            f.write(GOOD)

    thread = threading.Thread(target=writer)
    thread.start()
    try:
        result = subprocess.run([str(VELMORA), "check", *options, str(proj)], capture_output=True,
                                text=True, env=command_environment(None), timeout=30)
    finally:
        if thread.is_alive():
            os.close(os.open(fifo, os.O_RDONLY | os.O_NONBLOCK))
        thread.join()
    # What loading each file alone gives (the FIFO loaded, as its writer is gone).
    expected = []
    for item in files.walk(str(proj)):
        if item != str(fifo):
            outcome = files.load(item) if isinstance(item, str) else item
            if isinstance(outcome, files.Problem):
                expected.append(outcome)
    # The failing files and the name that is not UTF-8.
    assert len(expected) == len(failing) + 1
    summary = f"{len(order)} files checked, {len(expected)} with errors"
    if options:
        assert json.loads(result.stdout) == json.loads(report.json_text(expected))
        assert result.stderr == summary + "\n"
    else:
        paint = report.Paint(False)
        assert result.stdout == "".join(
            line + "\n" for problem in expected for line in report.text_block(problem, paint)) + summary + "\n"
        assert result.stderr == ""


def test_a_usage_error_reads_no_file(tmp_path):
    # A check that ends in a usage error opens nothing: a FIFO's writer,
    # waiting for a reader, is never let in.
    (tmp_path / "d").mkdir()
    fifo = tmp_path / "d/pipe.fidl"
    os.mkfifo(fifo)
    for i in range(20):
        (tmp_path / f"d/f{i}.fidl").write_text(GOOD)
    opened = threading.Event()

    def writer():
        with contextlib.suppress(BrokenPipeError), open(fifo, "w") as f:
            opened.set()
            f.write(GOOD)

    thread = threading.Thread(target=writer)
    thread.start()
    try:
        result = run("check", "d", "missing", cwd=tmp_path)
        assert result.returncode == 2
        assert "no such file or directory: missing" in result.stderr
        assert not opened.wait(0.1)
    finally:
        if not opened.is_set():
            os.close(os.open(fifo, os.O_RDONLY | os.O_NONBLOCK))
        thread.join()
