// The grammar's rules, one line each. Everything that lists all rules is
// made from here: the identifiers and their printed names (rule_id.hpp), the
// bodies' declarations and the references bodies invoke (rules.hpp), and the
// tables of bodies and of start sets (rules.cpp).
//
//   X(identifier, body, start set)
//
// identifier  `Rules::identifier`; printed without the trailing '_' that
//             keeps C++ keywords out (`float_` prints "float"). Rules are
//             numbered in list order, which must be the ASCII order of the
//             printed names: the memo and the tests rely on the numbers.
// body        the function in rules.cpp that matches the rule; two rules may
//             share one and still keep separate nodes and memo entries.
// start set   the bytes a match can begin with, following the rule's leading
//             elements (an optional or possibly empty element adds what
//             follows it): `starts(...)` is the union of its parts, `anywhere`
//             marks a rule that can match empty anywhere and is never skipped.
//             The parts are named in rules.cpp.
#pragma once

#define VELMORA_RULES(X)                                                                   \
    X(Grammar, match_grammar, starts(ws_start, "p"))                                       \
    X(annotation, match_annotation, starts("@"))                                           \
    X(annotation_block, match_annotation_block, starts("<"))                               \
    X(annotation_content, match_annotation_content, anywhere)                              \
    X(annotation_name, match_annotation_name, starts(name_start))                          \
    X(array, match_array, starts(inline_ws_start, "["))                                    \
    X(attribute, match_attribute, starts("<", ws_start, "a"))                              \
    X(binary, match_binary, starts("0"))                                                   \
    X(close_bracket, match_close_bracket, starts("}"))                                     \
    X(comment, match_comment, starts("/"))                                                 \
    X(digits, match_digits, starts(digit))                                                 \
    X(enum_value, match_enum_value, starts("<", ws_start, name_start))                     \
    X(enumeration, match_enumeration, starts("<", ws_start, "e"))                          \
    X(exponent, match_exponent, starts(inline_ws_start, "Ee"))                             \
    X(file_path, match_file_path, starts("\""))                                            \
    X(float_, match_float, starts("+-", inline_ws_start, digit))                           \
    X(fraction, match_fraction, starts("."))                                               \
    X(hex, match_hex, starts("0"))                                                         \
    X(import_model, match_import_model, starts("i"))                                       \
    X(import_namespace, match_import_namespace, starts("i"))                               \
    X(input_params, match_input_params, starts("<", ws_start, "i"))                        \
    X(integer, match_integer, starts("+-", inline_ws_start, digit))                        \
    X(interface, match_interface, starts("<", ws_start, "i"))                              \
    X(major, match_major, starts("m"))                                                     \
    X(method, match_method, starts("<", ws_start, "m"))                                    \
    X(minor, match_minor, starts("m"))                                                     \
    X(multiline_comment, match_multiline_comment, starts("/"))                             \
    X(number, match_number, starts("+-", inline_ws_start, digit))                          \
    X(open_bracket, match_open_bracket, starts("{"))                                       \
    X(output_params, match_output_params, starts("<", ws_start, "o"))                      \
    X(package, match_package, starts("p"))                                                 \
    X(sign, match_sign, anywhere)                                                          \
    X(structure, match_structure, starts("<", ws_start, "s"))                              \
    X(type_collection, match_type_collection, starts("<", ws_start, "t"))                  \
    X(type_dec, match_name, starts(name_start))                                            \
    X(type_ref, match_type_ref, starts(name_start))                                        \
    X(typedef_, match_typedef, starts("<", blank, "t"))                                    \
    X(variable_declaration, match_variable_declaration, starts("<", ws_start, name_start)) \
    X(variable_name, match_name, starts(name_start))                                       \
    X(version, match_version, starts("v"))                                                 \
    X(wildcard, match_wildcard, starts("."))
