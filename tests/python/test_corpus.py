"""Every real-world file of the corpus that VELMORA_CORPUS_DIR names gets an
answer: a model whose every attribute and str() can be read, or a ValueError
with a message."""
import types

import velmora

# Files inside the accepted subset according to the corpus classification.
# The parser accepts 243 files, of which the model builder refuses 69 (mostly
# duplicate names). The language is a fixed subset and the corpus does not
# change: a different count means the parser or the builder changed what
# they accept.
CLASSIFIED_INSIDE = 174
PARSER_ACCEPTED = 243
NOT_UTF8 = 'Could not read file: Error { kind: InvalidData, message: "stream did not contain valid UTF-8" }'


def walk(value):
    """Reads every attribute below a model object, and each object's str()."""
    if isinstance(value, list):
        for item in value:
            walk(item)
        return
    if type(value).__module__ != "velmora":
        return
    assert str(value)
    for name, descriptor in vars(type(value)).items():
        if isinstance(descriptor, types.GetSetDescriptorType):
            walk(getattr(value, name))


def test_every_corpus_file_loads_or_is_refused(corpus_dir, capsys):
    files = sorted(path for path in (corpus_dir / "real").rglob("*.fidl") if path.is_file())
    loaded = not_utf8 = parse_refused = model_refused = 0
    for path in files:
        try:
            walk(velmora.FidlFile(str(path)))
            loaded += 1
            assert capsys.readouterr().out == ""
        except ValueError as error:
            message = str(error)
            printed = capsys.readouterr().out
            if message == NOT_UTF8:
                not_utf8 += 1
                assert printed == "", path
            elif message.startswith("Could not parse file: "):
                parse_refused += 1
                # The parser's one line, and nothing else.
                assert printed.startswith("Failed with : (") and printed.count("\n") == 1, path
            else:
                model_refused += 1
                assert printed == "", path
                assert message and not message.startswith("Could not read file: "), message
    with capsys.disabled():
        print(f"\ncorpus: {len(files)} files: {loaded} loaded, {model_refused} refused by the model "
              f"builder, {parse_refused} refused by the parser, {not_utf8} not UTF-8")
    assert loaded + model_refused + parse_refused + not_utf8 == len(files)
    assert loaded == CLASSIFIED_INSIDE
    assert loaded + model_refused == PARSER_ACCEPTED
