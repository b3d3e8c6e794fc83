"""Where a refused text or a model error lies: the note and attributes beside the fixed message."""
import pathlib
import threading
import traceback
import unicodedata

import pytest

import velmora

ATTRIBUTES = ("pos", "lineno", "colno", "filename", "expected", "related")
MEMBERS = ('"method"', '"typedef"', '"struct"', '"attribute"', '"enumeration"', '"}"')
LONG_LINE = "  attribute UInt32 " + "a" * 150 + " ! " + "b" * 150


def quoted(text):
    """The quoted form the messages use, for the characters these texts hold."""
    escapes = {"\\": "\\\\", '"': '\\"', "\n": "\\n", "\r": "\\r", "\t": "\\t"}
    return '"' + "".join(escapes.get(c, c) for c in text) + '"'


def refuse(text, capsys):
    with pytest.raises(ValueError) as raised:
        velmora.FidlFile.new_from_string(text)
    return raised.value, capsys.readouterr().out


# text, printed line, (pos, lineno, colno), expected, note
REFUSALS = {
    "package line": (
        "pakage a.b\ninterface X {}\n",
        "Failed with : (false, 0)\n",
        (0, 1, 1),
        ('"package"',),
        "<string>:1:1: 'pakage' is not a keyword; did you mean 'package'?\n    pakage a.b\n    ^",
    ),
    "middle of an interface": (
        "package a.b\ninterface X {\n  method getSpeed { out { UInt32 speed } ]\n}\n",
        "Failed with : (true, 12)\n",
        (67, 3, 42),
        ('"}"',),
        '<string>:3:42: expected "}"\n'
        "      method getSpeed { out { UInt32 speed } ]\n"
        "                                             ^",
    ),
    "end of file": (
        "package a.b\ninterface X {\n  method m {}\n",
        "Failed with : (true, 12)\n",
        (40, 4, 1),
        MEMBERS,
        '<string>:4:1: expected "method", "typedef", "struct", "attribute", "enumeration" or "}"'
        " at end of text",
    ),
    "after multi-byte characters": (
        "package a.b\n// d\u00e9j\u00e0 vu\ninterface \u00c9t\u00e9 {}\n",
        "Failed with : (true, 25)\n",
        (33, 3, 11),
        ("a name",),
        "<string>:3:11: expected a name\n    interface \u00c9t\u00e9 {}\n              ^",
    ),
    "CR LF line ends": (
        "package a.b\r\ninterface X {\r\n  attribute UInt32 a b\r\n}\r\n",
        "Failed with : (true, 13)\n",
        (49, 3, 22),
        MEMBERS,
        '<string>:3:22: expected "method", "typedef", "struct", "attribute", "enumeration" or "}"\n'
        "      attribute UInt32 a b\n"
        "                         ^",
    ),
    "a carriage return ending the text": (
        "package a.b\r\ninterface X {\r\n}\r\ntypeCollection\r",
        "Failed with : (true, 31)\n",
        (46, 4, 16),
        ("a name", '"{"'),
        '<string>:4:16: expected a name or "{" at end of text\n'
        "    typeCollection\n"
        "    " + " " * 15 + "^",
    ),
    "a line longer than the cut": (
        "package a.b\ninterface X {\n" + LONG_LINE + "\n}\n",
        "Failed with : (true, 12)\n",
        (196, 3, 171),
        MEMBERS,
        '<string>:3:171: expected "method", "typedef", "struct", "attribute", "enumeration" or "}"\n'
        "    \u2026" + "a" * 39 + " ! " + "b" * 38 + "\u2026\n"
        "    " + " " * 41 + "^",
    ),
    "a tab before the column": (
        "package a.b\ninterface X {\n\tmethod m { in { UInt32 } }\n}\n",
        "Failed with : (true, 12)\n",
        (50, 3, 25),
        ('"["', "a name"),
        '<string>:3:25: expected "[" or a name\n    \tmethod m { in { UInt32 } }\n    \t' + " " * 23 + "^",
    ),
    "an unclosed comment": (
        "package a.b\ninterface X {\n  /* open\n}\n",
        "Failed with : (true, 12)\n",
        (38, 5, 1),
        ('"*/"',),
        '<string>:5:1: expected "*/" at end of text',
    ),
    "the empty text": ("", "Failed with : (false, 0)\n", (0, 1, 1), ('"package"',), '<string>:1:1: expected "package" at end of text'),
}


@pytest.mark.parametrize("case", REFUSALS.values(), ids=REFUSALS.keys())
def test_refused_text_gets_its_place_and_what_was_expected(case, capsys):
    text, line, (pos, lineno, colno), expected, note = case
    error, printed = refuse(text, capsys)
    assert printed == line
    assert error.args == ("Could not parse source string: " + quoted(text),)
    assert error.__notes__ == [note]
    assert (error.pos, error.lineno, error.colno) == (pos, lineno, colno)
    assert error.expected == expected
    assert error.filename is None
    assert error.related == ()
    # pos is an index into the str, as json.JSONDecodeError's is.
    assert text[:pos].count("\n") + 1 == lineno
    assert pos - (text.rfind("\n", 0, pos) + 1) + 1 == colno


def test_a_str_subclass_is_placed_the_same(capsys):
    class Text(str):
        pass

    text = REFUSALS["middle of an interface"][0]
    error, _ = refuse(text, capsys)
    sub_error, _ = refuse(Text(text), capsys)
    assert sub_error.__notes__ == error.__notes__
    assert [getattr(sub_error, a) for a in ATTRIBUTES] == [getattr(error, a) for a in ATTRIBUTES]


def test_traceback_shows_the_note_under_the_message(capsys):
    error, _ = refuse("package a.b\ninterface X {\n  method m { ]\n}\n", capsys)
    shown = "".join(traceback.format_exception_only(error))
    assert shown == (
        'ValueError: Could not parse source string: "package a.b\\ninterface X {\\n  method m { ]\\n}\\n"\n'
        '<string>:3:14: expected "in", "out" or "}"\n'
        "      method m { ]\n"
        "                 ^\n"
    )


def test_control_characters_are_not_shown_raw(capsys):
    error, _ = refuse("package a.b\n\x1b[31m\n", capsys)
    assert "\x1b" not in error.__notes__[0]
    assert error.__notes__[0].splitlines()[1] == "    \ufffd[31m"


def test_file_refusal_names_the_file(write_file, capsys, monkeypatch):
    path = write_file("vehicle/status.fidl", "package a.b\ninterface X {\n  attribute UInt32 a b\n}\n")
    monkeypatch.chdir(path.parent.parent)
    with pytest.raises(ValueError) as raised:
        velmora.FidlFile("vehicle/status.fidl")
    error = raised.value
    assert capsys.readouterr().out == "Failed with : (true, 12)\n"
    assert error.args == ('Could not parse file: "vehicle/status.fidl"',)
    assert error.filename == "vehicle/status.fidl"
    assert error.__notes__[0].startswith("vehicle/status.fidl:3:22: expected ")


DEEP = "package a\ntypeCollection T {\n enumeration E { A = 1" + "e1" * 3000 + " }\n}\n"


def load_on_thread(text, stack_size):
    outcome = []

    def load():
        try:
            velmora.FidlFile.new_from_string(text)
        except ValueError as error:
            outcome.append(error)

    previous = threading.stack_size(stack_size)
    try:
        thread = threading.Thread(target=load)
        thread.start()
        thread.join()
    finally:
        threading.stack_size(previous)
    (error,) = outcome
    return error


@pytest.mark.parametrize("stack_size", [0, 128 * 1024], ids=["default stack", "128 KiB stack"])
def test_nesting_past_the_bound_is_named_as_such(stack_size, capsys):
    # An enumerator value whose exponents nest deeper than the engine goes:
    # the recording run stops where the first one did, on any stack.
    error = load_on_thread(DEEP, stack_size)
    assert capsys.readouterr().out == "Failed with : (true, 10)\n"
    assert error.args == ("Could not parse source string: " + quoted(DEEP),)
    (note,) = error.__notes__
    assert note.startswith("<string>:3:")
    assert note.splitlines()[0].endswith(": nested too deeply to be read")
    assert error.lineno == 3
    assert error.expected == ()


MODEL_ERRORS = {
    "duplicate method": (
        "package a.b\ninterface X {\n  method m {}\n  method m {}\n}\n",
        "The Method: 'm' already exists.",
        "<string>:4:10: 'm' defined again here\n"
        "      method m {}\n"
        "             ^\n"
        "<string>:3:10: first defined here\n"
        "      method m {}\n"
        "             ^",
    ),
    "duplicate field": (
        "package a.b\ntypeCollection T {\n  struct S {\n    UInt8 x\n    String x\n  }\n}\n",
        "The Field: 'x' already exists!",
        "<string>:5:12: 'x' defined again here\n"
        "        String x\n"
        "               ^\n"
        "<string>:4:11: first defined here\n"
        "        UInt8 x\n"
        "              ^",
    ),
    "number past 32 bits": (
        "package a.b\ninterface X {\n  version { major 4294967296 minor 1 }\n}\n",
        "Could not convert '4294967296' to an Integer.",
        "<string>:3:19: this number cannot be converted\n"
        "      version { major 4294967296 minor 1 }\n"
        "                      ^",
    ),
    "unnamed type collection": (
        "package a.b\ntypeCollection {\n}\n",
        "The Type collection requires a name\npackage a.b\ntypeCollection {\n}\n",
        "<string>:2:1: this type collection has no name\n    typeCollection {\n    ^",
    ),
}


# (pos, lineno, colno) of the place the note shows first, and those of the
# further ones, for each of MODEL_ERRORS.
MODEL_ERROR_PLACES = {
    "duplicate method": ((49, 4, 10), [(35, 3, 10)]),
    "duplicate field": ((67, 5, 12), [(54, 4, 11)]),
    "number past 32 bits": ((44, 3, 19), []),
    "unnamed type collection": ((12, 2, 1), []),
}


@pytest.mark.parametrize("name", MODEL_ERRORS)
def test_model_error_is_placed_in_the_text(name, capsys):
    text, message, note = MODEL_ERRORS[name]
    with pytest.raises(ValueError) as raised:
        velmora.FidlFile.new_from_string(text)
    error = raised.value
    assert capsys.readouterr().out == ""
    assert str(error).startswith(message)
    assert error.__notes__ == [note]
    here, further = MODEL_ERROR_PLACES[name]
    assert (error.pos, error.lineno, error.colno) == here
    assert (error.filename, error.expected) == (None, ())
    assert error.related == tuple((None, *place, "first defined here") for place in further)
    # The attributes agree with the note's places and with the text.
    for pos, lineno, colno in [here, *further]:
        assert f"<string>:{lineno}:{colno}: " in note
        assert text[:pos].count("\n") + 1 == lineno
        assert pos - (text.rfind("\n", 0, pos) + 1) + 1 == colno


def test_project_notes_name_the_file(write_file, tmp_path, capsys):
    write_file("proj/a.fidl", "package a\ninterface A {}\n")
    write_file("proj/sub/b.fidl", "package b\ninterface B {\n  attribute UInt8 x\n  attribute UInt8 x\n}\n")
    with pytest.raises(ValueError) as raised:
        velmora.load_fidl_project(tmp_path / "proj")
    error = raised.value
    assert capsys.readouterr().out == ""
    assert str(error).startswith("The attribute: 'x' already exists.")
    path = str(tmp_path / "proj" / "sub" / "b.fidl")
    assert error.__notes__ == [
        f"{path}:4:19: 'x' defined again here\n"
        "      attribute UInt8 x\n"
        "                      ^\n"
        f"{path}:3:19: first defined here\n"
        "      attribute UInt8 x\n"
        "                      ^"
    ]
    assert (error.filename, error.lineno, error.colno) == (path, 4, 19)
    assert error.related == ((path, 42, 3, 19, "first defined here"),)


def test_project_refusal_and_unreadable_file_name_the_file(write_file, tmp_path, capsys):
    write_file("proj/a.fidl", "package a\ninterface A {\n")
    with pytest.raises(ValueError) as raised:
        velmora.load_fidl_project(tmp_path / "proj")
    path = str(tmp_path / "proj" / "a.fidl")
    assert raised.value.args == ("Could not parse file: " + quoted(path),)
    assert capsys.readouterr().out == "Failed with : (true, 10)\n"
    assert raised.value.filename == path
    assert raised.value.__notes__[0].startswith(f"{path}:3:1: expected ")

    write_file("proj/a.fidl", b"package a\n\xff\n")
    with pytest.raises(ValueError) as raised:
        velmora.load_fidl_project(tmp_path / "proj")
    assert raised.value.args == (
        'Could not read file: Error { kind: InvalidData, message: "stream did not contain valid UTF-8" }',
    )
    assert raised.value.__notes__ == [f"{path}: this file could not be read"]
    assert not any(hasattr(raised.value, a) for a in ATTRIBUTES)


def test_accepted_text_and_other_errors_carry_nothing(capsys):
    velmora.FidlFile.new_from_string("package a\n")
    with pytest.raises(ValueError) as raised:
        velmora.FidlFile("/nonexistent/x.fidl")
    assert raised.value.__notes__ == ["/nonexistent/x.fidl: this file could not be read"]
    with pytest.raises(TypeError) as raised:
        velmora.FidlFile.new_from_string(b"package a\n")
    assert not hasattr(raised.value, "__notes__")


# File names that would act on a terminal or forge note lines, and how notes
# show them: escaped as the messages escape a path, without the quotes.
HOSTILE_NAMES = {
    "clear the screen": ("clear\x1b[2J.fidl", "clear\\u{1b}[2J.fidl"),
    "set the title": ("title\x1b]0;owned\x07.fidl", "title\\u{1b}]0;owned\\u{7}.fidl"),
    "forged note line": ("a\nfake.fidl:9:9: expected nothing\nb.fidl", "a\\nfake.fidl:9:9: expected nothing\\nb.fidl"),
    "8-bit CSI": ("csi\x9b2J.fidl", "csi\\u{9b}2J.fidl"),
    "right-to-left override": ("rlo\u202egpj.fidl", "rlo\\u{202e}gpj.fidl"),
    "line separator": ("ls\u2028x.fidl", "ls\\u{2028}x.fidl"),
    "ordinary letters stay": ("caf\u00e9 menu.fidl", "caf\u00e9 menu.fidl"),
}
# Characters a quoted line shows as U+FFFD: C1 controls (CSI, OSC, next line),
# a C0 one, bidirectional controls, separators and the byte order mark.
HOSTILE_LINE = "\x9b2J\x9d0;t\x07\x85\u202e\u2066\u200f\u2028\u2029\ufeff"
SHOWN_LINE = "\ufffd2J\ufffd0;t\ufffd\ufffd" + "\ufffd" * 6


def assert_safe_to_print(note, lines):
    """Nothing but the line feeds between note lines and tabs is a control,
    format or separator character, and no line of the note is forged."""
    assert len(note.split("\n")) == lines
    assert not any(unicodedata.category(c) in ("Cc", "Cf", "Zl", "Zp") for c in note if c not in "\n\t")


def load_road(road, name):
    if road == "FidlFile":
        velmora.FidlFile(name)
    else:
        velmora.load_fidl_project(".")


@pytest.mark.parametrize("road", ["FidlFile", "load_fidl_project"])
@pytest.mark.parametrize("name, shown", HOSTILE_NAMES.values(), ids=HOSTILE_NAMES.keys())
def test_notes_show_hostile_names_and_lines_escaped(road, name, shown, tmp_path, monkeypatch, capsys):
    monkeypatch.chdir(tmp_path)
    given = name if road == "FidlFile" else "./" + name
    shown = shown if road == "FidlFile" else "./" + shown
    refused = f"package a\ninterface I {{ /* {HOSTILE_LINE} */ ? }}\n"
    pathlib.Path(name).write_text(refused, encoding="utf-8")
    with pytest.raises(ValueError) as raised:
        load_road(road, name)
    error = raised.value
    assert error.args == (f'Could not parse file: "{shown}"',)
    (note,) = error.__notes__
    assert_safe_to_print(note, 3)
    head, line, caret = note.split("\n")
    assert head == f'{shown}:2:{error.colno}: expected "version", "method", "typedef", "struct", "attribute" or 2 others'
    assert line == f"    interface I {{ /* {SHOWN_LINE} */ ? }}"
    assert caret.index("^") == line.index("?") == 4 + error.colno - 1
    assert (error.filename, error.lineno) == (given, 2)

    pathlib.Path(name).write_text(
        f"package a\ninterface I {{\n  method m {{}}\n  /* {HOSTILE_LINE} */ method m {{}}\n}}\n", encoding="utf-8"
    )
    with pytest.raises(ValueError) as raised:
        load_road(road, name)
    (note,) = raised.value.__notes__
    assert_safe_to_print(note, 6)
    lines = note.split("\n")
    assert lines[0] == f"{shown}:4:{len(HOSTILE_LINE) + 17}: 'm' defined again here"
    assert lines[1] == f"      /* {SHOWN_LINE} */ method m {{}}"
    assert lines[2].index("^") == lines[1].rindex("m {")
    assert lines[3] == f"{shown}:3:10: first defined here"

    pathlib.Path(name).write_bytes(b"package a\n\xff\n")
    with pytest.raises(ValueError) as raised:
        load_road(road, name)
    assert raised.value.__notes__ == [f"{shown}: this file could not be read"]
