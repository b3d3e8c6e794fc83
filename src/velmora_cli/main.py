"""velmora check | outline | dump: the command line over the velmora module.

Exit status 0 when every file loads, 1 when any fails, 2 for a usage error
(argparse's own, or a path that does not exist).
"""
import os
import sys

# Only what the command needs before its loads start; the rest is imported
# where it is used, while they run.
from velmora_cli import files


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
        from velmora_cli import report

        self.failed += 1
        paint = report.Paint(colour_on(self.colour, self.err))
        for text in report.text_block(problem, paint):
            self.err.write(text + "\n")


def run_check(arguments, output, early=None):
    from velmora_cli import report

    paint = report.Paint(arguments.format == "text" and colour_on(arguments.color, output.out))
    problems = []
    checked = failed_files = failed_directories = 0
    for item in files.check_all(arguments.paths, early):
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
    from velmora_cli import outline
    from velmora_cli.shown import shown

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
    from velmora_cli.shown import shown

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
    try:
        directories = files.early_directories(given)
        if directories:
            # Loaded while argparse is imported and the line parsed: a
            # command that no option could change (nor a usage error
            # print to stdout), so what is loaded is what it asks for. The
            # refusal lines of those loads go to the sink from the start.
            with files.quiet_stdout() as out:
                status = run(given, out, files.EarlyLoads(directories))
        else:
            status = run(given, None, None)
        sys.stdout.flush()
    except BrokenPipeError:
        # A reader that stopped early (velmora dump | head): nothing more
        # to write, and nothing to flush at exit.
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
        return 1
    return status


def run(given, out, early):
    """Parses the command line and runs its command. `out` is the real
    stdout when the sink is already in place, `early` the loads started."""
    from velmora_cli import arguments
    from velmora_cli.shown import shown

    command_line, subcommands = arguments.parser(given[0] if given else None)
    parsed = command_line.parse_args(given)
    try:
        files.check_exist(parsed.paths)
    except files.UsageError as error:
        subcommands[parsed.command].error(shown(str(error)))
    for stream in (sys.stdout if out is None else out, sys.stderr):
        if hasattr(stream, "reconfigure"):
            stream.reconfigure(errors="backslashreplace")
    if out is not None:
        return run_check(parsed, Output(out, sys.stderr, parsed.color), early)
    # The module prints "Failed with : ..." for a refused text through
    # sys.stdout: a sink takes it while the command runs, and the command
    # writes to the stream saved here.
    with files.quiet_stdout() as out:
        return COMMANDS[parsed.command](parsed, Output(out, sys.stderr, parsed.color))
