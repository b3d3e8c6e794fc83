"""Typos of the kind made while typing: the note points at the line the person got wrong."""
import pytest

import velmora


def refusal(text, capsys):
    with pytest.raises(ValueError) as raised:
        velmora.FidlFile.new_from_string(text)
    capsys.readouterr()
    return raised.value


def first_line(note):
    return note.split("\n", 1)[0]


HEAD = "package a.b\ninterface Vehicle {\n"

# text, (lineno, colno), the note's first line, expected, the note's further
# place (or None)
TYPOS = {
    "a method's } dropped": (
        HEAD + "    method getSpeed {\n        out {\n            UInt16 speed\n        }\n"
        "    \n    method reset {\n    }\n}\n",
        (7, 5),
        "<string>:7:5: '{' of method getSpeed (line 3) is never closed",
        ('"}"',),
        "<string>:3:21: '{' of method getSpeed (line 3) opens here",
    ),
    "a struct's } dropped before the next struct": (
        HEAD + "    struct Position {\n        Double latitude\n    \n    struct Route {\n"
        "        Position start\n    }\n}\n",
        (5, 5),
        "<string>:5:5: '{' of struct Position (line 3) is never closed",
        ('"}"',),
        "<string>:3:21: '{' of struct Position (line 3) opens here",
    ),
    "an interface's } dropped after a blank line": (
        "package a.b\ninterface A {\n    attribute UInt8 level\n    \n\ninterface B {\n}\n",
        (5, 1),
        "<string>:5:1: '{' of interface A (line 2) is never closed",
        ('"}"',),
        "<string>:2:13: '{' of interface A (line 2) opens here",
    ),
    "the } of a one-line block dropped": (
        HEAD + "    version { major 1 minor 0\n\n    attribute UInt8 level\n}\n",
        (3, 30),
        "<string>:3:30: '{' of version (line 3) is never closed",
        ('"}"',),
        "<string>:3:13: '{' of version (line 3) opens here",
    ),
    "a } too many": (
        HEAD + "    struct Position {\n        Double latitude\n    } }\n    attribute UInt8 level\n}\n",
        (5, 7),
        "<string>:5:7: '}' too many: no '{' of this indentation is open",
        (),
        None,
    ),
    "a { dropped": (
        HEAD + "    method getSpeed\n        out {\n            UInt16 speed\n        }\n    }\n}\n",
        (3, 20),
        '<string>:3:20: expected "{"',
        ('"{"',),
        None,
    ),
    "a name dropped before a comment": (
        HEAD + "    struct Position {\n        Double // the latitude\n    }\n}\n",
        (4, 15),
        "<string>:4:15: expected a name",
        ("a name",),
        None,
    ),
    "a type doubled": (
        HEAD + "    struct Position {\n        Double Double latitude\n    }\n}\n",
        (4, 31),
        "<string>:4:31: expected a name",
        ("a name",),
        None,
    ),
    "a name doubled: the declarations pair across lines": (
        HEAD + "    struct Setpoint {\n        UInt8 zone zone\n        Celsius value\n    }\n}\n",
        (4, 24),
        "<string>:4:24: expected a name",
        ("a name",),
        None,
    ),
    "a name dropped before a dotted type": (
        HEAD + "    method getSpeed {\n        out {\n            Speed \n"
        "            CommonTypes.Timestamp measuredAt\n        }\n    }\n}\n",
        (5, 18),
        "<string>:5:18: expected a name",
        ("a name",),
        None,
    ),
    "a misspelt keyword": (
        HEAD + "    methd getSpeed {\n    }\n}\n",
        (3, 5),
        "<string>:3:5: 'methd' is not a keyword; did you mean 'method'?",
        ('"version"', '"method"', '"typedef"', '"struct"', '"attribute"', '"enumeration"', '"}"'),
        None,
    ),
    "a keyword with a letter left out": (
        "package a.b\ninterfce Vehicle {\n}\n",
        (2, 1),
        "<string>:2:1: 'interfce' is not a keyword; did you mean 'interface'?",
        ('"import"', '"interface"', '"typeCollection"', "end of text"),
        None,
    ),
    "a keyword run into the next word": (
        "packagee a.b\ninterface Vehicle {\n}\n",
        (1, 1),
        "<string>:1:1: 'packagee' is not a keyword; 'package' must be followed by a space",
        ('"package"',),
        None,
    ),
    "a closing quote dropped": (
        'package a.b\nimport model "common/types.fidl\nimport model "common/more.fidl"\n'
        "interface Vehicle {\n}\n",
        (2, 14),
        "<string>:2:14: this path has no closing '\"'",
        ("'\"'",),
        None,
    ),
}


@pytest.mark.parametrize("case", TYPOS.values(), ids=TYPOS.keys())
def test_the_note_points_at_the_typo(case, capsys):
    text, (lineno, colno), first, expected, further = case
    error = refusal(text, capsys)
    (note,) = error.__notes__
    assert first_line(note) == first
    # The attributes describe the first place the note shows.
    assert (error.lineno, error.colno, error.expected) == (lineno, colno, expected)
    lines = text.split("\n")
    before = sum(len(line) + 1 for line in lines[: lineno - 1])
    assert error.pos == before + colno - 1
    further_lines = [line for line in note.split("\n") if line.startswith("<string>:")][1:]
    assert further_lines == ([further] if further else [])


def test_the_never_closed_note_shows_both_lines(capsys):
    text = TYPOS["a method's } dropped"][0]
    (note,) = refusal(text, capsys).__notes__
    assert note == (
        "<string>:7:5: '{' of method getSpeed (line 3) is never closed\n"
        "        \n"
        "        ^\n"
        "<string>:3:21: '{' of method getSpeed (line 3) opens here\n"
        "        method getSpeed {\n"
        "                        ^"
    )


# Where the layout cannot tell, or agrees with the farthest failure, the
# note is the farthest failure's, as without the second look.
STANDS = {
    "content not indented": (
        HEAD + "method getSpeed {\nout {\nUInt16 speed\n}\n\nmethod reset {\n}\n}\n",
        '<string>:8:1: expected "}"',
    ),
    "an interface left open at the end": (
        HEAD + "    attribute UInt8 level\n",
        '<string>:4:1: expected "method", "typedef", "struct", "attribute", "enumeration" or "}"'
        " at end of text",
    ),
    "a comment never closed": (
        HEAD + "    /* the level\n    attribute UInt8 level\n}\n",
        '<string>:6:1: expected "*/" at end of text',
    ),
    "a name missing after an annotation": (
        HEAD + "    enumeration Gear {\n        <** @description: no gear **>\n        = 1\n    }\n}\n",
        "<string>:5:9: expected a name",
    ),
    "a path over two lines, and a typo after it": (
        'package a.b\nimport model "common/\ntypes.fidl"\ninterface Vehicle {\n    methd getSpeed {\n    }\n}\n',
        "<string>:5:5: 'methd' is not a keyword; did you mean 'method'?",
    ),
    "a declaration over two lines, and a typo in another block": (
        HEAD + "    struct Setpoint {\n        UInt8\n            zone\n    }\n    methd getSpeed {\n    }\n}\n",
        "<string>:7:5: 'methd' is not a keyword; did you mean 'method'?",
    ),
    "a wrong closing bracket": (
        HEAD + "    struct Position {\n        Double latitude\n    ]\n}\n",
        '<string>:5:5: expected a type name or "}"',
    ),
}


@pytest.mark.parametrize("text, first", STANDS.values(), ids=STANDS.keys())
def test_the_farthest_failure_stands_where_the_text_does_not_tell(text, first, capsys):
    (note,) = refusal(text, capsys).__notes__
    assert first_line(note) == first
    assert note.count("\n<string>:") == 0


def bulk(count, line):
    return "".join(line % i for i in range(count))


# Texts made to hurt a scanner: the note still comes, at a place inside the
# text, and describes it.
HOSTILE = {
    "braces past the failure": HEAD + bulk(4000, "    attribute UInt8 a%d\n") + "    " + "{" * 300_000,
    "one long line": HEAD + "    attribute UInt8 " + "x " * 1_000_000 + "\n}\n",
    "NUL bytes": HEAD + "    struct S {\n\0\0 UInt8 a\n  \0}\n",
    "a quote on a long line": 'package a.b\nimport model "' + "p" * 2_000_000,
    "lone carriage returns": HEAD.replace("\n", "\r") + "    struct S {\r        UInt8 a\r    \r}\r",
    "annotations and comments never closed": HEAD + "    <** @a: " + "/*" * 10_000,
}


@pytest.mark.parametrize("text", HOSTILE.values(), ids=HOSTILE.keys())
def test_hostile_texts_get_a_true_place(text, capsys):
    error = refusal(text, capsys)
    assert 0 <= error.pos <= len(text)
    assert error.lineno == text.count("\n", 0, error.pos) + 1
    assert error.__notes__[0].startswith(f"<string>:{error.lineno}:{error.colno}: ")
