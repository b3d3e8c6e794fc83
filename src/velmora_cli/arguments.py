"""The command line's grammar: the parser of velmora's arguments, with
its help. Imported only once the command has started loading what it can,
as argparse (and what it imports) costs more than a check of a small tree.
"""
import argparse
import os
import sys

COMMANDS = ("check", "outline", "dump")

# Each command's one-line summary, its line in the top-level help,
# description and example lines.
SUBCOMMANDS = {
    "check": (
        "report every file that does not load",
        "load every file on its own and report each one that fails",
        "Load every file on its own and report each one that fails, then a summary line.",
        ["velmora check interfaces/ extra.fidl", "velmora check --format github interfaces/"],
    ),
    "outline": (
        "print one line per declaration",
        "one line per declaration of every file",
        "Print an outline of every file: imports, type collections, interfaces and members.",
        ["velmora outline examples/project"],
    ),
    "dump": (
        "print the model of every file",
        "the model of every file, as its record dump or as JSON",
        "Print the model of every file: its record dump (text), or one JSON array with an object per file.",
        ["velmora dump --format json vehicle/status.fidl"],
    ),
}

# The --format choices of the commands that have one, and their help.
FORMATS = {
    "check": (
        ("text", "json", "github"),
        "text: path:line:col: error: message (the default); json: one array of problems; "
        "github: GitHub Actions workflow commands",
    ),
    "dump": (("text", "json"), None),
}


EXAMPLES = (
    "commands, each with an example:\n"
    + "".join(
        f"  {name:<10}{listed}\n" + "".join(f"              {line}\n" for line in example)
        for name, (_, listed, _, example) in SUBCOMMANDS.items()
    )
    + """
A directory is walked for .fidl files as velmora.load_fidl_project walks it.
Exit status: 0 when every file loads, 1 when any fails, 2 for a usage error.
"""
)


class VersionAction(argparse.Action):
    """--version; the metadata is read only when asked, as importing it
    costs more than a check of a small tree."""

    def __init__(self, option_strings, dest, **kwargs):
        super().__init__(option_strings, dest, nargs=0, help="print the version and exit")

    def __call__(self, parser, namespace, values, option_string=None):
        import importlib.metadata

        try:
            version = importlib.metadata.version("velmora")
        except importlib.metadata.PackageNotFoundError:
            version = "unknown"
        sys.stdout.write(f"velmora {version}\n")
        parser.exit()


def _terminal_columns():
    """The width argparse would wrap help to, as shutil.get_terminal_size
    finds it, without importing shutil (and what shutil imports): a
    formatter is made for every argument added, each asking for it."""
    try:
        columns = int(os.environ["COLUMNS"])
    except (KeyError, ValueError):
        columns = 0
    if columns <= 0:
        try:
            columns = os.get_terminal_size(sys.__stdout__.fileno()).columns
        except (AttributeError, ValueError, OSError):
            columns = 0
    return columns or 80


class Formatter(argparse.RawDescriptionHelpFormatter):
    """The help as RawDescriptionHelpFormatter writes it."""

    def __init__(self, *args, **kwargs):
        if len(args) < 4 and kwargs.get("width") is None:
            kwargs["width"] = _terminal_columns() - 2
        super().__init__(*args, **kwargs)


def parser(command=None):
    """The parser, and the subcommands' by name: only `command`'s when it is
    known, as building the others would cost more than a check of a small
    tree."""
    colour = argparse.ArgumentParser(add_help=False, formatter_class=Formatter)
    colour.add_argument(
        "--color",
        choices=("auto", "always", "never"),
        default="auto",
        help="colour the text output: auto (the default) when writing to a terminal, unless NO_COLOR "
        "is set; FORCE_COLOR forces it",
    )
    top = argparse.ArgumentParser(
        prog="velmora",
        description="Check, outline and dump Franca interface files (.fidl).",
        epilog=EXAMPLES,
        formatter_class=Formatter,
    )
    top.add_argument("--version", action=VersionAction)
    commands = top.add_subparsers(dest="command", required=True, metavar="COMMAND")
    paths = {"nargs": "+", "metavar": "PATH", "help": "a .fidl file, or a directory to walk"}
    made = {}
    for name in (command,) if command in COMMANDS else COMMANDS:
        summary, _, description, example = SUBCOMMANDS[name]
        subcommand = made[name] = commands.add_parser(
            name,
            parents=[colour],
            help=summary,
            description=description,
            epilog="example:\n  " + "\n  ".join(example),
            formatter_class=Formatter,
        )
        if name in FORMATS:
            choices, help_text = FORMATS[name]
            subcommand.add_argument("--format", choices=choices, default="text", help=help_text)
        subcommand.add_argument("paths", **paths)
    return top, made
