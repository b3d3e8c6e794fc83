// Inputs of the tests that come from files: the example texts, texts from
// the project's generator, and the real-world corpus when the environment
// names its folder.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

namespace velmora::test_data {

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The .fidl files below a folder, sorted, so that runs are repeatable.
inline std::vector<std::string> fidl_files_below(const std::filesystem::path& root) {
    std::vector<std::string> paths;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
        if (entry.is_regular_file() && entry.path().extension() == ".fidl") {
            paths.push_back(entry.path().string());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The project's example texts, the refused ones included.
inline std::vector<std::string> example_text_files() { return fidl_files_below(VELMORA_TEXTS_DIR); }

// The files of the example project that the README shows.
inline std::vector<std::string> example_project_files() { return fidl_files_below(VELMORA_EXAMPLES_DIR); }

// The corpus folder named by VELMORA_CORPUS_DIR (it holds real/), or empty.
inline std::string corpus_dir() {
    const char* dir = std::getenv("VELMORA_CORPUS_DIR");
    return dir != nullptr ? dir : "";
}

// Under VELMORA_REQUIRE_CORPUS=1 (as in CI) a corpus test that cannot run
// is a failure, not a skip.
inline bool corpus_required() {
    const char* required = std::getenv("VELMORA_REQUIRE_CORPUS");
    return required != nullptr && std::string(required) == "1";
}

// The real files of the corpus; empty when VELMORA_CORPUS_DIR is unset. A
// variable that names a folder without real/ in it is a mistake of the
// caller, reported as a failure.
inline std::vector<std::string> corpus_files() {
    if (corpus_dir().empty()) {
        return {};
    }
    std::filesystem::path root = std::filesystem::path(corpus_dir()) / "real";
    std::error_code error;
    if (!std::filesystem::is_directory(root, error)) {
        ADD_FAILURE() << "VELMORA_CORPUS_DIR=" << corpus_dir() << " holds no folder real/";
        return {};
    }
    return fidl_files_below(root);
}

inline std::string shell_quoted(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// A text from scripts/generate_fidl.py, made in the temp dir and read back.
// The interpreter is VELMORA_PYTHON, else the one the build was configured
// with. A generator that fails is a test failure, and the text is empty.
inline std::string generate(const std::string& size, int seed, const std::string& flags = "") {
    const char* python = std::getenv("VELMORA_PYTHON");
    // Named by process, since ctest runs tests side by side.
    std::string out = ::testing::TempDir() + "velmora_gen_" + std::to_string(getpid()) + "_" + size + "_" +
                      std::to_string(seed) + ".fidl";
    std::string command = shell_quoted(python != nullptr ? python : VELMORA_PYTHON) + " " +
                          shell_quoted(VELMORA_GENERATOR) + " --bytes " + size + " --seed " +
                          std::to_string(seed) + " " + flags + " -o " + shell_quoted(out);
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "the generator failed: " << command;
        return "";
    }
    std::string text = read_file(out);
    std::remove(out.c_str());
    return text;
}

// Generated files of every kind the generator's flags ask for: plain, CR LF
// line ends, commas between enumerators, every layout the language allows,
// and their mixtures.
inline std::vector<std::string> generated_texts() {
    std::vector<std::string> texts;
    for (const auto& [size, seed, flags] :
         {std::tuple{"8k", 2, ""}, std::tuple{"16k", 3, "--crlf"}, std::tuple{"8k", 4, "--commas"},
          std::tuple{"16k", 5, "--every-form"}, std::tuple{"8k", 6, "--crlf --commas"},
          std::tuple{"16k", 7, "--every-form --crlf --commas"}}) {
        texts.push_back(generate(size, seed, flags));
    }
    return texts;
}

// The files of a generated tree (`flags` after --project DIR), read back;
// the tree is made in the temp dir and removed.
inline std::vector<std::string> generated_project(const std::string& flags) {
    const char* python = std::getenv("VELMORA_PYTHON");
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("velmora_project_" + std::to_string(getpid()));
    std::error_code error;
    std::filesystem::remove_all(dir, error);
    std::string command = shell_quoted(python != nullptr ? python : VELMORA_PYTHON) + " " +
                          shell_quoted(VELMORA_GENERATOR) + " --project " + shell_quoted(dir.string()) + " " +
                          flags;
    std::vector<std::string> texts;
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "the generator failed: " << command;
        return texts;
    }
    for (const std::string& path : fidl_files_below(dir)) {
        texts.push_back(read_file(path));
    }
    std::filesystem::remove_all(dir, error);
    return texts;
}

}  // namespace velmora::test_data

// Skips the current test, or fails it when the run requires the corpus.
#define VELMORA_SKIP_WITHOUT_CORPUS(why)                                         \
    do {                                                                         \
        if (::velmora::test_data::corpus_required()) {                           \
            FAIL() << why << " (VELMORA_REQUIRE_CORPUS=1 makes this a failure)"; \
        }                                                                        \
        GTEST_SKIP() << why;                                                     \
    } while (false)
