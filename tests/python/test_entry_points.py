"""FidlFile(file_path) and FidlFile.new_from_string(file_string): arguments, roads and their errors."""
import collections
import os
import pathlib

import pytest

import velmora

MISSING = 'Could not read file: Os { code: 2, kind: NotFound, message: "No such file or directory" }'
NOT_UTF8 = 'Could not read file: Error { kind: InvalidData, message: "stream did not contain valid UTF-8" }'
NUL = 'Could not read file: Error { kind: InvalidInput, message: "file name contained an unexpected NUL byte" }'


def test_file_road(write_file):
    path = write_file("a/x.fidl", "package a.b\r\n// done\r\n")
    fidl = velmora.FidlFile(str(path))
    assert fidl.file_path == str(path)
    assert fidl.package.path == ["a", "b"]
    assert velmora.FidlFile(file_path=str(path)).package.path == ["a", "b"]


def test_file_path_is_kept_as_given(write_file, monkeypatch):
    path = write_file("rel/x.fidl", "package a\n")
    monkeypatch.chdir(path.parent.parent)
    assert velmora.FidlFile("rel/x.fidl").file_path == "rel/x.fidl"
    assert velmora.FidlFile("./rel//x.fidl").file_path == "./rel//x.fidl"


def test_string_road():
    fidl = velmora.FidlFile.new_from_string("package a\n")
    assert fidl.file_path is None
    assert type(fidl) is velmora.FidlFile
    assert velmora.FidlFile.new_from_string(file_string="package a").package.path == ["a"]
    instance_call = fidl.new_from_string("package b")
    assert instance_call.package.path == ["b"]


@pytest.mark.parametrize(
    "make_path, message",
    [
        (lambda tmp: str(tmp / "missing.fidl"), MISSING),
        (lambda tmp: str(tmp) + "/a\0b.fidl", NUL),
    ],
)
def test_file_read_errors(tmp_path, make_path, message):
    with pytest.raises(ValueError) as raised:
        velmora.FidlFile(make_path(tmp_path))
    assert str(raised.value) == message
    assert raised.value.args == (message,)


def test_directory_is_not_a_file(tmp_path):
    with pytest.raises(ValueError) as raised:
        velmora.FidlFile(str(tmp_path))
    assert str(raised.value) == (
        'Could not read file: Os { code: 21, kind: IsADirectory, message: "Is a directory" }'
    )


def test_invalid_utf8_file(write_file):
    path = write_file("bad.fidl", b"package a\n// \xff\xfe\n")
    with pytest.raises(ValueError) as raised:
        velmora.FidlFile(str(path))
    assert str(raised.value) == NOT_UTF8


def test_unparsable_file_prints_one_line_in_order(write_file, monkeypatch, capsys):
    path = write_file("tests/bad.fidl", "package a.b\ninterface X {")
    monkeypatch.chdir(path.parent.parent)
    print("before")
    with pytest.raises(ValueError) as raised:
        velmora.FidlFile("tests/bad.fidl")
    assert str(raised.value) == 'Could not parse file: "tests/bad.fidl"'
    assert capsys.readouterr().out == "before\nFailed with : (true, 12)\n"


def test_unparsable_path_is_quoted_as_a_path(write_file, monkeypatch, capsys):
    path = write_file("it's \"odd\".fidl", "nothing here")
    monkeypatch.chdir(path.parent)
    with pytest.raises(ValueError) as raised:
        velmora.FidlFile("it's \"odd\".fidl")
    assert str(raised.value) == 'Could not parse file: "it\\\'s \\"odd\\".fidl"'
    assert capsys.readouterr().out == "Failed with : (false, 0)\n"


@pytest.mark.parametrize(
    "text, line, message",
    [
        ("", "Failed with : (false, 0)", 'Could not parse source string: ""'),
        ("\ufeffpackage a\n", "Failed with : (false, 0)", 'Could not parse source string: "\\u{feff}package a\\n"'),
        ("package a\n\tx", "Failed with : (true, 11)", 'Could not parse source string: "package a\\n\\tx"'),
    ],
)
def test_unparsable_string(capsys, text, line, message):
    with pytest.raises(ValueError) as raised:
        velmora.FidlFile.new_from_string(text)
    assert str(raised.value) == message
    assert capsys.readouterr().out == line + "\n"


def test_accepted_text_prints_nothing(capsys):
    velmora.FidlFile.new_from_string("package a\n")
    assert capsys.readouterr().out == ""


class Outer:
    class Inner:
        pass


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: velmora.FidlFile(), "FidlFile.__new__() missing 1 required argument: 'file_path'"),
        (lambda: velmora.FidlFile("a", "b"), "FidlFile.__new__() takes 1 positional argument but 2 were given"),
        (lambda: velmora.FidlFile(path="a"), "FidlFile.__new__() got an unexpected keyword argument 'path'"),
        (lambda: velmora.FidlFile("a", file_path="b"),
         "FidlFile.__new__() got multiple values for argument 'file_path'"),
        (lambda: velmora.FidlFile(pathlib.Path("a.fidl")),
         "argument 'file_path': 'PosixPath' object cannot be converted to str"),
        (lambda: velmora.FidlFile(b"a.fidl"), "argument 'file_path': 'bytes' object cannot be converted to str"),
        # A class by its __name__, a built-in type by its C name, module and all.
        (lambda: velmora.FidlFile(Outer.Inner()),
         "argument 'file_path': 'Inner' object cannot be converted to str"),
        (lambda: velmora.FidlFile(collections.OrderedDict()),
         "argument 'file_path': 'collections.OrderedDict' object cannot be converted to str"),
        (lambda: velmora.FidlFile.new_from_string(),
         "FidlFile.new_from_string() missing 1 required argument: 'file_string'"),
        (lambda: velmora.FidlFile.new_from_string(text="x"),
         "FidlFile.new_from_string() got an unexpected keyword argument 'text'"),
        (lambda: velmora.FidlFile.new_from_string(None),
         "argument 'file_string': 'NoneType' object cannot be converted to str"),
    ],
)
def test_argument_errors(call, message):
    with pytest.raises(TypeError) as raised:
        call()
    assert str(raised.value) == message


def test_str_subclass_is_read_like_its_text():
    class Text(str):
        pass

    text = "package a.b\n<** @note: \u00e9t\u00e9 **>\ninterface I { attribute UInt8[] x }\n"
    assert str(velmora.FidlFile.new_from_string(Text(text))) == str(velmora.FidlFile.new_from_string(text))
    with pytest.raises(ValueError) as raised:
        velmora.FidlFile.new_from_string(Text("package a\n!"))
    assert str(raised.value) == 'Could not parse source string: "package a\\n!"'


def test_str_subclass_holding_its_own_model_is_collected():
    # The instance's __dict__ holds the model: were the model to hold the
    # instance, the cycle would pass through native references the collector
    # cannot see, and both would stay for good.
    import gc
    import weakref

    class Text(str):
        pass

    text = Text("package a\n")
    text.model = velmora.FidlFile.new_from_string(text)
    gone = weakref.ref(text)
    del text
    gc.collect()
    assert gone() is None


def test_lone_surrogates_raise_the_encoder_error():
    with pytest.raises(UnicodeEncodeError):
        velmora.FidlFile.new_from_string("package a // \udc80")
    with pytest.raises(UnicodeEncodeError):
        velmora.FidlFile("x\udc80.fidl")


@pytest.mark.parametrize(
    "text, message",
    [
        ("package a\ninterface A { }\ninterface A { }\n", "The Interface: 'A' already exists!\nFirst Interface\nInterface {"),
        ("package a\ninterface I { struct S { UInt8 x UInt8 x } }\n", "The Field: 'x' already exists!"),
        ("package a\ninterface I { enumeration E { A = 1.5 } }\n", "Could not convert '1.5' to an Integer."),
        ("package a\ninterface I { enumeration E { A = -1 } }\n", "Could not convert '-1' to an Integer."),
        ("package a\ninterface I { version { major 4294967297 minor 0 } }\n",
         "Could not convert '4294967297' to an Integer."),
        ("package a\ntypeCollection { }\n", "The Type collection requires a name\npackage a\ntypeCollection { }\n"),
        ("package a\ninterface I { method m { } method m { } }\n",
         "The Method: 'm' already exists.\nFirst Struct\nMethod {"),
    ],
)
def test_model_errors_reach_python_as_value_error(text, message):
    with pytest.raises(ValueError) as raised:
        velmora.FidlFile.new_from_string(text)
    if message.endswith("{"):
        assert str(raised.value).startswith(message)
    else:
        assert str(raised.value) == message


def test_duplicate_message_shows_both_records_in_full():
    text = "package a\ninterface I {\n  attribute UInt8 s\n  attribute UInt16 s\n}\n"
    with pytest.raises(ValueError) as raised:
        velmora.FidlFile.new_from_string(text)
    assert str(raised.value) == (
        "The attribute: 's' already exists.\n"
        "First Attribute\n"
        "Attribute {\n"
        "    start_position: 26,\n"
        "    end_position: 43,\n"
        "    annotations: [],\n"
        '    name: "s",\n'
        '    type_n: "UInt8",\n'
        "}\n"
        "Second Attribute\n"
        "Attribute {\n"
        "    start_position: 46,\n"
        "    end_position: 64,\n"
        "    annotations: [],\n"
        '    name: "s",\n'
        '    type_n: "UInt16",\n'
        "}"
    )


def test_models_and_messages_outlive_the_text_they_were_read_from(tmp_path):
    # Model texts point into the text that was parsed; no road may leave
    # them pointing at memory the caller or the road has let go.
    duplicate = "package a\ninterface I {\n  attribute UInt8 s\n  attribute UInt16 s\n}\n"
    with pytest.raises(ValueError) as in_memory:
        velmora.FidlFile.new_from_string(duplicate)
    (tmp_path / "dup.fidl").write_text(duplicate)
    for load in (lambda: velmora.FidlFile(str(tmp_path / "dup.fidl")), lambda: velmora.load_fidl_project(str(tmp_path))):
        with pytest.raises(ValueError) as raised:
            load()
        assert str(raised.value) == str(in_memory.value)

    # A text made for the call and dropped after it, then memory reused.
    parts = [f"interface I{i} {{ <** @note: n{i} **> attribute UInt8[] a{i} }}\n" for i in range(200)]
    fidl = velmora.FidlFile.new_from_string("package org.example\n" + "".join(parts))
    (tmp_path / "dup.fidl").write_text("package org.example\n" + "".join(parts))
    from_file = velmora.FidlFile(str(tmp_path / "dup.fidl"))
    filler = ["x" * len(part) for part in parts * 20]
    expected = [(f"I{i}", f"a{i}", "UInt8[]", f" n{i} ") for i in range(200)]
    for model in (fidl, from_file):
        assert model.package.path == ["org", "example"]
        assert [(i.name, i.attributes[0].name, i.attributes[0].type_name, i.attributes[0].annotations[0].contents)
                for i in model.interfaces] == expected
    fields_after_path = [str(model)[str(model).index("    package:"):] for model in (fidl, from_file)]
    assert fields_after_path[0] == fields_after_path[1]
    del filler


def test_empty_annotation_contents_are_kept():
    fidl = velmora.FidlFile.new_from_string("package a\n<** @description:**>\ninterface I { }\n")
    (annotation,) = fidl.interfaces[0].annotations
    assert (annotation.name, annotation.contents) == ("description", "")
    assert '    contents: "",\n' in str(annotation)


def test_failure_line_keeps_its_place_in_piped_output():
    import subprocess
    import sys

    program = (
        "import velmora\n"
        "print('before')\n"
        "try:\n"
        "    velmora.FidlFile.new_from_string('package a\\n!')\n"
        "except ValueError:\n"
        "    print('after')\n"
    )
    result = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True, check=True)
    assert result.stdout == "before\nFailed with : (true, 10)\nafter\n"


def test_fifo_without_writer_waits_until_a_handler_raises(tmp_path):
    import subprocess
    import sys

    # The call waits for a writer, as open() does; the handler's exception
    # ends the wait, and nothing is refused or printed.
    fifo = tmp_path / "pipe.fidl"
    os.mkfifo(fifo)
    program = (
        "import signal, sys, velmora\n"
        "def on_alarm(signum, frame):\n"
        "    raise TimeoutError\n"
        "signal.signal(signal.SIGALRM, on_alarm)\n"
        "signal.setitimer(signal.ITIMER_REAL, 0.2)\n"
        "try:\n"
        "    velmora.FidlFile(sys.argv[1])\n"
        "except TimeoutError:\n"
        "    print('waited')\n"
    )
    result = subprocess.run(
        [sys.executable, "-c", program, str(fifo)], capture_output=True, text=True, timeout=60, check=True
    )
    assert result.stdout == "waited\n"
