"""The outline of a loaded file: its imports, type collections and
interfaces with their members, one line each."""


def _version_text(version):
    if version is None:
        return ""
    return f" v{version.major}.{version.minor}"


def _annotations(annotations, indent):
    for annotation in annotations:
        text = " ".join(annotation.contents.split())
        yield f"{indent}@{annotation.name}: {text}"


def _parameters(declarations):
    return ", ".join(f"{d.type_name}{'[]' if d.is_array else ''} {d.name}" for d in declarations)


def _types(owner, indent):
    for typedef in owner.typedefs:
        yield f"{indent}typedef {typedef.name} is {typedef.type_name}{'[]' if typedef.is_array else ''}"
    for structure in owner.structures:
        yield f"{indent}struct {structure.name} {{ {_parameters(structure.contents)} }}"
    for enumeration in owner.enumerations:
        values = ", ".join(v.name if v.value is None else f"{v.name}={v.value}" for v in enumeration.values)
        yield from _annotations(enumeration.annotations, indent)
        yield f"{indent}enumeration {enumeration.name} {{ {values} }}"


def outline_lines(fidl):
    """The lines of one file's outline (not yet made safe to print)."""
    package = ".".join(fidl.package.path) if fidl.package else "(no package)"
    yield f"{fidl.file_path}: package {package}"
    for imported in fidl.import_models:
        yield f"  import model {imported.file_path}"
    for namespace in fidl.namespaces:
        wildcard = ".*" if namespace.wildcard else ""
        yield f"  import {'.'.join(namespace.imports)}{wildcard} from {namespace.from_}"
    for collection in fidl.type_collections:
        yield from _annotations(collection.annotations, "  ")
        yield f"  typeCollection {collection.name}{_version_text(collection.version)}"
        yield from _types(collection, "    ")
    for interface in fidl.interfaces:
        yield from _annotations(interface.annotations, "  ")
        yield f"  interface {interface.name}{_version_text(interface.version)}"
        for attribute in interface.attributes:
            yield from _annotations(attribute.annotations, "    ")
            yield f"    attribute {attribute.type_name} {attribute.name}"
        for method in interface.methods:
            yield (
                f"    method {method.name}({_parameters(method.input_parameters)})"
                f" -> ({_parameters(method.output_parameters)})"
            )
        yield from _types(interface, "    ")
