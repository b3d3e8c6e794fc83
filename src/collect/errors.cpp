/*
 * Builds the errors of file reading and model building and words their messages. A factory stores
 * a kind with the payload alternative that belongs to it, and message() later reads that same
 * alternative back, so the two must change together. Repeated records are kept whole and written
 * out with dump, while an IoError carries texts already fixed when it was made. A FidlError's
 * wording is put together only when message() is called, and places or notes attached to the error
 * never enter it.
 */
#include "collect/errors.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

#include "collect/dump.hpp"
#include "collect/quote.hpp"
#include "common/fault.hpp"

namespace velmora::collect {

namespace {

std::string_view error_kind_name(int code) {
    switch (code) {
    case EPERM:
    case EACCES: return "PermissionDenied";
    case ENOENT: return "NotFound";
    case EINTR: return "Interrupted";
    case E2BIG: return "ArgumentListTooLong";
    // EWOULDBLOCK has the same value as EAGAIN on Linux, so it arrives here too; a case of its own
    // would be a duplicate label there.
    case EAGAIN: return "WouldBlock";
    case ENOMEM: return "OutOfMemory";
    case EBUSY: return "ResourceBusy";
    case EEXIST: return "AlreadyExists";
    case EXDEV: return "CrossesDevices";
    case ENOTDIR: return "NotADirectory";
    case EISDIR: return "IsADirectory";
    case EINVAL: return "InvalidInput";
    case ETXTBSY: return "ExecutableFileBusy";
    case EFBIG: return "FileTooLarge";
    case ENOSPC: return "StorageFull";
    case ESPIPE: return "NotSeekable";
    case EROFS: return "ReadOnlyFilesystem";
    case EMLINK: return "TooManyLinks";
    case EPIPE: return "BrokenPipe";
    case EDEADLK: return "Deadlock";
    case ENAMETOOLONG: return "InvalidFilename";
    case ENOSYS: return "Unsupported";
    case ENOTEMPTY: return "DirectoryNotEmpty";
    case ELOOP: return "FilesystemLoop";
    case EADDRINUSE: return "AddrInUse";
    case EADDRNOTAVAIL: return "AddrNotAvailable";
    case ENETDOWN: return "NetworkDown";
    case ENETUNREACH: return "NetworkUnreachable";
    case ECONNABORTED: return "ConnectionAborted";
    case ECONNRESET: return "ConnectionReset";
    case ENOTCONN: return "NotConnected";
    case ETIMEDOUT: return "TimedOut";
    case ECONNREFUSED: return "ConnectionRefused";
    case EHOSTUNREACH: return "HostUnreachable";
    case ESTALE: return "StaleNetworkFileHandle";
    case EDQUOT: return "FilesystemQuotaExceeded";
    // The number stays in os_code, so an errno outside this list can still be told apart in the
    // message.
    default: return "Uncategorized";
    }
}

// strerror_r comes in two shapes (XSI returns an int, GNU a pointer that may
// or may not be the buffer); these overloads accept either.
[[maybe_unused]] const char* strerror_result(int status, const char* buffer) {
    return status == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* strerror_result(const char* text, const char*) { return text; }

// The text is copied into the returned string before the local buffer goes. A null or empty text
// gives the number instead, as in "Unknown error 9999".
std::string system_error_text(int code) {
    char buffer[256] = {};
    const char* text = strerror_result(strerror_r(code, buffer, sizeof buffer), buffer);
    if (text == nullptr || *text == '\0') {
        return "Unknown error " + std::to_string(code);
    }
    return text;
}

// An input/output error of this program's own, without an errno value.
IoError custom(std::string kind, std::string message) {
    // The empty os_code makes diagnostic() write "Error {" and plain() leave out the number.
    return IoError{std::nullopt, std::move(kind), std::move(message)};
}

// Two interfaces named A give "The Interface: 'A' already exists!", then "First Interface" and
// "Second Interface", each followed by the dump of its record. Heading, closing and label are
// separate because the messages differ in all three.
template <class R>
std::string duplicate_message(std::string_view heading, std::string_view closing, std::string_view label,
                              const FidlError::Pair<R>& pair) {
    std::string out;
    out += "The ";
    out += heading;
    out += ": '";
    out += pair.first.name;
    out += "' already exists";
    out += closing;
    out += "\nFirst ";
    out += label;
    out += '\n';
    out += dump(pair.first);
    out += "\nSecond ";
    out += label;
    out += '\n';
    out += dump(pair.second);
    return out;
}

// The payload of these errors holds just the record already in the slot, so the one that came
// second is not shown.
template <class R>
std::string single_slot_message(std::string_view heading, const R& held) {
    std::string out;
    out += "The ";
    out += heading;
    out += ": '";
    out += record_name(held);
    out += "' already exists.\n";
    out += dump(held);
    return out;
}

}  // namespace

// --- IoError -----------------------------------------------------------------

IoError IoError::from_errno(int code) {
    return IoError{code, std::string(error_kind_name(code)), system_error_text(code)};
}

IoError IoError::invalid_utf8() { return custom("InvalidData", "stream did not contain valid UTF-8"); }

IoError IoError::nul_in_path() {
    return custom("InvalidInput", "file name contained an unexpected NUL byte");
}

std::string IoError::diagnostic() const {
    std::string out;
    if (os_code) {
        out += "Os { code: ";
        out += std::to_string(*os_code);
        out += ", ";
    } else {
        out += "Error { ";
    }
    out += "kind: ";
    out += kind;
    out += ", message: ";
    out += quote_text(message);
    out += " }";
    return out;
}

std::string IoError::plain() const {
    if (!os_code) {
        return message;
    }
    return message + " (os error " + std::to_string(*os_code) + ")";
}

// --- FidlError ---------------------------------------------------------------

FidlError::FidlError(Kind kind, Payload payload)
    : kind_(kind), box_(std::make_unique<Box>(std::move(payload), Origin{}, nullptr)) {}

// The pair is reached by index 0, here and in message(), so it has to stay the first alternative
// of Payload. The location is kept as a view and must outlive the error, as a constexpr constant
// does.
FidlError FidlError::unexpected_node(parser::Rules rule, std::string_view location) {
    return {Kind::UnexpectedNode, Payload(std::in_place_index<0>, rule, location)};
}

namespace {
// Several kinds share the string alternative, so only kind_ tells whether the text is a path, a
// name, a number or a whole source.
FidlError::Payload text_payload(std::string text) {
    return FidlError::Payload(std::in_place_type<std::string>, std::move(text));
}
}  // namespace

FidlError FidlError::file_parse_failed(std::string path) {
    return {Kind::FileParseFailed, text_payload(std::move(path))};
}
FidlError FidlError::source_parse_failed(std::string source_text) {
    return {Kind::SourceParseFailed, text_payload(std::move(source_text))};
}
FidlError FidlError::file_read_failed(IoError error) {
    return {Kind::FileReadFailed, Payload(std::in_place_type<IoError>, std::move(error))};
}
FidlError FidlError::program_bug(std::string message) {
    return {Kind::ProgramBug, text_payload(std::move(message))};
}
FidlError FidlError::duplicate_field(std::string name) {
    return {Kind::DuplicateField, text_payload(std::move(name))};
}
FidlError FidlError::integer_conversion(std::string text) {
    return {Kind::IntegerConversion, text_payload(std::move(text))};
}
FidlError FidlError::type_collection_name_missing(std::string source_text) {
    return {Kind::TypeCollectionNameMissing, text_payload(std::move(source_text))};
}
// The record is kept, but not the text it may view: whoever lets an error outlive that text has to
// attach the owner with keeping(), as build_fidl_records does.
FidlError FidlError::duplicate_version(Version first) {
    return {Kind::DuplicateVersion, Payload(std::in_place_type<Version>, std::move(first))};
}
FidlError FidlError::duplicate_package(Package first) {
    return {Kind::DuplicatePackage, Payload(std::in_place_type<Package>, std::move(first))};
}

// The record type picks the Pair alternative and the variant picks the kind, in step with the
// std::get calls in message(). The order of the two records shows in the message and decides which
// place a note calls the first definition. A new record type needs a kind, a Pair in Payload and a
// case in message() besides its line here.
#define VELMORA_DUPLICATE_FACTORY(Record, variant)                                          \
    FidlError FidlError::duplicate(Record first, Record second) {                           \
        return {Kind::variant, Payload(std::in_place_type<Pair<Record>>,                    \
                                       Pair<Record>{std::move(first), std::move(second)})}; \
    }
VELMORA_DUPLICATE_FACTORY(Interface, DuplicateInterface)
VELMORA_DUPLICATE_FACTORY(Structure, DuplicateStructure)
VELMORA_DUPLICATE_FACTORY(Attribute, DuplicateAttribute)
VELMORA_DUPLICATE_FACTORY(TypeDef, DuplicateTypeDef)
VELMORA_DUPLICATE_FACTORY(Method, DuplicateMethod)
VELMORA_DUPLICATE_FACTORY(Enumeration, DuplicateEnumeration)
VELMORA_DUPLICATE_FACTORY(EnumValue, DuplicateEnumValue)
VELMORA_DUPLICATE_FACTORY(TypeCollection, DuplicateTypeCollection)
#undef VELMORA_DUPLICATE_FACTORY

std::string FidlError::message() const {
    // std::get throws std::bad_variant_access when the alternative held does not fit the kind, so
    // each case names the one its factory stored.
    const Payload& p = box_->payload;
    // A lambda, because only kinds with a string payload may make this call; it returns a copy.
    auto text = [&] { return std::get<std::string>(p); };
    switch (kind_) {
    case Kind::UnexpectedNode: {
        const auto& [rule, location] = std::get<0>(p);
        std::string out = "Unexpected Node: ";
        out += parser::rule_name(rule);
        out += " in '";
        out += location;
        out += "'!";
        return out;
    }
    case Kind::FileParseFailed: return "Could not parse file: " + quote_path(text());
    case Kind::SourceParseFailed: return "Could not parse source string: " + quote_text(text());
    case Kind::FileReadFailed: return "Could not read file: " + std::get<IoError>(p).diagnostic();
    case Kind::ProgramBug: return "This error means the program has a bug: " + text();
    case Kind::DuplicateInterface:
        return duplicate_message("Interface", "!", "Interface", std::get<Pair<Interface>>(p));
    case Kind::DuplicateField: return "The Field: '" + text() + "' already exists!";
    case Kind::DuplicateStructure:
        return duplicate_message("Struct", ".", "Struct", std::get<Pair<Structure>>(p));
    case Kind::DuplicateAttribute:
        return duplicate_message("attribute", ".", "Attribute", std::get<Pair<Attribute>>(p));
    case Kind::DuplicateTypeDef:
        return duplicate_message("typedef", ".", "typedef", std::get<Pair<TypeDef>>(p));
    case Kind::DuplicateVersion: return single_slot_message("Version", std::get<Version>(p));
    case Kind::DuplicateMethod:
        // Methods are labelled as structs in this message.
        return duplicate_message("Method", ".", "Struct", std::get<Pair<Method>>(p));
    case Kind::DuplicatePackage: return single_slot_message("Package", std::get<Package>(p));
    case Kind::DuplicateEnumeration:
        return duplicate_message("Enumeration", ".", "Enum", std::get<Pair<Enumeration>>(p));
    case Kind::IntegerConversion: return "Could not convert '" + text() + "' to an Integer.";
    case Kind::DuplicateEnumValue:
        return duplicate_message("Enum Value", ".", "Enum Value", std::get<Pair<EnumValue>>(p));
    case Kind::DuplicateTypeCollection:
        return duplicate_message("Type Collection", ".", "Type Collection",
                                 std::get<Pair<TypeCollection>>(p));
    // The builder passes the whole source here, so this message grows with the file.
    case Kind::TypeCollectionNameMissing: return "The Type collection requires a name\n" + text();
    }
    // Reached only by a value without a case. The switch has no default, so compilers that check
    // enum switches can report a new kind that was left out.
    fault("error of an unknown kind");
}

}  // namespace velmora::collect
