"""load_fidl_project(dir): the walk, the order, links, and all-or-nothing loading."""
import contextlib
import os
import pathlib
import resource
import signal
import sys
import threading
import time

import pytest

import velmora

MISSING = 'Could not read file: Os { code: 2, kind: NotFound, message: "No such file or directory" }'


def paths_of(files):
    return sorted(f.file_path for f in files)


@pytest.fixture
def project(write_file):
    write_file("proj/a.fidl", "package a\n")
    write_file("proj/sub/b.fidl", "package b\n")
    write_file("proj/notes.txt", "not an interface file")
    for ignored in ["a.FIDL", ".fidl", "a.fidl.bak", "a.fidl~", "fidl"]:
        write_file("proj/ignored/" + ignored, "broken")
    write_file("proj/x.fidl/inner.fidl", "package inner\n")
    return write_file("proj/a.fidl", "package a\n").parent


@pytest.mark.parametrize("suffix", ["", "/"])
def test_paths_begin_with_dir_as_given(project, monkeypatch, suffix):
    monkeypatch.chdir(project.parent)
    files = velmora.load_fidl_project("proj" + suffix)
    assert paths_of(files) == ["proj/a.fidl", "proj/sub/b.fidl", "proj/x.fidl/inner.fidl"]
    assert {f.file_path: f.package.path for f in files}["proj/sub/b.fidl"] == ["b"]


def test_order_is_depth_first_in_listing_order(project):
    expected = []

    def walk(directory):
        for name in os.listdir(directory):
            path = directory + "/" + name
            if os.path.isdir(path):
                walk(path)
            elif name.endswith(".fidl") and not name.startswith(".fidl") or name == "..fidl":
                expected.append(path)

    walk(str(project))
    assert [f.file_path for f in velmora.load_fidl_project(str(project))] == expected


def test_argument_forms(project):
    assert len(velmora.load_fidl_project(project)) == 3
    assert len(velmora.load_fidl_project(dir=str(project))) == 3
    with pytest.raises(TypeError) as raised:
        velmora.load_fidl_project(os.fsencode(str(project)))
    assert str(raised.value) == "argument 'dir': 'bytes' object cannot be converted to str"
    with pytest.raises(TypeError) as raised:
        velmora.load_fidl_project(3)
    assert str(raised.value) == "argument 'dir': expected str, bytes or os.PathLike object, not int"
    with pytest.raises(TypeError):
        velmora.load_fidl_project()
    with pytest.raises(TypeError):
        velmora.load_fidl_project(str(project), str(project))


def test_exceptions_of_python_code_run_by_the_argument_check_pass_through():
    # Only the check's own TypeError gets the parameter's name; what Python
    # code run by the check raises (a signal handler's exception among them)
    # reaches the caller as it is.
    class Interrupted(TypeError):
        pass

    class Unprintable:
        def __str__(self):
            raise KeyboardInterrupt

    class Path:
        def __init__(self, error):
            self.error = error

        def __fspath__(self):
            raise self.error

    with pytest.raises(Interrupted):
        velmora.load_fidl_project(Path(Interrupted("x")))
    with pytest.raises(KeyboardInterrupt) as raised:
        velmora.load_fidl_project(Path(TypeError(Unprintable())))
    assert type(raised.value.__context__) is TypeError


@pytest.mark.parametrize("which", ["missing", "empty", "file", "fidl file"])
def test_not_a_directory_gives_an_empty_list(write_file, tmp_path, which):
    path = {
        "missing": str(tmp_path / "nothing"),
        "empty": "",
        "file": str(write_file("plain.txt", "x")),
        "fidl file": str(write_file("x.fidl", "package x\n")),
    }[which]
    assert velmora.load_fidl_project(path) == []


def test_empty_directory(tmp_path):
    assert velmora.load_fidl_project(str(tmp_path)) == []


def test_links_are_followed(write_file, tmp_path):
    target = write_file("elsewhere/t.fidl", "package t\n")
    write_file("proj/a.fidl", "package a\n")
    (tmp_path / "proj/linked_dir").symlink_to(target.parent)
    (tmp_path / "proj/y.fidl").symlink_to(target)
    files = velmora.load_fidl_project(str(tmp_path / "proj"))
    assert paths_of(files) == sorted(
        str(tmp_path / "proj" / p) for p in ["a.fidl", "linked_dir/t.fidl", "y.fidl"]
    )


def test_dangling_link_fails_the_whole_call(write_file, tmp_path):
    write_file("proj/a.fidl", "package a\n")
    (tmp_path / "proj/z.fidl").symlink_to(tmp_path / "nowhere.fidl")
    with pytest.raises(ValueError) as raised:
        velmora.load_fidl_project(str(tmp_path / "proj"))
    assert str(raised.value) == MISSING


def test_second_file_failing_ends_the_load(write_file, tmp_path, capsys):
    write_file("proj/d1/ok.fidl", "package a\n")
    write_file("proj/d2/bad.fidl", "package a\ninterface {")
    write_file("proj/d3/bad.fidl", "package a\ninterface {")
    with pytest.raises(ValueError) as raised:
        velmora.load_fidl_project(str(tmp_path / "proj"))
    message = str(raised.value)
    assert message.startswith('Could not parse file: "' + str(tmp_path / "proj"))
    assert message.endswith('/bad.fidl"')
    assert capsys.readouterr().out == "Failed with : (true, 10)\n"


def test_link_cycles_end(write_file, tmp_path):
    write_file("proj/a.fidl", "package a\n")
    write_file("proj/sub/b.fidl", "package b\n")
    (tmp_path / "proj/sub/up").symlink_to("..")
    (tmp_path / "proj/sub/again").symlink_to("..")
    (tmp_path / "proj/self").symlink_to(".")
    files = velmora.load_fidl_project(str(tmp_path / "proj"))
    assert paths_of(files) == [str(tmp_path / "proj/a.fidl"), str(tmp_path / "proj/sub/b.fidl")]


def test_file_names_that_are_not_utf8_are_opened_by_their_bytes(tmp_path):
    directory = os.fsencode(str(tmp_path))
    with open(directory + b"/caf\xe9.fidl", "wb") as f:
        f.write(b"package real\n")
    with open(os.fsencode(str(tmp_path) + "/caf\ufffd.fidl"), "wb") as f:
        f.write(b"package decoy\n")
    files = velmora.load_fidl_project(str(tmp_path))
    replaced = str(tmp_path) + "/caf\ufffd.fidl"
    assert sorted((f.file_path, f.package.path) for f in files) == [
        (replaced, ["decoy"]),
        (replaced, ["real"]),
    ]


def lowest_free_descriptor():
    probe = os.open("/", os.O_RDONLY)
    os.close(probe)
    return probe


@contextlib.contextmanager
def spare_descriptors(count):
    """Sets the open-file limit so that only `count` more can be open at once."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (lowest_free_descriptor() + count, hard))
    try:
        yield
    finally:
        resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))


def test_walk_errors_are_value_errors_with_the_system_text(write_file, tmp_path):
    write_file("d/x.fidl", "package x\n")
    with spare_descriptors(0), pytest.raises(ValueError) as raised:
        velmora.load_fidl_project(str(tmp_path / "d"))
    assert str(raised.value) == "Too many open files (os error 24)"


def test_a_deep_tree_loads_with_one_spare_descriptor(write_file, tmp_path):
    write_file("proj/top.fidl", "package top\n")
    path = str(tmp_path / "proj")
    for level in range(1000):
        path += "/d"
        os.mkdir(path)
        if level == 499:
            write_file(path + "/middle.fidl", "package middle\n")
    write_file(path + "/bottom.fidl", "package bottom\n")
    with spare_descriptors(1):
        files = velmora.load_fidl_project(str(tmp_path / "proj"))
    assert sorted(f.package.path[0] for f in files) == ["bottom", "middle", "top"]


PATH_MAX = os.pathconf("/", "PC_PATH_MAX")


class LongPaths:
    """Directories and files made step by step through directory descriptors,
    so that their paths may be longer than the system takes; removed the same
    way, from the bottom."""

    def __init__(self, root):
        self.path = str(root)
        os.makedirs(self.path, exist_ok=True)
        self._descriptors = [os.open(self.path, os.O_RDONLY | os.O_DIRECTORY)]
        self._made = []

    def descend_to(self, length):
        """Directories below the current one until its path has `length` bytes."""
        while len(self.path) < length:
            room = length - len(self.path) - 1
            name = "d" * (room if room <= 255 else 127)
            os.mkdir(name, dir_fd=self._descriptors[-1])
            self._made.append((self._descriptors[-1], name, True))
            self._descriptors.append(os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=self._descriptors[-1]))
            self.path += "/" + name

    def file(self, name, content):
        descriptor = os.open(name, os.O_WRONLY | os.O_CREAT, dir_fd=self._descriptors[-1])
        os.write(descriptor, content.encode())
        os.close(descriptor)
        self._made.append((self._descriptors[-1], name, False))
        return self.path + "/" + name

    def remove(self):
        for parent, name, is_directory in reversed(self._made):
            if is_directory:
                os.rmdir(name, dir_fd=parent)
            else:
                os.unlink(name, dir_fd=parent)
        for descriptor in self._descriptors:
            os.close(descriptor)


@pytest.fixture
def long_paths(tmp_path):
    tree = LongPaths(tmp_path / "proj")
    yield tree
    tree.remove()


# Case: the length of the deepest directory's path, then whether a file named
# a.fidl in it loads or the load fails naming the file or the directory.
@pytest.mark.parametrize("directory_length, named", [
    (PATH_MAX - 8, None),       # proj/…/a.fidl is PATH_MAX - 1 bytes long
    (PATH_MAX - 7, "file"),     # proj/…/a.fidl is PATH_MAX bytes long
    (PATH_MAX, "directory"),
])
def test_paths_too_long_for_the_system_fail_the_load_naming_them(write_file, tmp_path, long_paths,
                                                                 directory_length, named):
    top = str(write_file("proj/top.fidl", "package top\n"))
    long_paths.descend_to(directory_length)
    deep = long_paths.file("a.fidl", "package deep\n")
    if named is None:
        files = velmora.load_fidl_project(str(tmp_path / "proj"))
        assert sorted((f.file_path, f.package.path) for f in files) == sorted(
            [(top, ["top"]), (deep, ["deep"])])
        return
    with pytest.raises(ValueError) as raised:
        velmora.load_fidl_project(str(tmp_path / "proj"))
    path = deep if named == "file" else long_paths.path
    assert str(raised.value) == f'File name too long (os error 36): "{path}"'


@pytest.mark.skipif(os.geteuid() == 0, reason="permission bits do not stop root from reading")
def test_unreadable_directory(write_file, tmp_path):
    write_file("proj/locked/a.fidl", "package a\n")
    locked = tmp_path / "proj/locked"
    locked.chmod(0)
    try:
        with pytest.raises(ValueError) as raised:
            velmora.load_fidl_project(str(tmp_path / "proj"))
    finally:
        locked.chmod(0o755)
    assert str(raised.value) == "Permission denied (os error 13)"


# Projects of many files: their plain files are loaded on several threads at
# once. What the caller gets must be what loading the files one by one in
# walk order gives, down to which failure ends the load and what it prints.

def walk_order(directory):
    """The fidl files below directory in the order the load takes them."""
    found = []
    for name in os.listdir(directory):
        path = os.path.join(directory, name)
        if os.path.isdir(path):
            found.extend(walk_order(path))
        elif velmora_named(name):
            found.append(path)
    return found


def velmora_named(name):
    return name.endswith(".fidl") and len(name) > len(".fidl")


def outcome(load, capsys):
    """What a call gives: its value's dump, or its exception with everything on it, and what it printed."""
    try:
        value = load()
    except ValueError as error:
        got = ("raised", error.args, getattr(error, "__notes__", None),
               [getattr(error, name, None) for name in ("filename", "lineno", "colno", "expected", "related")])
    else:
        got = ("returned", [str(f) for f in value] if isinstance(value, list) else [str(value)])
    return got, capsys.readouterr().out


def one_by_one(directory):
    """Loads the files of a walk in turn, as the whole load must appear to."""
    files = []
    for path in walk_order(directory):
        files.append(velmora.FidlFile(path))
    return files


def many_files(write_file, count=60):
    for i in range(count):
        write_file(f"proj/d{i % 4}/f{i}.fidl", f"package p{i}\ninterface I{i} {{ method m{i} {{}} }}\n")


def test_a_large_project_loads_as_its_files_do_one_by_one(write_file, tmp_path, capsys):
    many_files(write_file)
    proj = tmp_path / "proj"
    (proj / "d1/link.fidl").symlink_to(proj / "d0/f0.fidl")
    # Larger than what is read ahead; a name that is not UTF-8.
    write_file("proj/d2/big.fidl", "package big\n// " + "x" * (1 << 20) + "\n")
    with open(os.fsencode(str(proj / "d3")) + b"/caf\xe9.fidl", "wb") as f:
        f.write(b"package cafe\n")
    files = velmora.load_fidl_project(str(proj))
    order = walk_order(str(proj))
    # Named with U+FFFD for the byte that is not UTF-8, as FidlFile cannot be.
    assert [f.file_path for f in files] == [
        os.fsencode(p).decode("utf-8", errors="replace") for p in order]
    cafe = order.index(os.fsdecode(os.fsencode(str(proj / "d3")) + b"/caf\xe9.fidl"))
    assert files[cafe].package.path == ["cafe"]
    del files[cafe], order[cafe]
    assert outcome(lambda: files, capsys) == outcome(lambda: [velmora.FidlFile(p) for p in order], capsys)


# Each kind of failure, put in the middle of the walk, with other failures after it.
FAILURES = {
    "refused": "package a\ninterface {",
    "model error": "package a\ninterface I {}\ninterface I {}\n",
    "not UTF-8": b"package \xff\n",
}


@pytest.mark.parametrize("first", [*FAILURES, "dangling link"])
def test_the_first_failure_in_walk_order_ends_a_large_load(write_file, tmp_path, capsys, first):
    many_files(write_file)
    proj = tmp_path / "proj"
    order = walk_order(str(proj))
    for later, text in zip([40, 45, 50], FAILURES.values()):
        write_file(order[later], text)
    if first == "dangling link":
        os.unlink(order[30])
        os.symlink(tmp_path / "nowhere.fidl", order[30])
    else:
        write_file(order[30], FAILURES[first])
    whole = outcome(lambda: velmora.load_fidl_project(str(proj)), capsys)
    alone = outcome(lambda: one_by_one(str(proj)), capsys)
    assert whole == alone
    assert whole[0][0] == "raised"
    # The refusal line is printed for the file that ends the load, and only for it.
    assert whole[1] == ("Failed with : (true, 10)\n" if first == "refused" else "")


@pytest.mark.parametrize("refused_before", [False, True])
def test_a_fifo_in_a_large_project_is_read_in_its_turn(write_file, tmp_path, refused_before):
    many_files(write_file, 40)
    proj = tmp_path / "proj"
    fifo = proj / "d1/pipe.fidl"
    os.mkfifo(fifo)
    order = walk_order(str(proj))
    before = order.index(str(fifo)) - 1
    if refused_before:
        write_file(order[before], "package a\ninterface {")
    # The writer gets in only once the FIFO is opened to be read.
    opened = threading.Event()

    def writer():
        with contextlib.suppress(BrokenPipeError), open(fifo, "w") as f:
            opened.set()
            f.write("package fifo\n")

    thread = threading.Thread(target=writer)
    thread.start()
    try:
        if refused_before:
            with pytest.raises(ValueError) as raised:
                velmora.load_fidl_project(str(proj))
            assert raised.value.filename == order[before]
            assert not opened.wait(0.05)
        else:
            files = velmora.load_fidl_project(str(proj))
            assert [f.file_path for f in files] == order
            assert files[order.index(str(fifo))].package.path == ["fifo"]
    finally:
        if not opened.is_set():
            os.close(os.open(fifo, os.O_RDONLY | os.O_NONBLOCK))
        thread.join()


def helper_threads_seen(load):
    """The most threads another thread counted while `load` ran, beyond
    those there before (the counting thread among them)."""
    baseline = len(os.listdir("/proc/self/task"))
    seen = [baseline]
    done = threading.Event()

    def count():
        while not done.is_set():
            seen.append(len(os.listdir("/proc/self/task")))
            time.sleep(0)

    watcher = threading.Thread(target=count)
    watcher.start()
    try:
        load()
    finally:
        done.set()
        watcher.join()
    return max(seen) - baseline - 1


def test_a_signal_handler_that_raises_ends_a_large_load(write_file, tmp_path):
    # Large enough that the load outlasts the time between two asks for
    # the handlers (10 ms) with its helper threads still at work.
    many_files(write_file, 12000)
    proj = str(tmp_path / "proj")
    # Where the files are not shared among threads (one processor, too
    # little stack known to be left; so it went under qemu-user), only the
    # exception is checked.
    shared = helper_threads_seen(lambda: velmora.load_fidl_project(proj)) > 0

    class Interrupted(Exception):
        pass

    threads_then = []

    def interrupt(signum, frame):
        threads_then.append(len(os.listdir("/proc/self/task")))
        raise Interrupted

    threads_before = len(os.listdir("/proc/self/task"))
    previous = signal.signal(signal.SIGALRM, interrupt)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.0005)
        with pytest.raises(Interrupted):
            velmora.load_fidl_project(proj)
            time.sleep(1)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    assert len(os.listdir("/proc/self/task")) == threads_before
    if shared:
        # The handler ran inside the load, while its helper threads worked.
        assert threads_then[0] > threads_before


def test_other_threads_run_while_a_large_project_loads(write_file, tmp_path):
    many_files(write_file, 2000)
    counted = [0]
    done = threading.Event()

    def count():
        while not done.is_set():
            counted[0] += 1
            time.sleep(0)  # lets the interpreter go, so the test's thread gets it

    # No forced switch: this thread runs during a load only if the load
    # lets the interpreter go.
    interval = sys.getswitchinterval()
    sys.setswitchinterval(100)
    watcher = threading.Thread(target=count)
    watcher.start()
    during = []
    try:
        for _ in range(3):
            before = counted[0]
            assert len(velmora.load_fidl_project(str(tmp_path / "proj"))) == 2000
            during.append(counted[0] - before)
    finally:
        done.set()
        watcher.join()
        sys.setswitchinterval(interval)
    if len(os.sched_getaffinity(0)) > 1:
        assert min(during) > 0, during
