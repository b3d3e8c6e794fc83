"""The fifteen classes: attributes, their types and freshness, str() dumps, immutability."""
import pathlib

import pytest

import velmora

CLASSES = [name for name in velmora.__all__ if name.startswith("Fidl")]

ATTRIBUTES = {
    "FidlFile": ["file_path", "package", "namespaces", "import_models", "interfaces", "type_collections"],
    "FidlPackage": ["path"],
    "FidlImportModel": ["file_path"],
    "FidlImportNamespace": ["from_", "imports", "wildcard"],
    "FidlInterface": ["annotations", "name", "version", "attributes", "structures", "typedefs", "methods",
                      "enumerations"],
    "FidlTypeCollection": ["annotations", "name", "version", "typedefs", "structures", "enumerations"],
    "FidlVersion": ["major", "minor"],
    "FidlAttribute": ["annotations", "name", "type_name"],
    "FidlMethod": ["annotations", "name", "input_parameters", "output_parameters"],
    "FidlStructure": ["annotations", "name", "contents"],
    "FidlVariableDeclaration": ["annotations", "name", "type_name", "is_array"],
    "FidlTypeDef": ["annotations", "name", "type_name", "is_array"],
    "FidlEnumeration": ["annotations", "name", "values"],
    "FidlEnumValue": ["annotations", "name", "value"],
    "FidlAnnotation": ["name", "contents"],
}


@pytest.mark.parametrize("name", CLASSES)
def test_class_identity_and_attributes(name):
    cls = getattr(velmora, name)
    assert cls.__module__ == "velmora"
    assert cls.__name__ == name and cls.__qualname__ == name
    descriptors = [k for k, v in vars(cls).items() if type(v).__name__ == "getset_descriptor"]
    assert descriptors == ATTRIBUTES[name]
    if name == "FidlFile":
        assert cls.__doc__ == "" and cls.__text_signature__ == "(file_path)"
    else:
        assert cls.__doc__ is None


@pytest.mark.parametrize("name", CLASSES)
def test_classes_cannot_be_subclassed(name):
    with pytest.raises(TypeError):
        type("Sub", (getattr(velmora, name),), {})


@pytest.mark.parametrize("name", [n for n in CLASSES if n != "FidlFile"])
def test_no_constructor(name):
    cls = getattr(velmora, name)
    for args, kwargs in [((), {}), ((1, 2), {}), ((), {"x": 1})]:
        with pytest.raises(TypeError) as raised:
            cls(*args, **kwargs)
        assert str(raised.value) == f"No constructor defined for {name}"


def test_attributes_are_read_only(example):
    package = example.package
    interface = example.interfaces[0]
    for obj, attr in [(package, "path"), (interface, "name"), (example, "interfaces")]:
        with pytest.raises(AttributeError):
            setattr(obj, attr, None)
        with pytest.raises(AttributeError):
            delattr(obj, attr)
    assert package.path == ["org", "example"]


def test_reads_return_new_objects(example):
    assert example.interfaces is not example.interfaces
    assert example.interfaces[0] is not example.interfaces[0]
    methods = example.interfaces[0].methods
    methods.append("extra")
    assert len(example.interfaces[0].methods) == 1
    path = example.package.path
    path.append("x")
    assert example.package.path == ["org", "example"]


def test_objects_outlive_their_owner():
    fidl = velmora.FidlFile.new_from_string("package a\ninterface I { attribute UInt8 x }\n")
    attribute = fidl.interfaces[0].attributes[0]
    del fidl
    assert (attribute.name, attribute.type_name) == ("x", "UInt8")


def test_attribute_types(example):
    assert example.file_path is None
    (interface,) = example.interfaces
    assert interface.name == "Demo"
    assert [(a.name, a.contents) for a in interface.annotations] == [
        ("description", " A demo interface.\n    "),
        ("author", " someone "),
    ]
    assert (interface.version.major, interface.version.minor) == (1, 0)
    assert [(a.name, a.type_name) for a in interface.attributes] == [("level", "UInt8[]")]
    assert [(t.name, t.type_name, t.is_array) for t in interface.typedefs] == [
        ("Id", "UInt32", False),
        ("Ids", "UInt32", True),
    ]
    (point,) = interface.structures
    assert [(f.name, f.type_name, f.is_array) for f in point.contents] == [
        ("x", "Int32", False),
        ("y", "Int32", False),
    ]
    assert [(a.name, a.contents) for a in point.contents[0].annotations] == [("unit", " mm ")]
    (mode,) = interface.enumerations
    values = [(v.name, v.value) for v in mode.values]
    assert values == [("OFF", None), ("ON", 16), ("MAX", 18446744073709551615)]
    assert type(mode.values[2].value) is int
    (move,) = interface.methods
    assert [p.name for p in move.input_parameters] == ["to"]
    assert [p.name for p in move.output_parameters] == ["done"]
    assert isinstance(point.contents[0].is_array, bool)

    (model_import,) = example.import_models
    assert isinstance(model_import.file_path, pathlib.Path)
    assert model_import.file_path == pathlib.Path("common/types.fidl")
    (namespace,) = example.namespaces
    assert namespace.from_ == pathlib.Path("common/types.fidl")
    assert namespace.imports == ["org", "example", "common"]
    assert namespace.wildcard is True
    (collection,) = example.type_collections
    assert collection.name == "Types" and collection.version is None


def test_paths_reach_pathlib_unchanged():
    fidl = velmora.FidlFile.new_from_string("package a\nimport model \"sub/../it's.fidl\"\n")
    (model_import,) = fidl.import_models
    assert model_import.file_path == pathlib.Path("sub/../it's.fidl")
    assert str(model_import) == 'FidlImportModel {\n    file_path: "sub/../it\\\'s.fidl",\n}'


def test_file_dump_byte_for_byte():
    fidl = velmora.FidlFile.new_from_string("package a.b\n")
    assert str(fidl) == (
        "FidlFile {\n"
        "    file_path: None,\n"
        "    package: Some(\n"
        "        FidlPackage {\n"
        "            path: [\n"
        '                "a",\n'
        '                "b",\n'
        "            ],\n"
        "        },\n"
        "    ),\n"
        "    namespaces: [],\n"
        "    import_models: [],\n"
        "    interfaces: [],\n"
        "    type_collections: [],\n"
        "}"
    )


def test_nested_dumps(example):
    interface = example.interfaces[0]
    assert str(interface.version) == (
        "FidlVersion {\n    major: Some(\n        1,\n    ),\n    minor: Some(\n        0,\n    ),\n}"
    )
    assert str(example.namespaces[0]) == (
        "FidlImportNamespace {\n"
        '    from_: "common/types.fidl",\n'
        "    imports: [\n"
        '        "org",\n'
        '        "example",\n'
        '        "common",\n'
        "    ],\n"
        "    wildcard: true,\n"
        "}"
    )
    field = interface.structures[0].contents[1]
    assert str(field) == (
        "FidlVariableDeclaration {\n"
        "    annotations: [],\n"
        '    name: "y",\n'
        '    type_name: "Int32",\n'
        "    is_array: false,\n"
        "}"
    )
    assert str(interface.annotations[0]) == (
        'FidlAnnotation {\n    name: "description",\n    contents: " A demo interface.\\n    ",\n}'
    )
    text = str(velmora.FidlFile.new_from_string("package a\ninterface I { }\n").interfaces[0])
    assert "\n    version: None,\n" in text
    assert "\n    methods: [],\n" in text
    assert repr(interface).startswith("<velmora.FidlInterface object at 0x")


def test_dump_of_a_whole_file_mentions_every_class(example):
    text = str(example)
    for name in CLASSES:
        assert name + " {" in text, name
