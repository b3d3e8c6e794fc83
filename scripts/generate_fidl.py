#!/usr/bin/env python3
"""Writes interface description texts that velmora loads into a model.

Standard library only. The output depends on the arguments alone: the same
arguments give the same bytes, on any machine and Python version.

One file:
    generate_fidl.py --bytes N [--seed S] [--crlf] [--commas] [--every-form] [-o FILE]
        Writes exactly N bytes (N from 9, the size of «package a», to well
        past 100 MB; the suffixes k and M mean 1024 and 1024*1024) to FILE,
        or to standard output.

A tree of files:
    generate_fidl.py --project DIR --files N [--bytes AVG] [--seed S] [--crlf] [--commas] [--every-form]
        Writes N files below DIR in folders one to three levels deep, named
        after the package of the files they hold. Each file's size is drawn
        between AVG/2 and 3*AVG/2 (AVG defaults to 8k). Files import earlier
        files of the tree by relative paths, with both kinds of import, and
        refer to the types of their type collections.

What a file holds: an optional licence comment, the package, model and
namespace imports, then interfaces and type collections, most with a version
and an annotation block (often over several lines). Interfaces hold
attributes, methods with in and out parameter blocks, structures, typedefs
(some of array type, written T[] and T []) and enumerations; type
collections hold typedefs, structures and enumerations. Enumerators come
without a value or with a decimal, hexadecimal or binary one. Types are
basic types, earlier types of the same interface or type collection, or
dotted references to types of earlier type collections. Line comments
follow declarations, block comments stand between members.

Names start with a letter, are no keyword and no basic type name, and are
unique per interface or type collection across all kinds of member (and per
file across interfaces and type collections), so that stricter readers
accept the default output too. Enumerators are separated by line ends only,
unless --commas puts a comma between them; --crlf ends lines with CR LF.

--every-form writes the same declarations in every layout the language
allows: tabs, lone carriage returns, line ends and comments of both kinds
wherever blanks may stand, blanks and comments inside array brackets and
around "=", names with underscores, digits and keyword prefixes, annotation
blocks on parameter blocks, empty annotation contents and signed values.
Its choices come from a stream of their own, so that without the flag the
output stays what it was.
"""
import argparse
import os
import posixpath
import random
import sys

SMALLEST_TEXT = "package a"

# Every word of the language that a stricter reader may reserve, and the
# basic type names; compared without case.
RESERVED = frozenset(word.lower() for word in """
    package import model from interface typeCollection version major minor
    attribute method in out typedef is struct enumeration union array of map
    to broadcast error errors extends polymorphic readonly noSubscriptions
    noRead selective fireAndForget const true false manages contract PSM
    vars initial state on if call respond signal set update
    UInt8 Int8 UInt16 Int16 UInt32 Int32 UInt64 Int64 Boolean Float Double
    String ByteBuffer Integer undefined
""".split())

BASIC_TYPES = ("UInt8", "Int8", "UInt16", "Int16", "UInt32", "Int32", "UInt64", "Int64",
               "Boolean", "Float", "Double", "String", "ByteBuffer")

QUALIFIERS = """
    active actual average base current default desired estimated external
    filtered front global inner last left lower main manual maximum minimum
    nominal outer pending primary rear remaining right raw secondary selected
    smoothed stored target total upper valid previous next initial final
    absolute relative measured expected nominal peak ambient cabin driver
    passenger backup spare auxiliary local remote cached visible hidden
""".split()

NOUNS = """
    accuracy address altitude angle antenna area audio battery brake bus
    camera channel charge clock code color config contact count course
    current cycle damper device display distance door duration engine entry
    event fan filter flag flow frame fuel gear handle heater height icon
    image index interval lamp lane latitude length level light limit link
    load lock longitude map media memory mirror mode motor offset order
    output panel path period phase position power pressure profile pump
    quality radar range rate ratio reason record region request response
    result route scale screen seat sector sensor service session signal
    source speed station status step stream switch tank temperature text
    threshold tick timer torque track trigger tuner unit usage value valve
    vehicle voltage volume weight wheel width window wiper zone
""".split()

VERBS = """
    reads writes reports holds gives sets returns keeps stores names selects
    limits measures tracks updates describes
""".split()

UNITS = "seconds milliseconds metres kilometres volts amperes degrees percent lux hertz".split()

ANNOTATION_TAGS = ("description", "description", "description", "details", "author", "see",
                   "deprecated", "experimental", "param", "since")

DOMAINS = """
    body chassis climate comfort connectivity diagnostics energy infotainment
    lighting media navigation powertrain safety seating sensors telematics
""".split()

SUBDOMAINS = """
    access adapter common control core display gateway input manager monitor
    network platform profile setup storage system update vehicle
""".split()

ORGANISATIONS = ("org.example", "com.example", "net.example", "org.sample")

AUTHORS = ("J. Doe", "A. Smith", "the platform team", "the body team", "K. Meyer", "L. Rossi")


class _Stream(random.Random):
    """The seeded stream every decision is drawn from.

    choice and randrange take one draw of random() each: faster than the
    library's, and the output does not change when the library changes how
    it draws them."""

    def choice(self, seq):
        return seq[int(self.random() * len(seq))]

    def randrange(self, start, stop=None):
        if stop is None:
            start, stop = 0, start
        return start + int(self.random() * (stop - start))


def parse_size(text):
    """A byte count, with an optional k (1024) or M (1024*1024) suffix."""
    text = text.strip()
    factor = 1
    if text[-1:] in ("k", "K"):
        factor, text = 1024, text[:-1]
    elif text[-1:] in ("m", "M"):
        factor, text = 1024 * 1024, text[:-1]
    if not text.isdigit():
        raise ValueError(f"not a size: {text!r}")
    return int(text) * factor


class _Writer:
    """Writes the declarations of one file from one random stream."""

    def __init__(self, rng, crlf, commas, exports=(), every_form=False):
        self.rng = rng
        # The layout choices of --every-form; None keeps the plain layout
        # and draws nothing.
        self.forms = _Stream(rng.random()) if every_form else None
        self.crlf = crlf
        self.commas = commas
        self.eol = "\r\n" if crlf else "\n"
        self.unit = rng.choice(("    ", "    ", "    ", "  ", "\t"))
        self.top_names = set()
        # Dotted names of types declared by earlier type collections (and
        # by the files this one imports), for references.
        self.exports = list(exports)

    # --- layout between words ---------------------------------------------

    def _form(self, plain, *others):
        """plain, or under --every-form now and then one of others."""
        forms = self.forms
        if forms is None or forms.random() < 0.6:
            return plain
        return forms.choice(others)

    def _ws(self, plain=" "):
        """Where blanks, line ends and comments of both kinds may stand."""
        return self._form(plain, "\t", "  ", " /* c */ ", "/**/", "\r", "\n\t", " // c\n", "/*\n * d\n */")

    def _inline_ws(self, plain=" "):
        """Where blanks and block comments may stand, but no line end."""
        return self._form(plain, "\t", " \t", " /* c */ ", "/**/", " \r ", "/* d */\t")

    def _gap(self):
        """Where only spaces and tabs may stand."""
        return self._form(" ", "\t", " \t", "   ")

    def _inline_blank(self):
        """Blanks that are no line end and no comment."""
        return self._form("", "\t", " \r")

    def _line_tail(self):
        """Before a line end: blanks and a line comment."""
        return self._form("", " // c", "\t", " \r", "\t// d")

    # --- words and names ------------------------------------------------

    def _fresh(self, taken, make):
        """A name from make() whose lower-case form is neither in taken nor
        reserved (compared without case, for readers that fold it)."""
        if self.forms is not None:
            plain = make
            make = lambda: self._decorated(plain())  # noqa: E731
        for _ in range(4):
            name = make()
            key = name.lower()
            if key not in taken and key not in RESERVED:
                return name
        base = make()
        number = 2
        while f"{base}{number}".lower() in taken:
            number += 1
        return f"{base}{number}"

    def _take(self, taken, make):
        name = self._fresh(taken, make)
        taken.add(name.lower())
        return name

    def _decorated(self, name):
        """Under --every-form, now and then a name that begins with a keyword
        or an underscore, or ends with digits."""
        forms = self.forms
        pick = forms.random()
        if pick < 0.08:
            return forms.choice(("in", "out", "is", "struct", "method", "typedef", "version",
                                 "interface", "package", "import")) + name[0].upper() + name[1:]
        if pick < 0.14:
            return "_" + name
        if pick < 0.2:
            return f"{name}_{forms.randrange(100)}"
        return name

    def _type_name(self):
        choice = self.rng.choice
        return choice(QUALIFIERS).capitalize() + choice(NOUNS).capitalize()

    def _top_name(self):
        choice = self.rng.choice
        if self.rng.random() < 0.5:
            return choice(QUALIFIERS).capitalize() + choice(NOUNS).capitalize()
        return choice(NOUNS).capitalize() + choice(NOUNS).capitalize() + choice(("", "s", "Service", "Types", "Control"))

    def _member_name(self):
        choice = self.rng.choice
        return choice(QUALIFIERS) + choice(NOUNS).capitalize()

    def _enumerator_name(self):
        choice = self.rng.choice
        if self.rng.random() < 0.5:
            return choice(NOUNS).upper()
        return f"{choice(QUALIFIERS).upper()}_{choice(NOUNS).upper()}"

    def _sentence(self):
        rng = self.rng
        choice = rng.choice
        shape = rng.randrange(6)
        if shape == 0:
            return f"The {choice(QUALIFIERS)} {choice(NOUNS)} of the {choice(NOUNS)}."
        if shape == 1:
            return f"{choice(VERBS).capitalize()} the {choice(QUALIFIERS)} {choice(NOUNS)} of the {choice(NOUNS)} {choice(NOUNS)}."
        if shape == 2:
            return f"Values are given in {choice(UNITS)} and refer to the {choice(QUALIFIERS)} {choice(NOUNS)}."
        if shape == 3:
            return f"Only valid while the {choice(NOUNS)} is in the {choice(QUALIFIERS)} mode."
        if shape == 4:
            return f"Introduced with release {rng.randrange(1, 9)}.{rng.randrange(10)}; see chapter {rng.randrange(1, 30)}."
        return f"An empty {choice(NOUNS)} means that no {choice(NOUNS)} is available."

    def _note(self):
        """A short trailing comment."""
        choice = self.rng.choice
        shape = self.rng.randrange(4)
        if shape == 0:
            return f" // in {choice(UNITS)}"
        if shape == 1:
            return f" // {choice(QUALIFIERS)} {choice(NOUNS)}"
        if shape == 2:
            return f" // TODO: check the {choice(NOUNS)} range"
        return f" // see {choice(NOUNS)}"

    def _tail(self, chance=0.08):
        return self._note() if self.rng.random() < chance else ""

    # --- pieces shared by declarations ------------------------------------

    def _annotation_block(self, indent):
        rng = self.rng
        shape = rng.randrange(4)
        tags = ["description"]
        for _ in range(rng.choice((0, 0, 1, 1, 2))):
            tags.append(rng.choice(ANNOTATION_TAGS))
        deeper = indent + self.unit
        if self.forms is not None and self.forms.random() < 0.1:
            return f"{indent}<**@{tags[-1]}\t:**>{self._ws('')}\n"
        if shape == 0:
            return f"{indent}<** @description: {self._sentence()} **>{self._ws('')}\n"
        lines = []
        for tag in tags:
            if tag == "author":
                first = rng.choice(AUTHORS)
            elif tag == "since":
                first = f"{rng.randrange(1, 9)}.{rng.randrange(10)}"
            else:
                first = self._sentence()
            more = "".join(f"\n{deeper}{self.unit}{self._sentence()}" for _ in range(rng.choice((0, 0, 1, 2))))
            lines.append(f"@{tag}: {first}{more}")
        if shape == 1:
            return f"{indent}<** " + f"\n{deeper}".join(lines) + " **>\n"
        return f"{indent}<**\n" + "".join(f"{deeper}{line}\n" for line in lines) + f"{indent}**>\n"

    def _maybe_annotations(self, indent, chance):
        return self._annotation_block(indent) if self.rng.random() < chance else ""

    def _version(self, indent):
        rng = self.rng
        major, minor = rng.randrange(0, 10), rng.choice((0, 0, 1, 2, rng.randrange(0, 40)))
        ws, gap, tail = self._ws, self._gap, self._line_tail
        if rng.random() < 0.6:
            # On one line: no line comment before the last brace.
            blank = self._inline_blank
            return (f"{indent}version{ws()}{{{ws()}major{gap()}{major}{blank()}{ws()}minor{gap()}{minor}{blank()}"
                    f"{ws()}}}{tail()}\n")
        deeper = indent + self.unit
        return (f"{indent}version{ws()}{{\n{deeper}major{gap()}{major}{tail()}\n{deeper}minor{gap()}{minor}"
                f"{self._tail(0.2)}\n{indent}}}{tail()}\n")

    def _type_ref(self, local_types):
        rng = self.rng
        pick = rng.random()
        if pick < 0.2 and self.exports:
            name = self.exports[rng.randrange(max(0, len(self.exports) - 40), len(self.exports))]
        elif pick < 0.5 and local_types:
            name = local_types[rng.randrange(len(local_types))]
        else:
            name = rng.choice(BASIC_TYPES)
        if rng.random() < 0.1:
            name += "[]" if rng.random() < 0.7 else " []"
            if self.forms is not None:
                name = name.replace("[]", f"{self._inline_ws('')}[{self._inline_ws('')}]")
        return name

    def _declarations(self, indent, local_types, count, taken):
        """Fields of a structure or the parameters of one block."""
        out = []
        for _ in range(count):
            annotations = self._maybe_annotations(indent, 0.1)
            name = self._take(taken, self._member_name)
            out.append(f"{annotations}{indent}{self._type_ref(local_types)}{self._ws()}{name}{self._line_tail()}"
                       f"{self._tail(0.06)}\n")
        return "".join(out)

    # --- members ----------------------------------------------------------

    def _attribute(self, indent, name, local_types):
        annotations = self._maybe_annotations(indent, 0.3)
        gap = self._gap
        return (f"{annotations}{indent}attribute{gap()}{self._type_ref(local_types)}{gap()}{name}{self._line_tail()}"
                f"{self._tail()}\n")

    def _typedef(self, indent, name, local_types):
        annotations = self._maybe_annotations(indent, 0.15)
        gap = self._gap
        return (f"{annotations}{indent}typedef{gap()}{name}{gap()}is{gap()}{self._type_ref(local_types)}"
                f"{self._line_tail()}{self._tail()}\n")

    def _structure(self, indent, name, local_types):
        rng = self.rng
        annotations = self._maybe_annotations(indent, 0.4)
        fields = self._declarations(indent + self.unit, local_types, rng.randrange(1, 8), set())
        return (f"{annotations}{indent}struct{self._inline_ws()}{name}{self._ws()}{{{self._ws('')}\n{fields}"
                f"{indent}{self._ws('')}}}{self._line_tail()}\n")

    def _enumeration(self, indent, name):
        rng = self.rng
        annotations = self._maybe_annotations(indent, 0.4)
        deeper = indent + self.unit
        style = rng.randrange(5)  # none, decimal, hex, binary, mixed
        count = rng.randrange(2, 12)
        taken = set()
        lines = []
        value = rng.choice((0, 0, 1, 16, 100))
        for i in range(count):
            enumerator = self._take(taken, self._enumerator_name)
            if style == 4:
                kind = rng.randrange(4)
            else:
                kind = style
            if kind == 0:
                text = enumerator
            elif kind == 1:
                sign = self._form("", "+")
                text = f"{enumerator}{self._inline_ws()}={self._inline_ws()}{sign}{value}"
            elif kind == 2:
                text = f"{enumerator} = 0x{value:0{rng.choice((1, 2, 4))}X}" if rng.random() < 0.5 \
                    else f"{enumerator} = 0x{value:x}"
            else:
                text = f"{enumerator} = 0b{value:b}"
            value += rng.choice((1, 1, 1, 2, 8))
            comma = f"{self._inline_ws('')}," if self.commas and i < count - 1 else ""
            lines.append(f"{self._maybe_annotations(deeper, 0.05)}{deeper}{text}{comma}{self._line_tail()}"
                         f"{self._tail(0.05)}\n")
        return (f"{annotations}{indent}enumeration{self._inline_ws()}{name}{self._ws()}{{{self._ws('')}\n"
                f"{''.join(lines)}{indent}}}{self._line_tail()}\n")

    def _method(self, indent, name, local_types):
        rng = self.rng
        annotations = self._maybe_annotations(indent, 0.5)
        deeper = indent + self.unit
        params = deeper + self.unit
        taken = set()
        has_in = rng.random() < 0.8
        has_out = not has_in or rng.random() < 0.6
        blocks = []
        ws = self._ws
        if has_in:
            decls = self._declarations(params, local_types, rng.randrange(1, 5), taken)
            blocks.append(f"{self._parameter_annotations(deeper)}{deeper}in{ws()}{{\n{decls}{deeper}{ws('')}}}"
                          f"{self._line_tail()}\n")
        if has_out:
            decls = self._declarations(params, local_types, rng.randrange(1, 4), taken)
            blocks.append(f"{self._parameter_annotations(deeper)}{deeper}out{ws()}{{\n{decls}{deeper}{ws('')}}}"
                          f"{self._line_tail()}\n")
        return f"{annotations}{indent}method{ws()}{name}{ws()}{{\n{''.join(blocks)}{indent}}}{self._line_tail()}\n"

    def _parameter_annotations(self, indent):
        """Under --every-form, now and then an annotation block on an in or out block."""
        if self.forms is None or self.forms.random() < 0.9:
            return ""
        return self._annotation_block(indent)

    def _spacing(self, indent):
        """What may stand before a member: nothing, a blank line or a comment."""
        rng = self.rng
        pick = rng.random()
        if pick < 0.7:
            return ""
        if pick < 0.85:
            return "\n"
        if pick < 0.93:
            return f"\n{indent}// {self._sentence()}\n"
        if pick < 0.97:
            return f"{indent}/* {self._sentence()} */\n"
        return f"\n{indent}/*\n{indent} * {self._sentence()}\n{indent} * {self._sentence()}\n{indent} */\n"

    def _member(self, in_interface, indent, taken, local_types, small):
        """One member as (text, declared type name or None, its key)."""
        rng = self.rng
        pick = rng.random()
        if in_interface:
            kind = ("attribute" if pick < 0.5 else "typedef") if small else (
                "attribute" if pick < 0.25 else "method" if pick < 0.5 else "struct" if pick < 0.65
                else "typedef" if pick < 0.8 else "enumeration")
        else:
            kind = "typedef" if small else (
                "typedef" if pick < 0.3 else "struct" if pick < 0.65 else "enumeration")
        if kind in ("attribute", "method"):
            name = self._fresh(taken, self._member_name)
        else:
            name = self._fresh(taken, self._type_name)
        spacing = "" if small else self._spacing(indent)
        if kind == "attribute":
            text = self._attribute(indent, name, local_types)
        elif kind == "method":
            text = self._method(indent, name, local_types)
        elif kind == "struct":
            text = self._structure(indent, name, local_types)
        elif kind == "typedef":
            text = self._typedef(indent, name, local_types)
        else:
            text = self._enumeration(indent, name)
        declared = name if kind in ("struct", "typedef", "enumeration") else None
        return spacing + text, declared, name.lower()

    def _fix(self, text):
        return text.replace("\n", "\r\n") if self.crlf else text

    def block(self, budget):
        """An interface or type collection of at most budget bytes, or None."""
        rng = self.rng
        in_interface = rng.random() < 0.65
        keyword = "interface" if in_interface else "typeCollection"
        name = self._fresh(self.top_names, self._top_name)
        lead = "\n" if rng.random() < 0.9 else f"\n// {'-' * rng.randrange(20, 60)}\n\n"
        annotations = self._maybe_annotations("", 0.6)
        version = self._version(self.unit) if rng.random() < 0.75 else ""
        after_keyword = self._ws() if in_interface else self._inline_ws()
        head = self._fix(f"{lead}{annotations}{keyword}{after_keyword}{name}{self._ws()}{{{self._tail(0.05)}\n{version}")
        tail = self._fix(f"{self._ws('')}}}{self._line_tail()}\n")
        if len(head) + len(tail) + 80 > budget:
            head = self._fix(f"\n{keyword} {name} {{\n")
        size = len(head) + len(tail)
        if size > budget:
            return None
        taken = {name.lower()}
        local_types = []
        parts = [head]
        members = 0
        misses = 0
        while misses < 3:
            text, declared, key = self._member(in_interface, self.unit, taken, local_types, misses > 0)
            text = self._fix(text)
            if size + len(text) > budget:
                misses += 1
                continue
            parts.append(text)
            size += len(text)
            members += 1
            taken.add(key)
            if declared is not None:
                local_types.append(declared)
        if members == 0:
            return None
        self.top_names.add(name.lower())
        if not in_interface:
            self.exports.extend(f"{name}.{declared}" for declared in local_types)
        parts.append(tail)
        return "".join(parts)

    # --- file level -------------------------------------------------------

    def licence(self):
        rng = self.rng
        year = rng.randrange(2012, 2025)
        if rng.random() < 0.5:
            return self._fix(f"/*\n * Copyright (C) {year} Example Corp.\n *\n * {self._sentence()}\n */\n\n")
        return self._fix(f"// Copyright (C) {year} Example Corp.\n// {self._sentence()}\n\n")

    def padding(self, room):
        """Exactly room bytes of comment lines and line ends, after a line end."""
        eol = self.eol
        shortest = 2 + len(eol)
        out = []
        while room > 0:
            if room < shortest:
                out.append(eol * (room // len(eol)) + " " * (room % len(eol)))
                break
            length = min(room, 72)
            if 0 < room - length < shortest:
                length = room - shortest
            filler = ""
            while len(filler) < length - shortest:
                filler += " " + self._sentence()
            filler = filler[:length - shortest]
            if filler.endswith(" "):
                filler = filler[:-1] + "."
            out.append("//" + filler + eol)
            room -= length
        return "".join(out)


def _package_name(rng):
    parts = [rng.choice(ORGANISATIONS), rng.choice(DOMAINS)]
    if rng.random() < 0.6:
        parts.append(rng.choice(SUBDOMAINS))
    return ".".join(parts)


def _text_chunks(size, rng, crlf, commas, package=None, imports=None, exports=(), into=None, every_form=False):
    """The text of one file of exactly size bytes, in pieces of about a megabyte.

    imports: (path, package) pairs of files this one imports, or None for a
    file on its own, which imports files that are not there; exports:
    dotted type names it may refer to. into, when given, receives the dotted
    names of the types this file's type collections declare.
    """
    if size < len(SMALLEST_TEXT):
        raise ValueError(f"the smallest text, {SMALLEST_TEXT!r}, has {len(SMALLEST_TEXT)} bytes")
    writer = _Writer(rng, crlf, commas, exports, every_form)
    eol = writer.eol
    package_line = f"package{writer._gap()}{package or _package_name(rng)}{writer._line_tail()}"
    if rng.random() < 0.1:
        package_line += writer._note()
    package_line += eol
    if len(package_line) > size:
        tail = size - len(SMALLEST_TEXT)
        yield SMALLEST_TEXT + (eol + writer.padding(tail - len(eol)) if tail >= len(eol) else " " * tail)
        return

    room = size - len(package_line)
    head = []
    licence = writer.licence() if size >= 1500 and rng.random() < 0.4 else ""
    if len(licence) <= room // 4:
        head.append(licence)
        room -= len(licence)
    head.append(package_line)
    import_lines = []
    if imports is None:
        # Nothing opens imported files, so a file on its own may name any.
        imports = [(f"{rng.choice(DOMAINS)}/{writer._type_name()}.fidl", _package_name(rng))
                   for _ in range(rng.choice((0, 1, 1, 2, 3)) if size >= 1000 else 0)]
    for path, imported_package in imports:
        if rng.random() < 0.5:
            gap = writer._gap
            import_lines.append(f'import{gap()}model{gap()}"{path}"{writer._line_tail()}{writer._tail(0.1)}{eol}')
        if rng.random() < 0.7:
            gap = writer._gap
            import_lines.append(f'import{gap()}{imported_package}.*{gap()}from{gap()}"{path}"{writer._line_tail()}{eol}')
    imported = "".join(import_lines)
    if imported and len(imported) + len(eol) <= room // 4:
        head.append(eol + imported)
        room -= len(eol) + len(imported)

    pending = head
    pending_size = sum(map(len, head))
    failures = 0
    while room > 0 and failures < 8:
        wanted = rng.choice((300, 600, 1200, 2000, 3000, 5000, 8000))
        budget = room if room - wanted < 64 else wanted
        block = writer.block(budget)
        if block is None:
            # Nothing fits the budget; near the end, the padding takes the rest.
            failures += 1
            continue
        failures = 0
        pending.append(block)
        pending_size += len(block)
        room -= len(block)
        if pending_size >= 1 << 20:
            yield "".join(pending)
            pending = []
            pending_size = 0
    pending.append(writer.padding(room))
    yield "".join(pending)
    if into is not None:
        into.extend(writer.exports[len(exports):])


def generate_text(size, seed=0, crlf=False, commas=False, every_form=False):
    """One text of exactly size bytes."""
    return "".join(_text_chunks(size, _Stream(seed), crlf, commas, every_form=every_form))


def write_text(output, size, seed=0, crlf=False, commas=False, every_form=False):
    """Writes one text of exactly size bytes to the binary stream output."""
    for chunk in _text_chunks(size, _Stream(seed), crlf, commas, every_form=every_form):
        output.write(chunk.encode("ascii"))


def _project_layout(rng, files):
    """The relative path and the package of every file of a tree."""
    organisation = rng.choice(ORGANISATIONS)
    folders = []
    seen = set()
    for _ in range(max(1, files // 8)):
        depth = rng.choice((1, 2, 2, 3))
        parts = [rng.choice(DOMAINS)]
        while len(parts) < depth:
            part = rng.choice(SUBDOMAINS)
            if part not in parts:
                parts.append(part)
        key = "/".join(parts)
        if key not in seen:
            seen.add(key)
            folders.append(parts)
    names_in = {}
    layout = []
    for _ in range(files):
        parts = folders[rng.randrange(len(folders))]
        folder = "/".join(parts)
        taken = names_in.setdefault(folder, set())
        name = rng.choice(QUALIFIERS).capitalize() + rng.choice(NOUNS).capitalize()
        if name.lower() in taken:
            number = 2
            while f"{name}{number}".lower() in taken:
                number += 1
            name = f"{name}{number}"
        taken.add(name.lower())
        layout.append((f"{folder}/{name}.fidl", f"{organisation}.{'.'.join(parts)}"))
    return layout


def write_project(directory, files, average=8 * 1024, seed=0, crlf=False, commas=False, every_form=False):
    """Writes a tree of files below directory; returns their relative paths."""
    rng = _Stream(seed)
    layout = _project_layout(rng, files)
    exports = []
    for index, (path, package) in enumerate(layout):
        size = max(len(SMALLEST_TEXT), rng.randrange(average // 2, average * 3 // 2 + 1))
        imports = []
        refer = []
        if index:
            for earlier in sorted(set(rng.randrange(index) for _ in range(rng.choice((0, 1, 1, 2, 3))))):
                target, target_package = layout[earlier]
                imports.append((posixpath.relpath(target, posixpath.dirname(path)), target_package))
                refer.extend(exports[earlier])
        declared = []
        # Each file has a stream of its own, so that its text does not
        # depend on how much the files before it drew.
        chunks = _text_chunks(size, _Stream(f"{seed}/{index}"), crlf, commas,
                              package, imports, refer, declared, every_form)
        full = os.path.join(directory, *path.split("/"))
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as out:
            for chunk in chunks:
                out.write(chunk.encode("ascii"))
        exports.append(declared[:16])
    return [path for path, _ in layout]


def main(argv=None):
    options = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    options.add_argument("--bytes", type=parse_size, default=None,
                         help="size of the file, or the average size in a tree (suffixes k, M)")
    options.add_argument("--seed", type=int, default=0)
    options.add_argument("--crlf", action="store_true", help="end lines with CR LF")
    options.add_argument("--commas", action="store_true", help="a comma between enumerators")
    options.add_argument("--every-form", action="store_true",
                         help="every layout of blanks, comments and names the language allows")
    options.add_argument("-o", "--output", help="output file (default: standard output)")
    options.add_argument("--project", metavar="DIR", help="write a tree of files below DIR")
    options.add_argument("--files", type=int, default=None, help="number of files of a tree")
    args = options.parse_args(argv)

    if args.project is not None:
        if args.files is None or args.files < 1:
            options.error("--project needs --files N with N >= 1")
        average = args.bytes if args.bytes is not None else 8 * 1024
        if average < 2 * len(SMALLEST_TEXT):
            options.error(f"the average size must be at least {2 * len(SMALLEST_TEXT)} bytes")
        write_project(args.project, args.files, average, args.seed, args.crlf, args.commas, args.every_form)
        return 0
    if args.bytes is None:
        options.error("--bytes N is needed")
    if args.bytes < len(SMALLEST_TEXT):
        options.error(f"the smallest text, {SMALLEST_TEXT!r}, has {len(SMALLEST_TEXT)} bytes")
    if args.output:
        with open(args.output, "wb") as out:
            write_text(out, args.bytes, args.seed, args.crlf, args.commas, args.every_form)
    else:
        write_text(sys.stdout.buffer, args.bytes, args.seed, args.crlf, args.commas, args.every_form)
        sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
