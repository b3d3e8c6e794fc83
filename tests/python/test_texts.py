"""The project's example texts (tests/texts): the valid ones load, the ones
under refused/ are refused with their message. They are also the fuzzer's
seeds."""

import pytest

import velmora
from repository import ROOT

TEXTS = ROOT / "tests" / "texts"
VALID = sorted(path for path in TEXTS.glob("*.fidl"))

REFUSED = {
    "duplicate_field.fidl": "The Field: 'x' already exists!",
    "duplicate_structure.fidl": "The Struct: 'Point' already exists.\nFirst Struct\nStructure {\n",
    "enumerator_too_large.fidl": "Could not convert '18446744073709551616' to an Integer.",
    "number_forms.fidl": "Could not convert '-3' to an Integer.",
    "unnamed_type_collection.fidl": "The Type collection requires a name\npackage org.example.refused\n",
    "version_after_member.fidl": "Could not parse file: ",
}


def test_every_refused_text_has_its_message():
    assert sorted(path.name for path in (TEXTS / "refused").glob("*.fidl")) == sorted(REFUSED)


@pytest.mark.parametrize("path", VALID, ids=lambda path: path.name)
def test_valid_text_loads_from_file_and_string_alike(path, capsys):
    from_file = velmora.FidlFile(str(path))
    text = path.read_bytes().decode("utf-8")
    from_string = velmora.FidlFile.new_from_string(text)
    assert capsys.readouterr().out == ""
    # The dumps differ only in the file_path line.
    dump = str(from_file)
    assert dump.replace(f'Some(\n        "{path}",\n    )', "None") == str(from_string)


@pytest.mark.parametrize("name", sorted(REFUSED))
def test_refused_text_gives_its_message(name, capsys):
    with pytest.raises(ValueError) as raised:
        velmora.FidlFile(str(TEXTS / "refused" / name))
    assert str(raised.value).startswith(REFUSED[name])
    printed = capsys.readouterr().out
    if REFUSED[name].startswith("Could not parse"):
        assert printed.startswith("Failed with : (") and printed.count("\n") == 1
    else:
        assert printed == ""


def test_crlf_example_keeps_its_line_ends():
    # A checkout that turned CR LF into LF would test nothing here.
    text = (TEXTS / "crlf.fidl").read_bytes()
    assert text.count(b"\r\n") == text.count(b"\n") > 0
    fidl = velmora.FidlFile(str(TEXTS / "crlf.fidl"))
    assert fidl.interfaces[0].attributes[0].annotations[0].contents == " two\r\n        lines "
