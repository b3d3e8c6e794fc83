"""load_fidl_project(dir): the walk, the order, links, and all-or-nothing loading."""
import contextlib
import os
import pathlib
import resource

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
