// The single error type of the model builder and of the file roads.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "collect/records.hpp"
#include "common/pass_up.hpp"
#include "parser/var_name.hpp"

namespace velmora::collect {

// An operating-system or input/output error of a failed read.
struct IoError {
    std::optional<int> os_code;  // the errno value for operating-system errors
    std::string kind;            // "NotFound", "PermissionDenied", "InvalidData", ...
    std::string message;         // the system's text, or a fixed description

    // An operating-system error: its kind name and the system's message.
    static IoError from_errno(int code);
    static IoError invalid_utf8();  // InvalidData, "stream did not contain valid UTF-8"
    static IoError nul_in_path();   // InvalidInput, "file name contained an unexpected NUL byte"

    // «Os { code: 2, kind: NotFound, message: "No such file or directory" }» or
    // «Error { kind: InvalidData, message: "stream did not contain valid UTF-8" }».
    std::string diagnostic() const;
    // «Permission denied (os error 13)»; the message alone for other errors.
    std::string plain() const;
};

// What helps a person find the fault, beside the fixed message: a note
// for the traceback and, for an error placed in its text, where it lies as
// Python counts (characters, lines and columns from 1), what a refused text
// expected there, and the further places the note shows.
struct ErrorDetails {
    struct Place {
        std::size_t index;
        std::size_t line;
        std::size_t column;
        std::vector<std::string> expected;
    };
    // A further place the note shows, such as the first definition of a
    // repeated name, with what it shows there.
    struct Related {
        std::size_t index;
        std::size_t line;
        std::size_t column;
        std::string message;
    };
    std::string note;
    std::optional<Place> place;
    // The file's name as messages show it; nothing for a text in memory.
    std::optional<std::string> filename;
    std::vector<Related> related;
};

class FidlError {
public:
    enum class Kind : std::uint8_t {
        UnexpectedNode,
        FileParseFailed,
        SourceParseFailed,
        FileReadFailed,
        ProgramBug,
        DuplicateInterface,
        DuplicateField,
        DuplicateStructure,
        DuplicateAttribute,
        DuplicateTypeDef,
        DuplicateVersion,
        DuplicateMethod,
        DuplicatePackage,
        DuplicateEnumeration,
        IntegerConversion,
        DuplicateEnumValue,
        DuplicateTypeCollection,
        TypeCollectionNameMissing,
    };

    template <class T>
    struct Pair {
        T first;
        T second;
    };

    using Payload =
        std::variant<std::pair<parser::Rules, std::string_view>,  // UnexpectedNode: rule, location
                     std::string,  // path, source text, message, name, number text
                     IoError,      // FileReadFailed
                     Pair<Interface>, Pair<Structure>, Pair<Attribute>, Pair<TypeDef>, Pair<Method>,
                     Pair<Enumeration>, Pair<EnumValue>, Pair<TypeCollection>,
                     Version,   // DuplicateVersion: the one already held
                     Package>;  // DuplicatePackage: the one already held

    static FidlError unexpected_node(parser::Rules rule, std::string_view location);
    static FidlError file_parse_failed(std::string path);
    static FidlError source_parse_failed(std::string source_text);
    static FidlError file_read_failed(IoError error);
    static FidlError program_bug(std::string message);
    static FidlError duplicate_field(std::string name);
    static FidlError integer_conversion(std::string text);
    static FidlError type_collection_name_missing(std::string source_text);
    static FidlError duplicate_version(Version first);
    static FidlError duplicate_package(Package first);
    static FidlError duplicate(Interface first, Interface second);
    static FidlError duplicate(Structure first, Structure second);
    static FidlError duplicate(Attribute first, Attribute second);
    static FidlError duplicate(TypeDef first, TypeDef second);
    static FidlError duplicate(Method first, Method second);
    static FidlError duplicate(Enumeration first, Enumeration second);
    static FidlError duplicate(EnumValue first, EnumValue second);
    static FidlError duplicate(TypeCollection first, TypeCollection second);

    // Keeps the text that the records of the payload view alive as long as
    // the error.
    FidlError&& keeping(KeepAlive owner) && {
        text_owner_ = std::move(owner);
        return std::move(*this);
    }

    // Where a builder met the error: views into the parsed text of the
    // offending piece and, for a repeated name, of the first holder. Only
    // the details use them; the message never does.
    struct Origin {
        Text here;
        Text first;
    };
    FidlError&& found_at(Text here, Text first = {}) && {
        box_->origin = Origin{here, first};
        return std::move(*this);
    }
    const Origin& origin() const noexcept { return box_->origin; }

    FidlError&& with_details(ErrorDetails details) && {
        box_->details = std::make_unique<ErrorDetails>(std::move(details));
        return std::move(*this);
    }
    // Null when nothing was added.
    const ErrorDetails* details() const noexcept { return box_->details.get(); }

    Kind kind() const noexcept { return kind_; }
    const Payload& payload() const noexcept { return box_->payload; }
    // The message exactly as callers see it.
    std::string message() const;

private:
    FidlError(Kind kind, Payload payload);

    Kind kind_;
    KeepAlive text_owner_;  // declared first: outlives the payload
    struct Box {
        Payload payload;
        Origin origin;
        std::unique_ptr<ErrorDetails> details;
    };
    // Boxed: errors are rare, and results that may hold one stay small.
    std::unique_ptr<Box> box_;
};

template <class T>
using Result = std::expected<T, FidlError>;

}  // namespace velmora::collect
