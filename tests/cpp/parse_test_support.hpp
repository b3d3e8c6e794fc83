// Helpers shared by the parser tests: flattening trees and capturing the
// refusal line.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "parser/parse.hpp"
#include "parser/publisher.hpp"
#include "parser/rule_id.hpp"

namespace velmora::parser {
// Rule names instead of bytes in test failure messages.
inline void PrintTo(Rules rule, std::ostream* out) { *out << rule_name(rule); }
}  // namespace velmora::parser

namespace velmora::parser::testing {

struct FlatNode {
    NodeIndex index;
    Rules rule;
    Pos start;
    Pos end;
    NodeIndex parent;  // the root is its own parent

    bool operator==(const FlatNode&) const = default;
};

// The pruned tree as (index, rule, span, parent) rows in index order.
inline std::vector<FlatNode> flatten(const Publisher& tree) {
    std::vector<FlatNode> rows(tree.size(), FlatNode{0, Rules::Grammar, 0, 0, 0});
    for (NodeIndex i = 0; i < tree.size(); ++i) {
        for (NodeIndex child : tree.children(i)) {
            Node n = tree.get_node(child);
            rows[child] = {child, n.rule, n.start, n.end, i};
        }
    }
    return rows;
}

struct Outcome {
    std::optional<Publisher> tree;
    std::string printed;
    int writes = 0;
};

inline void capture_line(void* context, std::string_view line) {
    auto* outcome = static_cast<Outcome*>(context);
    outcome->printed.append(line);
    ++outcome->writes;
}

inline Outcome parse_capturing(std::string_view text, ParseOptions options = {}) {
    Outcome outcome;
    outcome.tree = parse(text, FailureSink{capture_line, &outcome}, options);
    return outcome;
}

inline std::string shared_dir() {
    if (const char* dir = std::getenv("VELMORA_SHARED_DIR")) {
        return dir;
    }
#ifdef VELMORA_SHARED_DIR
    return VELMORA_SHARED_DIR;
#else
    return "";
#endif
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The .fidl files of the real corpus, sorted; none when the shared folder
// is not named or holds no corpus.
inline std::vector<std::string> corpus_files() {
    std::vector<std::string> paths;
    std::filesystem::path root = shared_dir() + "/corpus/real";
    std::error_code error;
    if (shared_dir().empty() || !std::filesystem::is_directory(root, error)) {
        return paths;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
        if (entry.is_regular_file() && entry.path().extension() == ".fidl") {
            paths.push_back(entry.path().string());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// A text from the project's generator, made in the temp dir and read back;
// empty when the generator is not at hand.
inline std::string generate(const std::string& size, int seed, const std::string& flags = "") {
    std::string tool = shared_dir() + "/tools/gen_fidl.py";
    if (shared_dir().empty() || !std::ifstream(tool)) {
        return "";
    }
    const char* python = std::getenv("VELMORA_PYTHON");
    // Named by process, since ctest runs tests side by side.
    std::string out = ::testing::TempDir() + "velmora_gen_" + std::to_string(getpid()) + "_" +
                      size + "_" + std::to_string(seed) + ".fidl";
    std::string command = std::string(python != nullptr ? python : "python3") + " " + tool +
                          " --bytes " + size + " --seed " + std::to_string(seed) + " " + flags + " -o " + out;
    if (std::system(command.c_str()) != 0) {
        return "";
    }
    std::string text = read_file(out);
    std::remove(out.c_str());
    return text;
}

// A few generated files of different kinds (plain, CR LF line ends, commas
// between enumerators); none when the generator is not at hand.
inline std::vector<std::string> generated_texts() {
    std::vector<std::string> texts;
    for (const auto& [size, seed, flags] :
         {std::tuple{"8k", 2, ""}, std::tuple{"16k", 3, "--crlf"}, std::tuple{"8k", 4, "--commas"}}) {
        std::string text = generate(size, seed, flags);
        if (!text.empty()) {
            texts.push_back(std::move(text));
        }
    }
    return texts;
}

}  // namespace velmora::parser::testing
