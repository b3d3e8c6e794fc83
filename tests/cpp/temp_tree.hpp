// A fresh directory under /tmp for a test's files, removed with everything
// below it.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace velmora::test_data {

class TempTree {
public:
    TempTree() {
        std::string pattern = "/tmp/velmora-tree-XXXXXX";
        const char* made = ::mkdtemp(pattern.data());
        if (made == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        root_ = made;
    }
    ~TempTree() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& root() const { return root_; }
    std::string at(const std::string& relative) const { return root_ + "/" + relative; }

    void dir(const std::string& relative) const { std::filesystem::create_directories(at(relative)); }
    // Writes `text` to the file at `relative`, making the folders on the way;
    // returns its path.
    std::string write(const std::string& relative, const std::string& text) const {
        std::filesystem::create_directories(std::filesystem::path(at(relative)).parent_path());
        std::ofstream(at(relative), std::ios::binary) << text;
        return at(relative);
    }
    void file(const std::string& relative) const { write(relative, "x"); }
    void link(const std::string& relative, const std::string& target) const {
        ASSERT_EQ(::symlink(target.c_str(), at(relative).c_str()), 0) << relative;
    }

private:
    std::string root_;
};

}  // namespace velmora::test_data
