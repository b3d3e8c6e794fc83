/*
 * Pins the exact wording of error messages and record dumps, so that a change of even one space or
 * escape is noticed. I/O errors are checked first on their own, in a diagnostic form and a plain
 * form, and then inside the FidlError that wraps them. The duplicate errors embed the dump of a
 * record, so their expected texts follow the layout that the dump tests check directly. The tests
 * share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "collect/dump.hpp"
#include "collect/errors.hpp"

namespace velmora::collect {
namespace {

TEST(IoErrorText, OsErrorsCarryKindAndSystemText) {
    struct Case {
        int code;
        std::string diagnostic;
        std::string plain;
    };
    // Error numbers and wording are those of Linux with glibc. For ENOENT the diagnostic form
    // spells out code 2, the kind and the quoted message, while the plain form is the message
    // followed by "(os error 2)".
    const Case cases[] = {
        {ENOENT, R"(Os { code: 2, kind: NotFound, message: "No such file or directory" })",
         "No such file or directory (os error 2)"},
        {EISDIR, R"(Os { code: 21, kind: IsADirectory, message: "Is a directory" })",
         "Is a directory (os error 21)"},
        {EACCES, R"(Os { code: 13, kind: PermissionDenied, message: "Permission denied" })",
         "Permission denied (os error 13)"},
    };
    for (const Case& c : cases) {
        const IoError error = IoError::from_errno(c.code);
        EXPECT_EQ(error.diagnostic(), c.diagnostic);
        EXPECT_EQ(error.plain(), c.plain);
    }
}

TEST(IoErrorText, KindNames) {
    // EPERM gives the same kind as EACCES does above, so a kind cannot be mapped back to one error
    // number.
    EXPECT_EQ(IoError::from_errno(EPERM).kind, "PermissionDenied");
    EXPECT_EQ(IoError::from_errno(ELOOP).kind, "FilesystemLoop");
    EXPECT_EQ(IoError::from_errno(ENAMETOOLONG).kind, "InvalidFilename");
    // A code without a kind of its own still keeps its system message, as the next check shows.
    EXPECT_EQ(IoError::from_errno(EIO).kind, "Uncategorized");
    EXPECT_EQ(IoError::from_errno(EIO).message, "Input/output error");
}

// With no system code to show, the diagnostic form opens with "Error" instead of "Os" and has no
// code field, and the plain form lacks the "(os error N)" ending.
TEST(IoErrorText, ErrorsWithoutOsCode) {
    EXPECT_EQ(IoError::invalid_utf8().diagnostic(),
              R"(Error { kind: InvalidData, message: "stream did not contain valid UTF-8" })");
    EXPECT_EQ(IoError::nul_in_path().plain(), "file name contained an unexpected NUL byte");
    EXPECT_EQ(FidlError::file_read_failed(IoError::from_errno(ENOENT)).message(),
              R"(Could not read file: Os { code: 2, kind: NotFound, message: "No such file or directory" })");
}

TEST(ErrorMessages, FixedTexts) {
    using parser::Rules;
    // Paths and sources are quoted with escapes: the single quote in the path gains a backslash
    // and the byte 0xFF, which is never valid UTF-8, appears as \xFF. The missing-name error
    // instead appends its source raw, with real line breaks. The rule typedef_ is printed without
    // its underscore.
    const std::pair<FidlError, std::string> cases[] = {
        {FidlError::unexpected_node(Rules::annotation_name, "Structure::new"),
         "Unexpected Node: annotation_name in 'Structure::new'!"},
        {FidlError::unexpected_node(Rules::typedef_, "Method::params"),
         "Unexpected Node: typedef in 'Method::params'!"},
        {FidlError::file_parse_failed("dir/it's\xFF.fidl"), R"(Could not parse file: "dir/it\'s\xFF.fidl")"},
        {FidlError::source_parse_failed("package a\n\"b\"\t"),
         R"(Could not parse source string: "package a\n\"b\"\t")"},
        {FidlError::program_bug("Name and Contents should exist together"),
         "This error means the program has a bug: Name and Contents should exist together"},
        {FidlError::duplicate_field("x"), "The Field: 'x' already exists!"},
        {FidlError::integer_conversion("1.5"), "Could not convert '1.5' to an Integer."},
        {FidlError::type_collection_name_missing("package a\ntypeCollection {\n}\n"),
         "The Type collection requires a name\npackage a\ntypeCollection {\n}\n"},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.message(), text);
    }
}

// The record passed in is dumped below the headline. An absent minor takes the single line "None",
// whereas a present major spreads over three lines.
TEST(ErrorMessages, SingleSlotsDumpTheRecordAlreadyHeld) {
    EXPECT_EQ(FidlError::duplicate_version(Version{1, 2, 3, std::nullopt}).message(),
              "The Version: 'Version' already exists.\n"
              "Version {\n"
              "    start_position: 1,\n"
              "    end_position: 2,\n"
              "    major: Some(\n"
              "        3,\n"
              "    ),\n"
              "    minor: None,\n"
              "}");
    const Text path[] = {"a", "b"};
    EXPECT_EQ(FidlError::duplicate_package(Package{List<Text>(path, 2)}).message(),
              "The Package: 'Package' already exists.\n"
              "Package {\n"
              "    path: [\n"
              "        \"a\",\n"
              "        \"b\",\n"
              "    ],\n"
              "}");
}

// A minor of 0 is a value and prints as Some, unlike the missing minor in the duplicate-version
// message.
TEST(RecordDump, VersionLayout) {
    EXPECT_EQ(dump(Version{120, 165, 1, 0}),
              "Version {\n"
              "    start_position: 120,\n"
              "    end_position: 165,\n"
              "    major: Some(\n"
              "        1,\n"
              "    ),\n"
              "    minor: Some(\n"
              "        0,\n"
              "    ),\n"
              "}");
}

// The newline in the contents is printed as the two characters \n, which keeps the field on one
// line; the leading space is not trimmed.
TEST(RecordDump, AnnotationLayout) {
    EXPECT_EQ(dump(Annotation{"description", " Hello\n"}),
              "Annotation {\n"
              "    name: \"description\",\n"
              "    contents: \" Hello\\n\",\n"
              "}");
}

}  // namespace
}  // namespace velmora::collect
