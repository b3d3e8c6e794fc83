"""Print an outline of every interface file below a directory.

    python examples/outline.py [DIRECTORY]      (default: the example project)
"""
import pathlib
import sys

import velmora


def version_text(version):
    if version is None:
        return ""
    return f" v{version.major}.{version.minor}"


def describe(annotations, indent):
    for annotation in annotations:
        text = " ".join(annotation.contents.split())
        print(f"{indent}@{annotation.name}: {text}")


def parameters(declarations):
    return ", ".join(
        f"{d.type_name}{'[]' if d.is_array else ''} {d.name}" for d in declarations
    )


def print_types(owner, indent):
    for typedef in owner.typedefs:
        print(f"{indent}typedef {typedef.name} is {typedef.type_name}{'[]' if typedef.is_array else ''}")
    for structure in owner.structures:
        print(f"{indent}struct {structure.name} {{ {parameters(structure.contents)} }}")
    for enumeration in owner.enumerations:
        values = ", ".join(
            v.name if v.value is None else f"{v.name}={v.value}" for v in enumeration.values
        )
        describe(enumeration.annotations, indent)
        print(f"{indent}enumeration {enumeration.name} {{ {values} }}")


def print_file(fidl):
    package = ".".join(fidl.package.path) if fidl.package else "(no package)"
    print(f"{fidl.file_path}: package {package}")
    for imported in fidl.import_models:
        print(f"  import model {imported.file_path}")
    for namespace in fidl.namespaces:
        wildcard = ".*" if namespace.wildcard else ""
        print(f"  import {'.'.join(namespace.imports)}{wildcard} from {namespace.from_}")
    for collection in fidl.type_collections:
        describe(collection.annotations, "  ")
        print(f"  typeCollection {collection.name}{version_text(collection.version)}")
        print_types(collection, "    ")
    for interface in fidl.interfaces:
        describe(interface.annotations, "  ")
        print(f"  interface {interface.name}{version_text(interface.version)}")
        for attribute in interface.attributes:
            describe(attribute.annotations, "    ")
            print(f"    attribute {attribute.type_name} {attribute.name}")
        for method in interface.methods:
            print(
                f"    method {method.name}({parameters(method.input_parameters)})"
                f" -> ({parameters(method.output_parameters)})"
            )
        print_types(interface, "    ")


def main(argv):
    directory = argv[1] if len(argv) > 1 else pathlib.Path(__file__).parent / "project"
    files = velmora.load_fidl_project(directory)
    for fidl in sorted(files, key=lambda f: f.file_path):
        print_file(fidl)
    print(f"{len(files)} files")


if __name__ == "__main__":
    main(sys.argv)
