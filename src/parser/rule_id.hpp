// Rule identifiers of the grammar and their printed names.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace velmora::parser {

// One byte per rule, numbered in ASCII order of the names.
enum class Rules : std::uint8_t {
    Grammar = 0,
    annotation,
    annotation_block,
    annotation_content,
    annotation_name,
    array,
    attribute,
    binary,
    close_bracket,
    comment,
    digits,
    enum_value,
    enumeration,
    exponent,
    file_path,
    float_,  // printed "float"
    fraction,
    hex,
    import_model,
    import_namespace,
    input_params,
    integer,
    interface,
    major,
    method,
    minor,
    multiline_comment,
    number,
    open_bracket,
    output_params,
    package,
    sign,
    structure,
    type_collection,
    type_dec,
    type_ref,
    typedef_,  // printed "typedef"
    variable_declaration,
    variable_name,
    version,
    wildcard,
};

inline constexpr std::size_t rule_count = 41;

inline constexpr std::array<std::string_view, rule_count> rule_names = {
    "Grammar",           "annotation",       "annotation_block", "annotation_content",
    "annotation_name",   "array",            "attribute",        "binary",
    "close_bracket",     "comment",          "digits",           "enum_value",
    "enumeration",       "exponent",         "file_path",        "float",
    "fraction",          "hex",              "import_model",     "import_namespace",
    "input_params",      "integer",          "interface",        "major",
    "method",            "minor",            "multiline_comment", "number",
    "open_bracket",      "output_params",    "package",          "sign",
    "structure",         "type_collection",  "type_dec",         "type_ref",
    "typedef",           "variable_declaration", "variable_name", "version",
    "wildcard",
};

constexpr std::string_view rule_name(Rules rule) noexcept {
    return rule_names[static_cast<std::size_t>(rule)];
}

}  // namespace velmora::parser
