// Records built part by part while the text is read must be those built from
// the whole tree after the parse, errors included, and a build error met
// early must never stand for a text that does not parse.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "collect/dump.hpp"
#include "collect/fidl_file.hpp"
#include "parse_test_support.hpp"

namespace velmora::collect {
namespace {

using parser::testing::capture_line;
using parser::testing::Outcome;
using parser::testing::parse_capturing;

template <class R>
void dump_each(std::string& out, const List<R>& list) {
    for (const R& record : list) {
        out += dump(record);
    }
}

std::string dump_file(const FidlFile& file) {
    std::string out = file.package ? dump(*file.package) : "no package";
    for (const ImportNamespace& import : file.namespaces) {
        out += "import " + std::string(import.from_.bytes);
        for (Text name : import.imports) {
            out += " " + std::string(name);
        }
        out += import.wildcard ? ".*\n" : "\n";
    }
    for (const ImportModel& import : file.import_models) {
        out += "import model " + std::string(import.file_path.bytes) + "\n";
    }
    dump_each(out, file.interfaces);
    dump_each(out, file.type_collections);
    return out;
}

// What a road gives for a text: the records' dump, the error message or the
// refusal line.
std::string outcome_of(const std::optional<Result<FidlFile>>& read, const Outcome& refusal) {
    if (!read) {
        return "refused: " + refusal.printed;
    }
    return *read ? dump_file(**read) : "error: " + read->error().message();
}

std::string read_while_parsing(std::string_view text) {
    Outcome refusal;
    return outcome_of(read_fidl_records(text, parser::FailureSink{capture_line, &refusal}), refusal);
}

std::string built_after_parsing(std::string_view text) {
    Outcome parsed = parse_capturing(text);
    if (!parsed.tree) {
        return "refused: " + parsed.printed;
    }
    return outcome_of(build_fidl_records(text, *parsed.tree), parsed);
}

// An exponent chain past the predictive reader's depth: it gives up there,
// after handing over the parts before, and the exact engine decides.
std::string deep_exponent() {
    std::string value = "1";
    for (int i = 0; i < 120; ++i) {
        value += "e1";
    }
    return value;
}

TEST(ReadWhileParsing, GivesWhatTheWholeTreeGives) {
    const std::string two_interfaces = "package p\ninterface A {\n  attribute UInt8 a\n}\ninterface B { }\n";
    const struct {
        const char* label;
        std::string text;
    } cases[] = {
        {"a model", two_interfaces + "typeCollection T {\n  enumeration E { X = 1 }\n}\n"},
        {"imports and comments between parts",
         "package p // here\nimport model \"m.fidl\"\n/* c */ import a.b.* from \"n.fidl\"\n\n" +
             two_interfaces},
        {"a duplicate", two_interfaces + "interface A { }\n"},
        {"a duplicate, then a text that does not parse", two_interfaces + "interface A { }\ninterface {\n"},
        {"a build error, then a text that does not parse",
         "package p\ninterface I {\n  enumeration E { X = 99999999999999999999 }\n}\n}\n"},
        {"parts before the reader gives up, then the engine's build error",
         two_interfaces + "interface C {\n  enumeration E { X = " + deep_exponent() + " }\n}\n"},
        {"parts before the reader gives up, then a refusal",
         two_interfaces + "interface A { }\ninterface C {\n  enumeration E { X = " + deep_exponent() +
             " }\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_while_parsing(c.text), built_after_parsing(c.text)) << c.label;
    }
}

TEST(ReadWhileParsing, ATextThatDoesNotParseIsRefusedWhateverItsPartsHold) {
    const std::string read = read_while_parsing("package p\ninterface A { }\ninterface A { }\ninterface {\n");
    EXPECT_TRUE(read.starts_with("refused: Failed with : (")) << read;
}

}  // namespace
}  // namespace velmora::collect
