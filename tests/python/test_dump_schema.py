"""The JSON Schema shipped with the command: it describes every class's
attributes exactly, and `velmora dump --format json` of every example and
generated text is valid against it."""
import importlib.resources
import json
import pathlib
import subprocess
import sys

import jsonschema
import pytest

import velmora
from command import VELMORA, command_environment
from repository import ROOT
from velmora_cli import dump

sys.path.insert(0, str(ROOT / "scripts"))
try:
    import generate_fidl
finally:
    sys.path.remove(str(ROOT / "scripts"))

SCHEMA = json.loads(importlib.resources.files("velmora_cli").joinpath("dump.schema.json").read_text())
VALIDATOR = jsonschema.Draft202012Validator(SCHEMA)


def test_the_schema_is_valid_and_names_every_attribute_of_every_class():
    jsonschema.Draft202012Validator.check_schema(SCHEMA)
    classes = {name: getattr(velmora, name) for name in dir(velmora) if name.startswith("Fidl")}
    assert set(SCHEMA["$defs"]) == set(classes)
    for name, definition in SCHEMA["$defs"].items():
        attributes = [a for a, v in vars(classes[name]).items() if type(v).__name__ == "getset_descriptor"]
        assert list(definition["properties"]) == attributes, name
        assert definition["required"] == attributes and definition["additionalProperties"] is False, name


def dumped(*paths):
    result = subprocess.run([str(VELMORA), "dump", "--format", "json", *map(str, paths)],
                            capture_output=True, text=True, env=command_environment())
    assert (result.returncode, result.stderr) == (0, "")
    return json.loads(result.stdout)


def test_dump_of_every_example_and_a_generated_project_is_valid(tmp_path):
    examples = sorted([*(ROOT / "examples").rglob("*.fidl"), *(ROOT / "tests" / "texts").glob("*.fidl")])
    generate_fidl.write_project(tmp_path / "proj", 40, average=4096, seed=3, every_form=True)
    files = dumped(*examples, tmp_path / "proj")
    assert len(files) == len(examples) + 40
    VALIDATOR.validate(files)
    # The same model as the objects give, read back.
    assert files[0] == dump.model(velmora.FidlFile(str(examples[0])))


@pytest.mark.parametrize("seed, crlf, commas, every_form", [
    (1, False, False, False),
    (2, True, True, False),
    (3, False, False, True),
    (4, True, True, True),
])
def test_dump_of_generated_texts_is_valid(seed, crlf, commas, every_form):
    text = generate_fidl.generate_text(64 * 1024, seed, crlf, commas, every_form)
    model = json.loads(json.dumps([dump.model(velmora.FidlFile.new_from_string(text))]))
    VALIDATOR.validate(model)
    assert model[0]["file_path"] is None


def test_the_schema_refuses_what_the_dump_never_holds():
    [model] = dumped(ROOT / "examples" / "project" / "vehicle" / "status.fidl")
    for broken in (
        {k: v for k, v in model.items() if k != "interfaces"},
        {**model, "extra": 1},
        {**model, "package": {"path": "org.example"}},
        {**model, "interfaces": [{**model["interfaces"][0], "version": {"major": "1", "minor": 0}}]},
    ):
        with pytest.raises(jsonschema.ValidationError):
            VALIDATOR.validate([broken])
