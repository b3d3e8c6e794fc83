#include "collect/annotation.hpp"

#include <optional>
#include <string>

#include "collect/tree_reading.hpp"

namespace velmora::collect {

namespace {

constexpr std::string_view location = "Annotation::new";

// One `annotation` node; nothing when the node holds neither part.
Result<std::optional<Annotation>> read_annotation(std::string_view source, const Publisher& tree,
                                                  NodeIndex node) {
    std::optional<Text> name;
    std::optional<Text> contents;
    for (NodeIndex child : tree.children(node)) {
        switch (rule_of(tree, child)) {
        case Rules::annotation_name: name = node_text(source, tree, child); break;
        case Rules::annotation_content: contents = node_text(source, tree, child); break;
        default: return unexpected_node(tree, child, location);
        }
    }
    if (!name && !contents) {
        return std::nullopt;
    }
    // Empty contents leave no node behind (empty matches are pruned): a name
    // alone is an annotation with empty contents. Contents alone cannot be.
    if (!name) {
        return program_bug("Name and Contents should exist together");
    }
    return Annotation{*name, contents.value_or(Text())};
}

// The annotations of one annotation block, in source order.
Result<List<Annotation>> build_annotations(std::string_view source, const Publisher& tree, NodeIndex block,
                                           BuildMemory& memory) {
    ListBuilder<Annotation> annotations(memory.arena, count_children(tree, block, Rules::annotation));
    for (NodeIndex child : tree.children(block)) {
        const Rules rule = rule_of(tree, child);
        if (rule != Rules::annotation) {
            return unexpected_node(tree, child, location);
        }
        auto annotation = read_annotation(source, tree, child);
        if (!annotation) {
            return pass_up(annotation);
        }
        if (*annotation) {
            annotations.push_back(**annotation);
        }
    }
    return annotations.list();
}

}  // namespace

Result<void> set_annotations(List<Annotation>& slot, std::string_view source, const Publisher& tree,
                             NodeIndex block, BuildMemory& memory) {
    auto annotations = build_annotations(source, tree, block, memory);
    if (!annotations) {
        return pass_up(annotations);
    }
    slot = *annotations;
    return {};
}

}  // namespace velmora::collect
