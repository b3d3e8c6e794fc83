"""The files a command works on, and the outcome of loading each on its own.

A directory is walked as velmora.load_fidl_project walks it: depth first,
entries in the order the system lists them, links followed, a directory
met again on the way down left out, and every name ending in ".fidl" (with
something before the dot) that is not a directory taken. Unlike the
project load, a failure ends nothing: an unlistable directory or a path too
long is a problem of its own, and every file is loaded by itself. A check,
which keeps no model, first loads each directory as a project (the module
shares that work among threads), and only where that fails loads the files
after the failing one on their own.
"""
import _thread
import errno
import os
import stat
import sys

import velmora

# The system refuses a path of this many bytes or more (the limit counts
# the terminating NUL), whatever lies at its end.
PATH_MAX = os.pathconf("/", "PC_PATH_MAX") if hasattr(os, "pathconf") else 4096


# Plain classes: importing dataclasses or typing costs more than a check
# of a small tree.
class Place:
    """A further place of a problem: (path, line, column, message)."""

    __slots__ = ("path", "line", "column", "message")

    def __init__(self, path, line, column, message):
        self.path, self.line, self.column, self.message = path, line, column, message


class Problem:
    """Why a path failed: a file that did not load (its place in the text
    when the error has one, what was expected there, the further places,
    and the note the module wrote), or a directory that could not be walked."""

    __slots__ = ("path", "message", "line", "column", "expected", "related", "note", "directory")

    def __init__(self, path, message, line=None, column=None, expected=(), related=(), note=None,
                 directory=False):
        self.path, self.message, self.line, self.column = path, message, line, column
        self.expected, self.related, self.note, self.directory = expected, related, note, directory


class Loaded:
    __slots__ = ("path", "fidl")

    def __init__(self, path, fidl):
        self.path, self.fidl = path, fidl


class UsageError(Exception):
    """A path given on the command line that does not exist."""


def system_text(error):
    """An OSError as the module words them: "Permission denied (os error 13)"."""
    return f"{os.strerror(error.errno)} (os error {error.errno})"


def has_fidl_extension(name):
    dot = name.rfind(".")
    return dot > 0 and name[dot + 1 :] == "fidl"


def too_long(path):
    return len(os.fsencode(path)) >= PATH_MAX


def joined(directory, name):
    return directory + name if directory.endswith("/") else directory + "/" + name


def _is_directory(entry):
    """The entry is a directory, links followed; nothing it cannot stat is."""
    try:
        return entry.is_dir(follow_symlinks=True)
    except OSError:
        return False


def _directory_identity(path):
    try:
        status = os.stat(path)
    except (OSError, ValueError):
        return None
    return (status.st_dev, status.st_ino) if stat.S_ISDIR(status.st_mode) else None


def _listing(path):
    """(name, is a directory) of the entries that matter, or the OSError."""
    try:
        with os.scandir(path) as entries:
            found = []
            for entry in entries:
                # Known not to be a directory (nor a link): no stat needed.
                maybe_directory = entry.is_symlink() or entry.is_dir(follow_symlinks=False)
                if not maybe_directory and not has_fidl_extension(entry.name):
                    continue
                found.append((entry.name, maybe_directory and _is_directory(entry)))
            return found
    except OSError as error:
        return error


def walk(root):
    """The .fidl files below `root`, as paths joined onto it, and Problems."""
    if too_long(root):
        yield Problem(root, system_text(OSError(errno.ENAMETOOLONG, "")))
        return
    identity = _directory_identity(root)
    if identity is None:
        return
    descent = [identity]
    # One list of entries per level; the level's path, and its identity on
    # the descent.
    listing = _listing(root)
    if isinstance(listing, OSError):
        yield Problem(root, system_text(listing), directory=True)
        return
    levels = [(root, iter(listing))]
    while levels:
        directory, entries = levels[-1]
        entry = next(entries, None)
        if entry is None:
            levels.pop()
            descent.pop()
            continue
        name, is_directory = entry
        path = joined(directory, name)
        if (is_directory or has_fidl_extension(name)) and too_long(path):
            yield Problem(path, system_text(OSError(errno.ENAMETOOLONG, "")), directory=is_directory)
            continue
        if not is_directory:
            yield path
            continue
        identity = _directory_identity(path)
        if identity is None or identity in descent:
            continue
        listing = _listing(path)
        if isinstance(listing, OSError):
            yield Problem(path, system_text(listing), directory=True)
            continue
        descent.append(identity)
        levels.append((path, iter(listing)))


def check_exist(arguments):
    """Raises UsageError for the first path given that does not exist."""
    for argument in arguments:
        try:
            os.stat(argument)
        except FileNotFoundError:
            raise UsageError(f"no such file or directory: {argument}") from None
        except NotADirectoryError:
            raise UsageError(f"not a directory on the way to: {argument}") from None
        except (OSError, ValueError):
            pass  # reported with the path: too long, no permission, a NUL


def paths_of(arguments):
    """The files of every argument, in order: a directory walked, a file
    as it is, and Problems of the walks."""
    for argument in arguments:
        if _directory_identity(argument) is not None or too_long(argument):
            yield from walk(argument)
        else:
            yield argument


class _Sink:
    """Where the module's "Failed with : ..." line goes instead of stdout."""

    def write(self, text):
        return len(text)

    def flush(self):
        pass


class quiet_stdout:
    """sys.stdout sent to a sink while the library loads, restored however
    the block ends. The tool itself writes to the stream it saved. The
    command owns the process's stdout while it runs: it is the program, and
    starts no threads that could print."""

    def __enter__(self):
        self._saved = sys.stdout
        sys.stdout = _Sink()
        return self._saved

    def __exit__(self, *exc):
        sys.stdout = self._saved
        return False


def _problem_of(path, error):
    notes = getattr(error, "__notes__", None) or [None]
    message = str(error.args[0]) if error.args else str(error)
    if getattr(error, "lineno", None) is None:
        return Problem(path, message, note=notes[0])
    related = tuple(Place(p[0] if p[0] is not None else path, p[2], p[3], p[4]) for p in error.related)
    return Problem(path, message, error.lineno, error.colno, tuple(error.expected), related, notes[0])


def load(path):
    """A Loaded file or the Problem that kept it from loading."""
    try:
        return Loaded(path, velmora.FidlFile(path))
    except UnicodeEncodeError:
        # The module takes paths as text: a name whose bytes are not UTF-8
        # cannot be passed to it.
        return Problem(path, "the file name is not valid UTF-8, which velmora cannot open")
    except MemoryError as error:
        return Problem(path, str(error) or "out of memory")
    except ValueError as error:
        return _problem_of(path, error)


def load_all(arguments):
    """Loaded files and Problems, one for each file or failed directory."""
    for item in paths_of(arguments):
        yield item if isinstance(item, Problem) else load(item)


def _named_by_the_module(path):
    """The text the module names a walked path by: its bytes, U+FFFD for what is not UTF-8."""
    return os.fsencode(path).decode("utf-8", errors="replace")


def _encodable(path):
    try:
        path.encode("utf-8")
    except UnicodeEncodeError:
        return False
    return True


def _project(root):
    """The project load of a directory: its models, or the error that ended it."""
    try:
        return velmora.load_fidl_project(root), None
    except (ValueError, MemoryError) as error:
        return None, error


def early_directories(given):
    """The directories a command line of the form `check PATH...` names,
    when nothing in it could be an option and every path exists; None for
    any other line (a usage error reads no file)."""
    if len(given) < 2 or given[0] != "check" or any(argument.startswith("-") for argument in given[1:]):
        return None
    try:
        check_exist(given[1:])
    except UsageError:
        return None
    return [argument for argument in given[1:] if _directory_identity(argument) is not None]


class EarlyLoads:
    """Directories loaded as projects on a thread of their own, started
    before the command line is parsed (the module lets the interpreter go
    while it loads a large project), each outcome taken once, in order."""

    def __init__(self, directories):
        self._outcomes = []
        self._waited = False
        self._done = _thread.allocate_lock()
        self._done.acquire()
        begun = _thread.allocate_lock()
        begun.acquire()
        _thread.start_new_thread(self._load, (list(directories), begun))
        # Until the thread is about to call the module: from there on it
        # needs the interpreter only at the start and the end of each load.
        begun.acquire()

    def _load(self, directories, begun):
        begun.release()
        try:
            for directory in directories:
                try:
                    self._outcomes.append((directory, _project(directory)))
                except BaseException as error:  # handed to the command's thread
                    self._outcomes.append((directory, (None, error)))
                    break
        finally:
            self._done.release()

    def take(self, directory):
        """The outcome of the next load when it was of `directory`, else None."""
        if not self._waited:
            self._done.acquire()
            self._waited = True
        if not self._outcomes or self._outcomes[0][0] != directory:
            return None
        models, error = self._outcomes.pop(0)[1]
        if error is not None and not isinstance(error, (ValueError, MemoryError)):
            raise error
        return models, error


def _check_directory(root, outcome=None):
    """What load_all gives for a directory, each file read once: a FIFO
    read by the project load could not be read again. The files before the
    one that ended the load are Loaded without their model, which a check
    does not keep. `outcome` is the project load's, when it was made early."""
    models, failure = outcome if outcome is not None else _project(root)
    failed = getattr(failure, "filename", None)
    if failure is not None and (failed is None or isinstance(failure, MemoryError)):
        # The walk failed, so no file was read; or memory ran short.
        yield from load_all([root])
        return
    if failure is None:
        if not any("\ufffd" in model.file_path for model in models):
            for model in models:
                yield Loaded(model.file_path, model)
            return
        # Some name is not UTF-8: a problem of its own here, found by the walk below.
    items = list(walk(root))
    paths = [item for item in items if not isinstance(item, Problem)]
    if failed is None:
        at = len(paths)
    else:
        matches = [i for i, path in enumerate(paths) if _named_by_the_module(path) == failed]
        if len(matches) != 1:
            # The tree changed since, or two names read alike.
            yield from (item if isinstance(item, Problem) else load(item) for item in items)
            return
        at = matches[0]
    index = 0
    for item in items:
        if isinstance(item, Problem):
            yield item
            continue
        if not _encodable(item) or index > at:
            yield load(item)
        elif index < at:
            yield Loaded(item, None)
        else:
            yield _problem_of(item, failure)
        index += 1


def check_all(arguments, early=None):
    """Loaded files and Problems, as load_all gives them, for a check;
    `early` holds the projects loaded before the command line was parsed."""
    for argument in arguments:
        if _directory_identity(argument) is not None:
            yield from _check_directory(argument, early.take(argument) if early is not None else None)
        else:
            yield from load_all([argument])
