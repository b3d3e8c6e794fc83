/*
 * Reads a version node into its major and minor numbers and places it in a declaration's single
 * slot. set_version calls build_version, which calls version_number for each major or minor child,
 * and an error at any level is handed up unchanged. Annotation blocks are passed over at both
 * levels; other children that do not fit are errors.
 */
#include "collect/version.hpp"

#include <cstdint>
#include <limits>

#include "collect/enum_value.hpp"
#include "collect/tree_reading.hpp"

namespace velmora::collect {

namespace {

constexpr std::string_view location = "Version::new";

bool is_skipped(Rules rule) { return rule == Rules::annotation_block; }

// The number of a `major` or `minor` node: its first `digits` child.
Result<std::uint32_t> version_number(std::string_view source, const Publisher& tree, NodeIndex node) {
    // Returns at the first digits child, so whatever follows it is not looked at.
    for (NodeIndex child : tree.children(node)) {
        const Rules rule = rule_of(tree, child);
        if (is_skipped(rule)) {
            continue;
        }
        if (rule != Rules::digits) {
            return unexpected_node(tree, child, location);
        }
        const Text digits = node_text(source, tree, child);
        // Parsed at 64 bits so that the range can be tested before narrowing: 4294967295 is
        // accepted, 4294967296 is refused with the error placed at the digits.
        const std::optional<std::uint64_t> value = parse_integer(digits);
        // A number past 32 bits is refused rather than cut down to its low bits.
        if (!value || *value > std::numeric_limits<std::uint32_t>::max()) {
            return std::unexpected(FidlError::integer_conversion(std::string(digits)).found_at(digits));
        }
        return static_cast<std::uint32_t>(*value);
    }
    // Reached when the node has no children, or only annotation blocks.
    return program_bug("If Version node exists it should have a major and minor version");
}

}  // namespace

Result<Version> build_version(std::string_view source, const Publisher& tree, NodeIndex node) {
    const parser::Node version_node = tree.get_node(node);
    // Both numbers start out absent, and one whose child never comes stays so without an error.
    Version version{version_node.start, version_node.end, std::nullopt, std::nullopt};
    for (NodeIndex child : tree.children(node)) {
        const Rules rule = rule_of(tree, child);
        if (is_skipped(rule)) {
            continue;
        }
        if (rule != Rules::major && rule != Rules::minor) {
            return unexpected_node(tree, child, location);
        }
        auto number = version_number(source, tree, child);
        if (!number) {
            return pass_up(number);
        }
        (rule == Rules::major ? version.major : version.minor) = *number;
    }
    return version;
}

Result<void> set_version(std::optional<Version>& slot, std::string_view source, const Publisher& tree,
                         NodeIndex node) {
    // Built before the slot is looked at, so a second version that is itself malformed reports its
    // own error, not the duplicate. The slot is written only on success and otherwise keeps what
    // it held.
    auto version = build_version(source, tree, node);
    if (!version) {
        return pass_up(version);
    }
    if (slot) {
        return std::unexpected(FidlError::duplicate_version(*slot));
    }
    slot = std::move(*version);
    return {};
}

}  // namespace velmora::collect
