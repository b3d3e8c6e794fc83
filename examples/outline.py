"""Print the interfaces of every file below a directory, with their methods.

    python examples/outline.py [DIRECTORY]      (default: the example project)

The command-line tool prints a fuller outline: velmora outline DIRECTORY.
"""
import pathlib
import sys

import velmora


def main(argv):
    directory = argv[1] if len(argv) > 1 else pathlib.Path(__file__).parent / "project"
    files = velmora.load_fidl_project(directory)
    for fidl in sorted(files, key=lambda f: f.file_path):
        package = ".".join(fidl.package.path) if fidl.package else "(no package)"
        print(f"{fidl.file_path}: package {package}")
        for interface in fidl.interfaces:
            print(f"  interface {interface.name}")
            for method in interface.methods:
                inputs = ", ".join(f"{p.type_name} {p.name}" for p in method.input_parameters)
                print(f"    method {method.name}({inputs})")
    print(f"{len(files)} files")


if __name__ == "__main__":
    main(sys.argv)
