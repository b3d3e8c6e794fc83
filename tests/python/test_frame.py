"""The module frame: initialisation, __all__, _respond_42 and the callables' signatures."""
import importlib
import inspect
import re
import shutil
import subprocess
import sys

import pytest

import velmora

ALL = [
    "_respond_42",
    "load_fidl_project",
    "FidlFile",
    "FidlTypeCollection",
    "FidlInterface",
    "FidlVersion",
    "FidlAnnotation",
    "FidlAttribute",
    "FidlStructure",
    "FidlVariableDeclaration",
    "FidlTypeDef",
    "FidlMethod",
    "FidlEnumeration",
    "FidlEnumValue",
    "FidlImportModel",
    "FidlImportNamespace",
    "FidlPackage",
]


def test_respond_42():
    assert velmora._respond_42() == 42
    with pytest.raises(TypeError, match=r"_respond_42\(\) takes no arguments"):
        velmora._respond_42(1)
    with pytest.raises(TypeError):
        velmora._respond_42(x=1)


def test_all_lists_the_entries_in_order():
    assert velmora.__all__ == ALL
    for name in ALL:
        assert getattr(velmora, name) is not None


def test_reimport_gives_the_same_module():
    first = sys.modules.pop("velmora")
    try:
        again = importlib.import_module("velmora")
        assert again is first
        assert again.__all__ == ALL
    finally:
        sys.modules["velmora"] = first


# Either the module refuses, or, where the interpreter checks single-phase
# modules itself (free-threaded builds do even in a legacy sub-interpreter),
# the interpreter refuses before the module runs.
SUB_INTERPRETER_REFUSAL = re.compile(
    r"velmora does not support sub-interpreters"
    r"|module velmora does not support loading in subinterpreters"
)


def test_sub_interpreter_import_fails_every_time():
    interpreters = pytest.importorskip("_interpreters")
    interp = interpreters.create("legacy")
    try:
        for _ in range(2):
            failure = interpreters.exec(interp, "import velmora")
            assert failure is not None
            assert failure.type.__name__ == "ImportError"
            assert SUB_INTERPRETER_REFUSAL.search(failure.msg), failure.msg
    finally:
        interpreters.destroy(interp)
    assert velmora._respond_42() == 42


@pytest.mark.parametrize(
    "callable_, signature",
    [
        (velmora._respond_42, "()"),
        (velmora.load_fidl_project, "(dir)"),
        (velmora.FidlFile, "(file_path)"),
        (velmora.FidlFile.new_from_string, "(file_string)"),
    ],
)
def test_text_signatures(callable_, signature):
    assert callable_.__text_signature__ == signature
    assert str(inspect.signature(callable_)) == signature


def test_functions_belong_to_the_module():
    assert velmora._respond_42.__module__ == "velmora"
    assert velmora.load_fidl_project.__module__ == "velmora"
    assert velmora._respond_42.__self__ is velmora
    assert velmora._respond_42.__doc__ is None
    assert velmora.__doc__


def test_only_the_init_function_is_exported():
    nm = shutil.which("nm")
    if nm is None:
        pytest.skip("nm is not installed")
    listing = subprocess.run(
        [nm, "-D", "--defined-only", velmora.__file__], capture_output=True, text=True, check=True
    ).stdout
    assert [line.split()[-1] for line in listing.splitlines()] == ["PyInit_velmora"]
