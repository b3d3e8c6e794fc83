"""scripts/generate_fidl.py: exact sizes, the same bytes for the same
arguments, the shapes its flags ask for, and texts and trees that load."""
import os
import pathlib
import re
import subprocess
import sys

import pytest

import velmora
from repository import ROOT

SCRIPT = ROOT / "scripts" / "generate_fidl.py"
sys.path.insert(0, str(SCRIPT.parent))
try:
    import generate_fidl
finally:
    sys.path.remove(str(SCRIPT.parent))


def run_script(*args, **environment):
    return subprocess.run([sys.executable, str(SCRIPT), *args], capture_output=True,
                          env={**os.environ, **environment})


def members(fidl):
    for owner in fidl.interfaces + fidl.type_collections:
        kinds = [owner.typedefs, owner.structures, owner.enumerations]
        if owner in fidl.interfaces:
            kinds += [owner.attributes, owner.methods]
        yield owner, [item for kind in kinds for item in kind]


@pytest.mark.parametrize("size, seed, crlf, commas", [
    (9, 0, False, False),          # «package a», nothing else fits
    (10, 0, True, False),          # too short for a CR LF after it
    (11, 1, True, False),
    (40, 2, False, True),
    (333, 3, False, False),
    (1000, 4, True, True),
    (4096, 5, False, True),
    (65536, 6, True, False),
    (300_001, 7, False, False),
    (3 * 1024 * 1024, 8, True, True),
])
def test_text_has_the_size_and_shape_asked_and_loads(size, seed, crlf, commas):
    text = generate_fidl.generate_text(size, seed, crlf, commas)
    assert len(text.encode("ascii")) == size
    assert generate_fidl.generate_text(size, seed, crlf, commas) == text
    assert text.startswith("package ") or text.startswith("/*") or text.startswith("//")
    if crlf:
        assert text.count("\n") == text.count("\r\n")
    else:
        assert "\r" not in text
    # Commas stand between enumerators only.
    if commas and size >= 4096:
        assert re.search(r"^\s+[A-Z_0-9]+( = \w+)?,", text, re.MULTILINE)
    if not commas:
        assert "," not in text
    fidl = velmora.FidlFile.new_from_string(text)
    assert fidl.package is not None


def test_default_text_holds_every_construct():
    text = generate_fidl.generate_text(64 * 1024, 11)
    fidl = velmora.FidlFile.new_from_string(text)
    interfaces, collections = fidl.interfaces, fidl.type_collections
    assert interfaces and collections and fidl.import_models and fidl.namespaces
    assert any(i.version for i in interfaces) and any(c.version for c in collections)
    annotations = [a for owner in interfaces + collections for a in owner.annotations]
    assert any("\n" in a.contents for a in annotations)
    assert {a.name for a in annotations} > {"description"}
    assert [i for i in interfaces if i.attributes]
    methods = [m for i in interfaces for m in i.methods]
    assert any(m.input_parameters for m in methods) and any(m.output_parameters for m in methods)
    assert any(p.annotations for m in methods for p in m.input_parameters + m.output_parameters)
    fields = [f for owner in interfaces + collections for s in owner.structures for f in s.contents]
    typedefs = [t for owner in interfaces + collections for t in owner.typedefs]
    assert any(f.is_array for f in fields) and any(t.is_array for t in typedefs)
    assert any("." in f.type_name for f in fields + typedefs)
    values = [v.value for owner in interfaces + collections for e in owner.enumerations for v in e.values]
    assert None in values and any(v is not None for v in values)
    for written in (r"\w\[\]", r"\w \[\]", r"= 0x[0-9A-Fa-f]+\b", r"= 0b[01]+\b", r"= [1-9][0-9]*\b",
                    r"/\*", r"//", r"<\*\*\n"):
        assert re.search(written, text), written


@pytest.mark.parametrize("size, seed, crlf, commas", [(700, 1, False, False), (64 * 1024, 2, True, True),
                                                   (64 * 1024, 3, False, False)])
def test_every_form_text_writes_every_layout_and_loads(size, seed, crlf, commas):
    text = generate_fidl.generate_text(size, seed, crlf, commas, every_form=True)
    assert len(text.encode("ascii")) == size
    assert generate_fidl.generate_text(size, seed, crlf, commas, every_form=True) == text
    fidl = velmora.FidlFile.new_from_string(text)
    assert fidl.package is not None
    if size < 4096:
        return
    # Blanks of every byte, comments inside lines and brackets, signs, empty
    # annotation contents, names with underscores and keyword prefixes.
    for written in (r"\t", r"\r(?!\n)", r"\w/\*", r"\*/\w", r"\[\s*/\*|\*/\s*\]|\w\s*/\*[^\n]*\*/\s*\[",
                    r"= *\+\d", r"=/\*|\*/=", r"<\*\*@\w+\t:\*\*>", r"\s_\w", r"\s(in|out|is|struct|method)[A-Z]",
                    r"\w // c\r?\n", r"\bversion\S"):
        assert re.search(written, text), written


def test_names_are_safe_for_stricter_readers():
    fidl = velmora.FidlFile.new_from_string(generate_fidl.generate_text(1024 * 1024, 12))
    reserved = generate_fidl.RESERVED
    top = [owner.name for owner in fidl.interfaces + fidl.type_collections]
    assert len({name.lower() for name in top}) == len(top)
    for owner, items in members(fidl):
        names = [owner.name] + [item.name for item in items]
        assert len({name.lower() for name in names}) == len(names), owner.name
        nested = [f.name for s in owner.structures for f in s.contents]
        nested += [v.name for e in owner.enumerations for v in e.values]
        nested += [p.name for m in getattr(owner, "methods", []) for p in m.input_parameters + m.output_parameters]
        for name in names + nested:
            assert re.fullmatch(r"[A-Za-z][A-Za-z0-9_]*", name) and name.lower() not in reserved, name


def test_output_does_not_depend_on_the_hash_seed(tmp_path):
    texts = [run_script("--bytes", "64k", "--seed", "3", PYTHONHASHSEED=hashed).stdout for hashed in ("1", "2")]
    assert len(texts[0]) == 65536 and texts[0] == texts[1]
    trees = []
    for hashed in ("1", "2"):
        root = tmp_path / hashed
        assert run_script("--project", str(root), "--files", "12", "--bytes", "2k", PYTHONHASHSEED=hashed).returncode == 0
        trees.append({p.relative_to(root): p.read_bytes() for p in root.rglob("*.fidl")})
    assert trees[0] == trees[1]


def test_command_line_writes_the_same_bytes_to_a_file(tmp_path):
    out = tmp_path / "a.fidl"
    assert run_script("--bytes", "2k", "--seed", "4", "--crlf", "--commas", "-o", str(out)).returncode == 0
    assert out.read_bytes() == generate_fidl.generate_text(2048, 4, True, True).encode("ascii")


@pytest.mark.parametrize("arguments, complaint", [
    (["--bytes", "8"], b"smallest text"),
    (["--bytes", "12q"], b"--bytes"),
    ([], b"--bytes N is needed"),
    (["--project", "x"], b"--files"),
])
def test_command_line_refuses_what_it_cannot_write(arguments, complaint):
    result = run_script(*arguments)
    assert result.returncode == 2 and complaint in result.stderr and result.stdout == b""


@pytest.mark.parametrize("text, size", [("100", 100), ("64k", 65536), ("10M", 10 * 1024 * 1024)])
def test_sizes_take_k_and_m(text, size):
    assert generate_fidl.parse_size(text) == size


def test_tree_files_import_earlier_files_and_all_load(tmp_path):
    average = 3000
    paths = generate_fidl.write_project(str(tmp_path), 40, average, seed=9)
    assert len(paths) == len(set(paths)) == 40
    assert sorted(str(p.relative_to(tmp_path)) for p in tmp_path.rglob("*.fidl")) == sorted(paths)
    position = {path: index for index, path in enumerate(paths)}
    imports = 0
    for index, path in enumerate(paths):
        folder = pathlib.PurePosixPath(path).parent
        assert 1 <= len(folder.parts) <= 3
        text = (tmp_path / path).read_bytes()
        assert average // 2 <= len(text) <= average * 3 // 2
        fidl = velmora.FidlFile(str(tmp_path / path))
        assert fidl.package.path[-len(folder.parts):] == list(folder.parts)
        for imported in [m.file_path for m in fidl.import_models] + [n.from_ for n in fidl.namespaces]:
            target = os.path.normpath(folder / imported)
            assert position[target] < index, (path, imported)
            imports += 1
    assert imports
    assert len(velmora.load_fidl_project(str(tmp_path))) == 40
