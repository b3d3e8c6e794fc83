"""Hostile inputs of large size or depth: each is refused with ValueError or
accepted, without a crash and in time linear in its size (measured outside
the tests; nothing here asserts on time)."""
import os

import pytest

import velmora

# The sanitizer run (scripts/sanitize.sh) takes these at a tenth of the size.
SCALE = 10 if os.environ.get("VELMORA_SANITIZED") else 1
MB = 1_000_000 // SCALE

pytestmark = pytest.mark.heavy


def refused_source(text, capsys):
    with pytest.raises(ValueError) as raised:
        velmora.FidlFile.new_from_string(text)
    assert str(raised.value).startswith("Could not parse source string: ")
    assert capsys.readouterr().out.startswith("Failed with : (")
    # The note places the refusal and shows a cut piece of its line, however
    # long the text and its lines are.
    error = raised.value
    (note,) = error.__notes__
    assert note.startswith(f"<string>:{error.lineno}:{error.colno}: ")
    assert len(note) < 1000
    assert text.count("\n", 0, error.pos) + 1 == error.lineno
    assert error.pos - (text.rfind("\n", 0, error.pos) + 1) + 1 == error.colno


def test_exponent_chain_is_refused_at_the_depth_bound(capsys):
    # Each exponent holds an integer with its own exponent: nesting as deep
    # as the chain is long.
    chain = "1" + "e1" * (MB // 2)
    refused_source(f"package a\ninterface I {{\n enumeration E {{ A = {chain} }}\n}}\n", capsys)


@pytest.mark.parametrize("comment", ["/*{}*/", "//{}"], ids=["block", "line"])
def test_ten_megabyte_comment(comment):
    body = ("comment text " * (10 * MB // 13))[: 10 * MB]
    fidl = velmora.FidlFile.new_from_string(f"package a\n{comment.format(body)}\ninterface I {{ }}\n")
    assert [i.name for i in fidl.interfaces] == ["I"]


def test_ten_megabyte_annotation_content():
    content = ("x" * 99 + "\n") * (10 * MB // 100)
    fidl = velmora.FidlFile.new_from_string(f"package a\n<** @description:{content}**>\ninterface I {{ }}\n")
    [annotation] = fidl.interfaces[0].annotations
    assert annotation.contents == content
    assert str(fidl).count("\n") > 10


def test_unterminated_ten_megabyte_annotation_is_refused(capsys):
    refused_source("package a\n<** @description:" + "x" * (10 * MB) + "\ninterface I { }\n", capsys)


def test_hundred_thousand_enumerators():
    count = 100_000 // SCALE
    values = "\n".join(f"  V{n} = {n}" for n in range(count))
    fidl = velmora.FidlFile.new_from_string(f"package a\ntypeCollection T {{\n enumeration E {{\n{values}\n }}\n}}\n")
    values = fidl.type_collections[0].enumerations[0].values
    assert len(values) == count
    assert (values[-1].name, values[-1].value) == (f"V{count - 1}", count - 1)


def test_hundred_thousand_duplicate_enumerators_fail_on_the_second():
    count = 100_000 // SCALE
    values = "\n".join("  V" for _ in range(count))
    with pytest.raises(ValueError, match="Enum Value"):
        velmora.FidlFile.new_from_string(f"package a\ntypeCollection T {{\n enumeration E {{\n{values}\n }}\n}}\n")


def test_hundred_thousand_annotations_in_one_block():
    count = 100_000 // SCALE
    block = "".join(f" @note: n{n}\n" for n in range(count))
    fidl = velmora.FidlFile.new_from_string(f"package a\n<**\n{block}**>\ninterface I {{ }}\n")
    annotations = fidl.interfaces[0].annotations
    assert len(annotations) == count
    assert annotations[-1].contents == f" n{count - 1}\n"


def test_ten_megabyte_line_of_blanks():
    blanks = " \t" * (5 * MB)
    fidl = velmora.FidlFile.new_from_string(f"package a\n{blanks}\ninterface I {{{blanks}}}\n")
    assert [i.name for i in fidl.interfaces] == ["I"]


def test_ten_megabyte_line_of_blanks_where_none_may_stand(capsys):
    # No break may stand between "enumeration" and its name, only blanks.
    refused_source("package a\ninterface I {\n enumeration" + " " * (10 * MB) + "\nE { }\n}\n", capsys)


def make_deep_tree(root, levels):
    """Makes root/d/d/.../d, `levels` deep, with one file at the bottom, by
    directory descriptors so that no path is longer than one name."""
    fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for _ in range(levels):
            os.mkdir("d", dir_fd=fd)
            deeper = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = deeper
        file = os.open("deep.fidl", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
        os.write(file, b"package deep\n")
        os.close(file)
    finally:
        os.close(fd)
    return str(root) + "/d" * levels + "/deep.fidl"


@pytest.mark.skipif(SCALE != 1, reason="the read limit does not scale: this reads 4 GiB")
def test_file_cut_by_the_read_limit_inside_a_character_is_refused_for_its_length(tmp_path, capsys):
    # The read stops after 2^32 bytes, between the two bytes of the "é".
    path = tmp_path / "long.fidl"
    with open(path, "wb") as file:
        file.write(b"package a\n/*")
        file.seek((1 << 32) - 1)
        file.write("é*/\n".encode())
    with pytest.raises(ValueError) as raised:
        velmora.FidlFile(str(path))
    assert str(raised.value).startswith("Could not parse file: ")
    assert capsys.readouterr().out == "Failed with : (false, 0)\n"
    # The note says why, with the limit; there is no place to give.
    assert raised.value.__notes__ == [f"{path}: this file is longer than can be read (at most 4294967295 bytes)"]
    assert not hasattr(raised.value, "lineno")


def test_two_thousand_directory_levels(tmp_path):
    (tmp_path / "top.fidl").write_text("package top\n")
    deep_path = make_deep_tree(tmp_path, 2000)
    found = [f.file_path for f in velmora.load_fidl_project(str(tmp_path))]
    assert found[0] == str(tmp_path / "top.fidl") or found[-1] == str(tmp_path / "top.fidl")
    # Below the system's path limit the bottom file is found; past it, the
    # directories that cannot be examined are no directories to the walk.
    if len(deep_path) < os.pathconf("/", "PC_PATH_MAX"):
        assert deep_path in found
    assert len(found) <= 2


def test_link_cycles_end(tmp_path):
    (tmp_path / "a.fidl").write_text("package a\n")
    (tmp_path / "sub").mkdir()
    (tmp_path / "sub" / "b.fidl").write_text("package b\n")
    # Two ways back to the top at each level: without a guard the walk would
    # branch at every level.
    os.symlink("..", tmp_path / "sub" / "up")
    os.symlink(".", tmp_path / "self")
    os.symlink(".", tmp_path / "again")
    found = [f.file_path for f in velmora.load_fidl_project(str(tmp_path))]
    assert str(tmp_path / "a.fidl") in found
    assert str(tmp_path / "sub" / "b.fidl") in found
    assert all(path.endswith(("/a.fidl", "/b.fidl")) for path in found)
