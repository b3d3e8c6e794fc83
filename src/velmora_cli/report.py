"""How the check reports its problems: text in the form compilers use,
one JSON array, or GitHub Actions workflow commands; and the summary."""
from velmora_cli.shown import shown

# A note shows each place as "name:line:column: what", then, unless the
# place is an empty last line, the line indented by four blanks and a
# caret under the column.
_INDENT = "    "


def _is_caret_line(line):
    return line.startswith(_INDENT) and line.endswith("^") and not line[:-1].strip(" \t")


class Paint:
    """ANSI colours, or nothing when colour is off."""

    def __init__(self, enabled):
        self.enabled = enabled

    def _wrap(self, code, text):
        return f"\x1b[{code}m{text}\x1b[0m" if self.enabled else text

    def bold(self, text):
        return self._wrap("1", text)

    def red(self, text):
        return self._wrap("1;31", text)

    def caret(self, line):
        return line.replace("^", self._wrap("1;32", "^")) if self.enabled else line


def listed(items):
    if len(items) < 2:
        return "".join(items)
    return ", ".join(items[:-1]) + " or " + items[-1]


# The start of the message of a text that does not parse, which names only
# the file: what is wrong there is in the note.
_REFUSED = "Could not parse "


def headline(problem):
    """One line saying what is wrong: the first line of the exception's
    message, except for a refused text, whose message only names the file:
    then what the note says at its first place (the place itself comes from
    the attributes), else what could have stood there."""
    if not problem.message.startswith(_REFUSED):
        return problem.message.split("\n", 1)[0]
    if problem.note and problem.line is not None:
        first = problem.note.split("\n", 1)[0]
        # The note's name may hold anything; what follows the place is the
        # module's own words, which hold no such marker.
        marker = f":{problem.line}:{problem.column}: "
        at = first.rfind(marker)
        if at >= 0:
            return first[at + len(marker) :]
    if problem.expected:
        return "expected " + listed(problem.expected)
    return problem.message.split("\n", 1)[0]


def place_text(path, line, column):
    place = shown(path)
    return f"{place}:" if line is None else f"{place}:{line}:{column}:"


def _excerpts(note, places):
    """The source line and caret of each of the note's `places` places (an
    empty list where it shows none), or None when the note is not shaped
    so."""
    lines = note.split("\n")
    found = []
    at = 0
    while at < len(lines):
        at += 1  # the place line
        pair = lines[at : at + 2]
        if len(pair) == 2 and pair[0].startswith(_INDENT) and _is_caret_line(pair[1]):
            found.append(pair)
            at += 2
        else:
            found.append([])
    return found if len(found) == places else None


def text_block(problem, paint):
    """The lines of one problem in text form."""
    head = f"{paint.bold(place_text(problem.path, problem.line, problem.column))} {paint.red('error:')}"
    lines = [f"{head} {shown(headline(problem))}"]
    if problem.line is None or not problem.note:
        return lines
    excerpts = _excerpts(problem.note, 1 + len(problem.related))
    if excerpts is None:
        # Not the shape expected: the note's other lines as they are.
        lines += [paint.caret(shown(line, source_line=True)) for line in problem.note.split("\n")[1:]]
        return lines
    places = [None, *problem.related]
    for place, excerpt in zip(places, excerpts):
        if place is not None:
            where = paint.bold(place_text(place.path, place.line, place.column))
            lines.append(f"{where} note: {shown(place.message)}")
        if excerpt:
            lines.append(shown(excerpt[0], source_line=True))
            lines.append(paint.caret(shown(excerpt[1], source_line=True)))
    return lines


def json_object(problem):
    return {
        "path": problem.path,
        "line": problem.line,
        "column": problem.column,
        "message": problem.message,
        "expected": list(problem.expected),
        "related": [
            {"path": p.path, "line": p.line, "column": p.column, "message": p.message} for p in problem.related
        ],
    }


def json_text(problems):
    """The JSON array; ASCII only, so no character reaches a terminal raw."""
    import json

    return json.dumps([json_object(p) for p in problems], indent=2, ensure_ascii=True)


# The escapes of the workflow-command format, applied to text already
# made safe by shown() (which leaves no CR, and LF only where joined).
def _github_data(text):
    return text.replace("%", "%25").replace("\r", "%0D").replace("\n", "%0A")


def _github_property(text):
    return _github_data(text).replace(":", "%3A").replace(",", "%2C")


def github_line(problem):
    """One workflow command; the further places go into its message."""
    properties = f"file={_github_property(shown(problem.path))}"
    if problem.line is not None:
        properties += f",line={problem.line},col={problem.column}"
    message = "\n".join(
        [shown(headline(problem))]
        + [f"{shown(p.path)}:{p.line}:{p.column}: {shown(p.message)}" for p in problem.related]
    )
    return f"::error {properties}::{_github_data(message)}"


def _count(number, thing):
    return f"{number} {thing}{'' if number == 1 else 's'}"


def summary(files, failed_files, failed_directories):
    text = f"{_count(files, 'file')} checked, {failed_files} with errors"
    if failed_directories:
        noun = "directory" if failed_directories == 1 else "directories"
        text += f", {failed_directories} {noun} not read"
    return text
