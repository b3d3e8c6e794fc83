"""The model as JSON: one object per file, each object's attributes as
keys in their order, paths as strings, absent values as null. The
attributes are read off the classes themselves, so a new one appears here
(and the schema test notices it)."""
import pathlib

import velmora

# The names of each class's attributes, in their order.
_ATTRIBUTES = {
    cls: tuple(name for name, value in vars(cls).items() if type(value).__name__ == "getset_descriptor")
    for cls in (getattr(velmora, name) for name in dir(velmora) if name.startswith("Fidl"))
}


def _plain(value):
    if isinstance(value, list):
        return [_plain(item) for item in value]
    if value is None or isinstance(value, (str, int)):
        return value
    if isinstance(value, pathlib.PurePath):
        return str(value)
    return {name: _plain(getattr(value, name)) for name in _ATTRIBUTES[type(value)]}


def model(fidl):
    """The JSON-ready dict of one loaded file."""
    return _plain(fidl)
