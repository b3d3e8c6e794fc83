// Classes of characters from the Unicode tables, fixed at one version of
// Unicode whatever interpreter the module runs on, so that what messages and
// notes show does not change with it.
#pragma once

namespace velmora::collect {

// Whether the quoted form writes the character as \u{h}: not printable, or
// extending the grapheme before it.
bool needs_unicode_escape(char32_t code_point) noexcept;

// Whether the character is a control (Cc), a format character (Cf: the
// bidirectional marks and overrides among them) or a line or paragraph
// separator (Zl, Zp): one a terminal acts on, that reorders or hides the
// text around it, or that starts a line of its own.
bool is_control_or_format(char32_t code_point) noexcept;

}  // namespace velmora::collect
