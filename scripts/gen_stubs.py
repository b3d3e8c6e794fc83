"""Writes the type stubs of the velmora module from the module itself.

The attribute docstrings are written once, beside each field in the C++
sources; each ends in the attribute's type in brackets, "(list of FidlMethod)".
The stubs take both from the built module, so the two cannot drift apart:

    python scripts/gen_stubs.py > src/python/velmora.pyi

tests/python/test_stubs.py checks that the stubs shipped with the module are
what this script writes.
"""
import re
import sys
import types

HEADER = '''\
# Type stubs for the velmora extension module, written by scripts/gen_stubs.py
# from the module's own docstrings.
#
# A ValueError of a load whose error lies at a place in its text carries,
# beside its note: pos, lineno, colno (int), filename (str | None), expected
# (tuple[str, ...], what a refused text could have held there) and related
# (tuple[tuple[str | None, int, int, int, str], ...]): each further place the
# note shows, such as the first definition of a repeated name, as
# (filename, pos, lineno, colno, message).
import os
import pathlib
from typing import final
'''

# The callables, whose parameter types the module cannot tell.
FUNCTIONS = {
    "_respond_42": "def _respond_42() -> int: ...",
    "load_fidl_project": "def load_fidl_project(dir: str | os.PathLike[str]) -> list[FidlFile]: ...",
}
CONSTRUCTORS = {
    "FidlFile": [
        "    def __new__(cls, file_path: str) -> FidlFile: ...",
        "    @staticmethod",
        "    def new_from_string(file_string: str) -> FidlFile: ...",
    ],
}

TYPE_AT_END = re.compile(r" \(([^()]+)\)$")


def annotation(type_text):
    """The annotation for a docstring's type: "list of X" is list[X], "X or None" is X | None."""
    if type_text.startswith("list of "):
        return f"list[{annotation(type_text[len('list of '):])}]"
    if type_text.endswith(" or None"):
        return f"{annotation(type_text[:-len(' or None')])} | None"
    return type_text


def attributes(cls):
    """(name, docstring) of each attribute of a class, in their order."""
    return [(name, value.__doc__) for name, value in vars(cls).items()
            if isinstance(value, types.GetSetDescriptorType)]


def render(module):
    lines = [HEADER, "__all__ = ["]
    lines += [f'    "{name}",' for name in module.__all__]
    lines += ["]", ""]
    for name in module.__all__:
        if name in FUNCTIONS:
            lines.append(FUNCTIONS[name])
            continue
        lines += ["@final", f"class {name}:"]
        lines += CONSTRUCTORS.get(name, [])
        for attribute, doc in attributes(getattr(module, name)):
            found = TYPE_AT_END.search(doc or "")
            if found is None:
                raise ValueError(f"{name}.{attribute}: the docstring does not end in its type: {doc!r}")
            lines += ["    @property",
                      f"    def {attribute}(self) -> {annotation(found.group(1))}:",
                      f'        """{doc}"""']
        lines.append("")
    return "\n".join(lines)


if __name__ == "__main__":
    import velmora

    sys.stdout.write(render(velmora))
