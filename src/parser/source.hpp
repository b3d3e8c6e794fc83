// The text of one parse and the bounded byte tests the rule bodies make.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/fault.hpp"

namespace velmora::parser {

using Pos = std::uint32_t;

// Outcome of a test or a rule body: on failure `end` is the start position.
struct Match {
    bool matched;
    Pos end;
};

class Source {
public:
    // Views the caller's bytes, which must outlive the parse: on 100 MB inputs
    // a private copy would be one more buffer of the text's size for nothing,
    // since the parse never changes the text. The text must be shorter than
    // 2^32 bytes (the driver refuses longer ones before building a Source).
    explicit Source(std::string_view text);

    Pos length() const noexcept { return length_; }
    std::string_view bytes() const noexcept { return bytes_; }

    // The byte at a position below `length`; anything else is a fault.
    std::uint8_t byte_at(Pos position) const {
        expect(position < length_, "byte read past the end of the text");
        return raw(position);
    }

    // The byte at a position, or 256 at and past the end: an index into
    // tables of 257 entries.
    unsigned byte_or_end(Pos position) const noexcept { return position < length_ ? raw(position) : 256U; }

    bool is_byte(Pos position, std::uint8_t byte) const noexcept {
        return position < length_ && raw(position) == byte;
    }
    bool in_range(Pos position, std::uint8_t low, std::uint8_t high) const noexcept {
        if (position >= length_) {
            return false;
        }
        std::uint8_t b = raw(position);
        return b >= low && b <= high;
    }
    Match match_byte(Pos position, std::uint8_t byte) const noexcept {
        return is_byte(position, byte) ? Match{true, position + 1} : Match{false, position};
    }
    // A literal matches only when all its bytes lie below `length`.
    // Keywords are compared eight and four bytes at a time: with the literal
    // known where this is inlined, a keyword is a load and a comparison or
    // two instead of one per byte.
    bool has_literal(Pos position, std::string_view literal) const noexcept {
        if (literal.size() > length_ - position) {
            return false;
        }
        const char* text = bytes_.data() + position;
        std::size_t i = 0;
        for (; i + 8 <= literal.size(); i += 8) {
            if (!same_bytes<std::uint64_t>(text + i, literal.data() + i)) {
                return false;
            }
        }
        if (i + 4 <= literal.size()) {
            if (!same_bytes<std::uint32_t>(text + i, literal.data() + i)) {
                return false;
            }
            i += 4;
        }
        for (; i < literal.size(); ++i) {
            if (text[i] != literal[i]) {
                return false;
            }
        }
        return true;
    }
    Match match_literal(Pos position, std::string_view literal) const noexcept {
        return has_literal(position, literal) ? Match{true, position + static_cast<Pos>(literal.size())}
                                              : Match{false, position};
    }

private:
    template <class Word>
    static bool same_bytes(const char* a, const char* b) noexcept {
        Word x;
        Word y;
        std::memcpy(&x, a, sizeof x);
        std::memcpy(&y, b, sizeof y);
        return x == y;
    }
    std::uint8_t raw(Pos position) const noexcept { return static_cast<std::uint8_t>(bytes_[position]); }

    std::string_view bytes_;
    Pos length_;
};

}  // namespace velmora::parser
