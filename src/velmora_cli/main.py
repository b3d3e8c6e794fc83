"""velmora check | outline | dump: the command line over the velmora module.

Exit status 0 when every file loads, 1 when any fails, 2 for a usage error
(argparse's own, or a path that does not exist).
"""
import argparse
import os
import sys

from velmora_cli import files, outline, report
from velmora_cli.shown import shown

EXAMPLES = """\
commands, each with an example:
  check     load every file on its own and report each one that fails
              velmora check interfaces/ extra.fidl
              velmora check --format github interfaces/
  outline   one line per declaration of every file
              velmora outline examples/project
  dump      the model of every file, as its record dump or as JSON
              velmora dump --format json vehicle/status.fidl

A directory is walked for .fidl files as velmora.load_fidl_project walks it.
Exit status: 0 when every file loads, 1 when any fails, 2 for a usage error.
"""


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
    wanted = (command,) if command in COMMANDS else tuple(COMMANDS)

    if "check" in wanted:
        check = made["check"] = commands.add_parser(
            "check",
            parents=[colour],
            help="report every file that does not load",
            description="Load every file on its own and report each one that fails, then a summary line.",
            epilog="example:\n  velmora check interfaces/ extra.fidl\n  velmora check --format github interfaces/",
            formatter_class=Formatter,
        )
        check.add_argument(
            "--format",
            choices=("text", "json", "github"),
            default="text",
            help="text: path:line:col: error: message (the default); json: one array of problems; "
            "github: GitHub Actions workflow commands",
        )
        check.add_argument("paths", **paths)

    if "outline" in wanted:
        outline_command = made["outline"] = commands.add_parser(
            "outline",
            parents=[colour],
            help="print one line per declaration",
            description="Print an outline of every file: imports, type collections, interfaces and members.",
            epilog="example:\n  velmora outline examples/project",
            formatter_class=Formatter,
        )
        outline_command.add_argument("paths", **paths)

    if "dump" in wanted:
        dump_command = made["dump"] = commands.add_parser(
            "dump",
            parents=[colour],
            help="print the model of every file",
            description="Print the model of every file: its record dump (text), or one JSON array with an "
            "object per file.",
            epilog="example:\n  velmora dump --format json vehicle/status.fidl",
            formatter_class=Formatter,
        )
        dump_command.add_argument("--format", choices=("text", "json"), default="text")
        dump_command.add_argument("paths", **paths)
    return top, made


def colour_on(choice, stream):
    """--color first, then NO_COLOR, FORCE_COLOR, a dumb terminal, a tty."""
    if choice != "auto":
        return choice == "always"
    if os.environ.get("NO_COLOR"):
        return False
    if os.environ.get("FORCE_COLOR"):
        return True
    if os.environ.get("TERM") == "dumb":
        return False
    try:
        return stream.isatty()
    except (AttributeError, ValueError):
        return False


class Output:
    """The tool's two streams, and the problems it met."""

    def __init__(self, out, err, colour):
        self.out = out
        self.err = err
        self.colour = colour
        self.failed = 0

    def line(self, text=""):
        self.out.write(text + "\n")

    def problem_to_stderr(self, problem):
        self.failed += 1
        paint = report.Paint(colour_on(self.colour, self.err))
        for text in report.text_block(problem, paint):
            self.err.write(text + "\n")


def run_check(arguments, output):
    paint = report.Paint(arguments.format == "text" and colour_on(arguments.color, output.out))
    problems = []
    checked = failed_files = failed_directories = 0
    for item in files.check_all(arguments.paths):
        if isinstance(item, files.Loaded):
            checked += 1
            continue
        if item.directory:
            failed_directories += 1
        else:
            checked += 1
            failed_files += 1
        if arguments.format == "text":
            for text in report.text_block(item, paint):
                output.line(text)
        elif arguments.format == "github":
            output.line(report.github_line(item))
        else:
            problems.append(item)
    summary = report.summary(checked, failed_files, failed_directories)
    if arguments.format == "json":
        output.line(report.json_text(problems))
        # stdout holds the array alone.
        output.err.write(summary + "\n")
    else:
        output.line(summary)
    return 1 if failed_files or failed_directories else 0


def loaded_files(arguments, output):
    """The files that load, per argument; the others reported on stderr."""
    for argument in arguments.paths:
        loaded = []
        for item in files.load_all([argument]):
            if isinstance(item, files.Problem):
                output.problem_to_stderr(item)
            else:
                loaded.append(item)
        yield loaded


def run_outline(arguments, output):
    count = 0
    for loaded in loaded_files(arguments, output):
        for item in sorted(loaded, key=lambda item: item.path):
            for text in outline.outline_lines(item.fidl):
                output.line(shown(text))
            count += 1
    output.line(f"{count} files")
    return 1 if output.failed else 0


def run_dump(arguments, output):
    import gc

    from velmora_cli import dump

    models = []
    for loaded in loaded_files(arguments, output):
        for item in loaded:
            if arguments.format == "json":
                # Millions of new dicts and lists, none in a cycle: the
                # collector's passes over them would cost more than the dump.
                collecting = gc.isenabled()
                gc.disable()
                try:
                    models.append(dump.model(item.fidl))
                finally:
                    if collecting:
                        gc.enable()
            else:
                # The record dump escapes what it quotes; each line is made
                # safe all the same.
                output.line("\n".join(shown(text) for text in str(item.fidl).split("\n")))
    if arguments.format == "json":
        import json

        # ASCII only, so no character reaches a terminal raw.
        output.line(json.dumps(models))
    return 1 if output.failed else 0


COMMANDS = {"check": run_check, "outline": run_outline, "dump": run_dump}


def main(argv=None):
    given = sys.argv[1:] if argv is None else list(argv)
    command_line, subcommands = parser(given[0] if given else None)
    arguments = command_line.parse_args(given)
    try:
        files.check_exist(arguments.paths)
    except files.UsageError as error:
        subcommands[arguments.command].error(shown(str(error)))
    for stream in (sys.stdout, sys.stderr):
        if hasattr(stream, "reconfigure"):
            stream.reconfigure(errors="backslashreplace")
    try:
        # The module prints "Failed with : ..." for a refused text through
        # sys.stdout: a sink takes it while the command runs, and the
        # command writes to the stream saved here.
        with files.quiet_stdout() as out:
            status = COMMANDS[arguments.command](arguments, Output(out, sys.stderr, arguments.color))
        sys.stdout.flush()
    except BrokenPipeError:
        # A reader that stopped early (velmora dump | head): nothing more
        # to write, and nothing to flush at exit.
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
        return 1
    return status
