"""Text made safe for a terminal: no character of a file name, a message or
a source line reaches it raw when a terminal could act on it (escape
sequences, bidirectional overrides, line and paragraph separators).

Names and messages get the escapes the module's messages use, `\\u{1b}`,
with `\\xHH` for a byte of a file name that is not UTF-8 (Python holds it
as a lone surrogate). Source lines keep their width instead: each such
character becomes U+FFFD, so a caret below stays under its column, and
tabs stay.
"""
import unicodedata

# Categories a terminal may act on or cannot show: controls, format
# characters, surrogates, private use, unassigned, and the line and
# paragraph separators.
_UNSAFE = frozenset({"Cc", "Cf", "Cs", "Co", "Cn", "Zl", "Zp"})
_REPLACEMENT = "\ufffd"


def _unsafe(character):
    return unicodedata.category(character) in _UNSAFE


# The short escapes the module's messages use for these controls.
_SHORT = {"\n": "\\n", "\r": "\\r", "\t": "\\t", "\0": "\\0"}


def _escape(character):
    if character in _SHORT:
        return _SHORT[character]
    code = ord(character)
    if 0xDC80 <= code <= 0xDCFF:
        return f"\\x{code - 0xDC00:02X}"
    return f"\\u{{{code:x}}}"


def shown(text, *, source_line=False):
    """`text` safe to print; `source_line` keeps tabs and every column."""
    # Nearly every text is printable as it is, which str tests in C.
    if text.isprintable():
        return text
    out = []
    for character in text:
        if source_line and character == "\t":
            out.append(character)
        elif character.isprintable() or not _unsafe(character):
            out.append(character)
        else:
            out.append(_REPLACEMENT if source_line else _escape(character))
    return "".join(out)
