"""The model as JSON: one object per file, each object's attributes as
keys in their order, paths as strings, absent values as null.

The attributes and their types are read off the classes themselves: each
attribute's docstring ends in its type in brackets, "(list of FidlMethod)",
as the stubs use them. So a new attribute appears here by itself, and the
schema test notices it. Each class gets a converter that fetches all its
attributes at once and converts only those that hold records or paths.
"""
import operator
import re

import velmora

_TYPE_AT_END = re.compile(r" \(([^()]+)\)$")
_CONVERTERS = {}


def _kept(value):
    return value


def _fix(type_text):
    """What turns a value of this type into JSON's: None when it is already."""
    optional = type_text.endswith(" or None")
    if optional:
        type_text = type_text.removesuffix(" or None")
    if type_text.startswith("list of "):
        item = _fix(type_text.removeprefix("list of "))
        if item is None:
            return None
        # Most lists (annotations above all) are empty.
        return lambda values: [item(value) for value in values] if values else values
    if type_text == "pathlib.Path":
        convert = str
    elif type_text.startswith("Fidl"):
        convert = _converter(type_text)
    else:
        return None
    if optional:
        return lambda value: None if value is None else convert(value)
    return convert


def _converter(class_name):
    """The converter of a class, made once; those of the classes it holds
    are made first (the model is a tree, so this ends)."""
    if class_name in _CONVERTERS:
        return _CONVERTERS[class_name]
    cls = getattr(velmora, class_name)
    fields = [(name, value.__doc__) for name, value in vars(cls).items()
              if type(value).__name__ == "getset_descriptor"]
    names = tuple(name for name, _ in fields)
    fixes = []
    for name, doc in fields:
        found = _TYPE_AT_END.search(doc or "")
        if found is None:
            raise ValueError(f"{class_name}.{name}: the docstring does not end in its type: {doc!r}")
        fix = _fix(found.group(1))
        if fix is not None:
            fixes.append((name, fix))
    get = operator.attrgetter(*names)
    if len(names) == 1:
        single = get

        def get(value):
            return (single(value),)

    def convert(value):
        plain = dict(zip(names, get(value)))
        for name, fix in fixes:
            plain[name] = fix(plain[name])
        return plain

    _CONVERTERS[class_name] = convert
    return convert


def model(fidl):
    """The JSON-ready dict of one loaded file."""
    return _converter("FidlFile")(fidl)
