// The record dump: a multi-line, four-space-indented rendering of a record.
// Duplicate messages embed it, and the Python objects print with it.
//
// A record type takes part by providing, next to its definition,
//   std::string_view record_name(const R&);
//   template <class D> void describe(D& d, const R& r);   // d.field(name, value) per field
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "collect/quote.hpp"
#include "collect/records.hpp"

namespace velmora::collect {

// Which name a record dumps under and which fields it shows. The model's
// style shows every field under the record's own name, through the hooks
// next to each record; the Python objects have a style of their own over the
// same records.
struct ModelStyle {
    // The trailing decltype makes a type without a record_name hook drop out of overload
    // resolution instead of failing inside the body; the constraint on BasicDumper::write relies
    // on that. The hooks are declared further down and are found through the record's namespace
    // when the template is instantiated, so a new record's hooks belong in that namespace.
    template <class R>
    static auto name_of(const R& r) -> decltype(record_name(r)) {
        return record_name(r);
    }
    template <class D, class R>
    static auto show(D& d, const R& r) -> decltype(describe(d, r)) {
        describe(d, r);
    }
};

// Appends to one string while depth_ holds the nesting level of the value being written. Each
// write overload starts at the current position, without indenting its first line and without a
// trailing comma; field and item supply both. A new overload must do the same, or commas and line
// breaks double up.
template <class Style>
class BasicDumper {
public:
    // Moves the text out, so the dumper is finished after this call.
    std::string take() { return std::move(out_); }

    // The name is indented one level below the enclosing record, and depth_ is raised only around
    // the value so that its closing bracket lines up with the name. At depth 0 the name gets 4
    // spaces, the fields of a nested record 8, and that record's closing brace 4 again.
    template <class T>
    void field(std::string_view name, const T& value) {
        indent(depth_ + 1);
        out_ += name;
        out_ += ": ";
        ++depth_;
        write(value);
        --depth_;
        out_ += ",\n";
    }

    // The scalar overloads need an exactly matching type: a plain int converts equally well to
    // bool and to both integer widths, so such a call would not compile.
    void write(Text text) { out_ += quote_text(text); }
    void write(const PathBytes& path) { out_ += quote_path(path.bytes); }
    void write(bool flag) { out_ += flag ? "true" : "false"; }
    void write(std::uint32_t number) { out_ += std::to_string(number); }
    void write(std::uint64_t number) { out_ += std::to_string(number); }

    // A present value takes lines of its own, even a number. For a record field at depth 0, an
    // optional holding 3 gives "Some(" after the name, "3," at 8 spaces and ")" at 4, after which
    // field adds the comma.
    template <class T>
    void write(const std::optional<T>& value) {
        if (!value) {
            out_ += "None";
            return;
        }
        out_ += "Some(\n";
        item(*value);
        indent(depth_);
        out_ += ')';
    }

    // An empty list stays on one line as "[]"; otherwise the elements come in list order, each
    // followed by a comma, the last one included.
    template <class T>
    void write(const List<T>& list) {
        if (list.empty()) {
            out_ += "[]";
            return;
        }
        out_ += "[\n";
        for (const T& element : list) {
            item(element);
        }
        indent(depth_);
        out_ += ']';
    }

    // Takes only types for which the style supplies both a name and a show function; a value with
    // neither such support nor an overload above is rejected at compile time. Style::show calls
    // back into field, which calls write again, and this recursion is how nested records are
    // rendered.
    template <class R>
        requires requires(BasicDumper& d, const R& r) {
            Style::name_of(r);
            Style::show(d, r);
        }
    void write(const R& record) {
        out_ += Style::name_of(record);
        out_ += " {\n";
        Style::show(*this, record);
        indent(depth_);
        out_ += '}';
    }

private:
    // The counterpart of field for values without a name: list elements and the content of an
    // optional. depth_ is restored afterwards, so the caller can indent its closing bracket with
    // it.
    template <class T>
    void item(const T& value) {
        indent(depth_ + 1);
        ++depth_;
        write(value);
        --depth_;
        out_ += ",\n";
    }
    void indent(int depth) { out_.append(static_cast<std::size_t>(depth) * 4, ' '); }

    std::string out_;
    int depth_ = 0;
};

using Dumper = BasicDumper<ModelStyle>;

// Renders a record from depth 0, so its name and closing brace stand at the left margin, with no
// line break after the brace.
template <class R>
std::string dump(const R& record) {
    Dumper dumper;
    dumper.write(record);
    return dumper.take();
}

// --- the model records ------------------------------------------------------

inline std::string_view record_name(const Annotation&) { return "Annotation"; }
// In this and the following describe hooks, the order of the calls is the order of the output, and
// a field without a call does not appear at all. Annotations show no positions, unlike most
// records below.
template <class D>
void describe(D& d, const Annotation& r) {
    d.field("name", r.name);
    d.field("contents", r.contents);
}

inline std::string_view record_name(const Version&) { return "Version"; }
template <class D>
void describe(D& d, const Version& r) {
    d.field("start_position", r.start_position);
    d.field("end_position", r.end_position);
    d.field("major", r.major);
    d.field("minor", r.minor);
}

inline std::string_view record_name(const EnumValue&) { return "EnumValue"; }
template <class D>
void describe(D& d, const EnumValue& r) {
    d.field("start_position", r.start_position);
    d.field("end_position", r.end_position);
    d.field("annotations", r.annotations);
    d.field("name", r.name);
    // An enumerator written without a number has no value here and dumps as "None", which keeps it
    // distinct from an explicit 0.
    d.field("value", r.value);
}

inline std::string_view record_name(const Enumeration&) { return "Enumeration"; }
template <class D>
void describe(D& d, const Enumeration& r) {
    d.field("start_position", r.start_position);
    d.field("end_position", r.end_position);
    d.field("annotations", r.annotations);
    d.field("name", r.name);
    d.field("values", r.values);
}

inline std::string_view record_name(const VariableDeclaration&) { return "VariableDeclaration"; }
// The type comes before the name here, while TypeDef and Attribute show the name first; aligning
// them would change the dumped text.
template <class D>
void describe(D& d, const VariableDeclaration& r) {
    d.field("start_position", r.start_position);
    d.field("end_position", r.end_position);
    d.field("annotations", r.annotations);
    d.field("type_n", r.type_n);
    d.field("name", r.name);
    d.field("is_array", r.is_array);
}

inline std::string_view record_name(const Structure&) { return "Structure"; }
template <class D>
void describe(D& d, const Structure& r) {
    d.field("start_position", r.start_position);
    d.field("end_position", r.end_position);
    d.field("annotations", r.annotations);
    d.field("name", r.name);
    d.field("contents", r.contents);
}

inline std::string_view record_name(const TypeDef&) { return "TypeDef"; }
template <class D>
void describe(D& d, const TypeDef& r) {
    d.field("start_position", r.start_position);
    d.field("end_position", r.end_position);
    d.field("annotations", r.annotations);
    d.field("name", r.name);
    d.field("type_n", r.type_n);
    d.field("is_array", r.is_array);
}

inline std::string_view record_name(const Attribute&) { return "Attribute"; }
template <class D>
void describe(D& d, const Attribute& r) {
    d.field("start_position", r.start_position);
    d.field("end_position", r.end_position);
    d.field("annotations", r.annotations);
    d.field("name", r.name);
    d.field("type_n", r.type_n);
}

inline std::string_view record_name(const Method&) { return "Method"; }
template <class D>
void describe(D& d, const Method& r) {
    d.field("start_position", r.start_position);
    d.field("end_position", r.end_position);
    d.field("annotations", r.annotations);
    d.field("name", r.name);
    d.field("input_parameters", r.input_parameters);
    d.field("output_parameters", r.output_parameters);
}

inline std::string_view record_name(const TypeCollection&) { return "TypeCollection"; }
// Members are grouped by kind, so the dump does not show how typedefs, structures and enumerations
// were interleaved in the source; their positions do.
template <class D>
void describe(D& d, const TypeCollection& r) {
    d.field("start_position", r.start_position);
    d.field("end_position", r.end_position);
    d.field("annotations", r.annotations);
    d.field("name", r.name);
    d.field("version", r.version);
    d.field("typedefs", r.typedefs);
    d.field("structures", r.structures);
    d.field("enumerations", r.enumerations);
}

inline std::string_view record_name(const Interface&) { return "Interface"; }
// Structures precede typedefs here, the reverse of TypeCollection.
template <class D>
void describe(D& d, const Interface& r) {
    d.field("start_position", r.start_position);
    d.field("end_position", r.end_position);
    d.field("annotations", r.annotations);
    d.field("name", r.name);
    d.field("version", r.version);
    d.field("attributes", r.attributes);
    d.field("structures", r.structures);
    d.field("typedefs", r.typedefs);
    d.field("methods", r.methods);
    d.field("enumerations", r.enumerations);
}

inline std::string_view record_name(const Package&) { return "Package"; }
// Shows the path alone, without a source span.
template <class D>
void describe(D& d, const Package& r) {
    d.field("path", r.path);
}

}  // namespace velmora::collect
