"""The shipped type stubs agree with the built module: the stub checker finds
no difference in signatures, and every attribute carries the module's own
docstring and the type that docstring names."""
import pathlib
import runpy
import subprocess
import sys
import types

import pytest

import velmora
from repository import ROOT


def load_stub_writer():
    # Run as a module of its own name, so that its command-line part stays idle.
    names = runpy.run_path(str(ROOT / "scripts" / "gen_stubs.py"), run_name="gen_stubs")
    return types.SimpleNamespace(**names)


def shipped_stubs():
    return pathlib.Path(velmora.__file__).parent / "velmora-stubs" / "__init__.pyi"


def test_stubtest_finds_no_difference():
    pytest.importorskip("mypy")
    result = subprocess.run(
        [sys.executable, "-m", "mypy.stubtest", "velmora", "--ignore-missing-stub"],
        capture_output=True,
        text=True,
    )
    assert result.returncode == 0, result.stdout + result.stderr


def test_shipped_stubs_are_written_from_the_module():
    assert shipped_stubs().read_text() == load_stub_writer().render(velmora)


@pytest.mark.parametrize("type_text, expected", [
    ("str", "str"),
    ("int or None", "int | None"),
    ("list of str", "list[str]"),
    ("list of FidlMethod", "list[FidlMethod]"),
    ("FidlVersion or None", "FidlVersion | None"),
    ("pathlib.Path", "pathlib.Path"),
])
def test_docstring_types_become_annotations(type_text, expected):
    assert load_stub_writer().annotation(type_text) == expected


def test_every_attribute_says_what_it_holds_and_its_type():
    writer = load_stub_writer()
    for name in velmora.__all__:
        value = getattr(velmora, name)
        if not isinstance(value, type):
            continue
        for attribute, doc in writer.attributes(value):
            assert writer.TYPE_AT_END.search(doc), f"{name}.{attribute}: {doc!r}"
            assert "\n" not in doc
