// Replays every input in fuzz/regressions (findings of the fuzzer, and
// hostile inputs kept beside them) down the fuzzer's road: each must end in a
// model or an error, with the parser's modes agreeing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/utf8.hpp"
#include "fidl_road.hpp"

namespace velmora {
namespace {

std::vector<std::filesystem::path> regression_inputs() {
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(VELMORA_REGRESSIONS_DIR)) {
        if (entry.is_regular_file() && entry.path().filename().string().front() != '.') {
            inputs.push_back(entry.path());
        }
    }
    std::ranges::sort(inputs);
    return inputs;
}

TEST(FuzzRegressions, EveryInputEndsInAModelOrAnError) {
    const auto inputs = regression_inputs();
    ASSERT_FALSE(inputs.empty());
    for (const auto& path : inputs) {
        std::string text(std::filesystem::file_size(path), '\0');
        std::ifstream file(path, std::ios::binary);
        file.read(text.data(), static_cast<std::streamsize>(text.size()));
        ASSERT_TRUE(file) << path;
        // The fuzzer skips what the Python roads never hand over.
        if (!is_valid_utf8(text)) {
            continue;
        }
        const auto finding = fuzz::run_road(text);
        EXPECT_FALSE(finding.has_value()) << path.filename() << ": " << finding.value_or("");
    }
}

}  // namespace
}  // namespace velmora
