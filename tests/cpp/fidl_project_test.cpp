#include "collect/fidl_project.hpp"
#include "common/utf8.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_tree.hpp"

namespace velmora::collect {
namespace {

using Paths = std::vector<std::string>;

using test_data::TempTree;

// Enters a directory and returns to the previous working directory on exit.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& dir) : saved_(::open(".", O_RDONLY | O_DIRECTORY)) {
        if (saved_ < 0 || ::chdir(dir.c_str()) != 0) {
            throw std::runtime_error("cannot enter " + dir);
        }
    }
    ~WorkingDirectory() {
        if (::fchdir(saved_) != 0) {
            std::abort();
        }
        ::close(saved_);
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    int saved_;
};

Paths sorted(Paths paths) {
    std::sort(paths.begin(), paths.end());
    return paths;
}

Paths walk(const std::string& dir) {
    auto result = collect_fidl_paths(dir);
    EXPECT_TRUE(result.has_value()) << dir << ": " << (result ? "" : result.error().plain());
    return result ? *result : Paths{};
}

// The descriptor the next open would get; unchanged after a walk when every
// listing was closed.
int lowest_free_descriptor() {
    const int probe = ::dup(0);
    ::close(probe);
    return probe;
}

TEST(HasFidlExtension, FollowsTheNameTable) {
    struct Case {
        const char* path;
        bool expected;
    };
    const Case cases[] = {
        {"a.fidl", true},
        {"a.b.fidl", true},
        {"..fidl", true},
        {".hidden.fidl", true},
        {".fidl", false},
        {"a.FIDL", false},
        {"a.Fidl", false},
        {"a.fidl.bak", false},
        {"a.fidl~", false},
        {"fidl", false},
        {"a.fid", false},
        {"a.", false},
        {"", false},
        {"..", false},
        {".", false},
        {"a.fidlx", false},
        {"a fidl", false},
        // Only the last component counts.
        {"dir/a.fidl", true},
        {"x.fidl/a", false},
        {"dir/.fidl", false},
        {"dir/..fidl", true},
        {"x.fidl/..", false},
        {"a.fidl/", false},
        {"/a.fidl", true},
        {"d.x/fidl", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(has_fidl_extension(c.path), c.expected) << "«" << c.path << "»";
    }
}

TEST(CollectFidlPaths, WalksNestedFoldersWithOrWithoutTrailingSlash) {
    TempTree tree;
    tree.file("proj/a.fidl");
    tree.file("proj/notes.txt");
    tree.file("proj/sub/b.fidl");
    tree.file("proj/sub/deeper/c.fidl");
    tree.file("proj/x.fidl/inner.fidl");  // a directory with the extension is walked into
    tree.dir("proj/x.fidl/empty");
    tree.dir("proj/.hidden");
    tree.file("proj/.hidden/.h.fidl");
    for (const char* ignored : {"a.FIDL", ".fidl", "a.fidl.bak", "sub/b.fidl~"}) {
        tree.file(std::string("proj/") + ignored);
    }

    const std::string proj = tree.at("proj");
    const Paths expected = sorted({proj + "/a.fidl", proj + "/sub/b.fidl", proj + "/sub/deeper/c.fidl",
                                   proj + "/x.fidl/inner.fidl", proj + "/.hidden/.h.fidl"});
    EXPECT_EQ(sorted(walk(proj)), expected);
    EXPECT_EQ(sorted(walk(proj + "/")), expected);

    // A relative dir stays relative.
    const WorkingDirectory inside(tree.root());
    EXPECT_EQ(sorted(walk("proj")), sorted({"proj/a.fidl", "proj/sub/b.fidl", "proj/sub/deeper/c.fidl",
                                            "proj/x.fidl/inner.fidl", "proj/.hidden/.h.fidl"}));
    EXPECT_EQ(sorted(walk("proj/sub/")), sorted({"proj/sub/b.fidl", "proj/sub/deeper/c.fidl"}));
}

// A plain recursive walk over the same tree, to pin the exact depth-first order
// (a subdirectory's files stand where it was met) against the listing order.
void reference_walk(const std::string& dir, Paths& out) {
    DIR* listing = ::opendir(dir.c_str());
    ASSERT_NE(listing, nullptr);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string path = dir + "/" + name;
        struct stat status{};
        if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            reference_walk(path, out);
        } else if (has_fidl_extension(name)) {
            out.push_back(path);
        }
    }
    ::closedir(listing);
}

TEST(CollectFidlPaths, KeepsListingOrderDepthFirst) {
    TempTree tree;
    for (int i = 0; i < 6; ++i) {
        const std::string top = "d" + std::to_string(i);
        tree.file(top + "/f" + std::to_string(i) + ".fidl");
        tree.file(top + "/skip.txt");
        tree.file("t" + std::to_string(i) + ".fidl");
        for (int j = 0; j < 4; ++j) {
            const std::string sub = top + "/s" + std::to_string(j);
            tree.file(sub + "/g" + std::to_string(j) + ".fidl");
            tree.file(sub + "/h" + std::to_string(j) + ".fidl");
            tree.file(sub + "/deep/k.fidl");
        }
    }
    Paths expected;
    reference_walk(tree.root(), expected);
    ASSERT_EQ(expected.size(), 6u + 6u + 6u * 4u * 3u);
    EXPECT_EQ(walk(tree.root()), expected);
}

TEST(CollectFidlPaths, AnythingButADirectoryGivesAnEmptyList) {
    TempTree tree;
    tree.file("x.fidl");
    tree.link("dangling", "nowhere");
    tree.link("loop", "loop");
    tree.dir("empty");
    tree.file("plain/notes.txt");
    const std::string with_nul = tree.root() + std::string("\0/x", 3);
    for (const std::string& dir :
         {tree.at("missing"), std::string(), tree.at("x.fidl"), tree.at("dangling"), tree.at("loop"),
          tree.at("x.fidl/"), tree.at("empty"), tree.at("plain"), with_nul}) {
        EXPECT_EQ(walk(dir), Paths{}) << "«" << dir << "»";
    }
}

TEST(CollectFidlPaths, FollowsLinksAndListsNonDirectories) {
    TempTree tree;
    tree.file("real/d.fidl");
    tree.file("target.txt");
    tree.dir("proj");
    tree.link("proj/linked", "../real");        // walked like a directory
    tree.link("proj/y.fidl", "../target.txt");  // a link to a file is listed
    tree.link("proj/z.fidl", "../nothing");     // dangling: not a directory, so listed
    tree.link("proj/other", "../target.txt");   // wrong extension
    ASSERT_EQ(::mkfifo(tree.at("proj/pipe.fidl").c_str(), 0600), 0);

    const std::string proj = tree.at("proj");
    EXPECT_EQ(sorted(walk(proj)),
              sorted({proj + "/linked/d.fidl", proj + "/y.fidl", proj + "/z.fidl", proj + "/pipe.fidl"}));
}

TEST(CollectFidlPaths, EndsOnLinkCyclesListingEachNonCyclicPathOnce) {
    TempTree tree;
    tree.file("top.fidl");
    tree.file("dir/a.fidl");
    tree.link("dir/loop", "..");  // back to the root
    tree.link("dir/self", ".");   // to itself
    tree.file("dir/sub/b.fidl");
    tree.link("dir/sub/up1", "../..");  // two links to the same ancestor
    tree.link("dir/sub/up2", "../../dir");
    tree.file("sibling/s.fidl");
    tree.link("dir/sub/side", "../../sibling");  // not on the descent path: walked

    const std::string& root = tree.root();
    EXPECT_EQ(sorted(walk(root)), sorted({root + "/top.fidl", root + "/dir/a.fidl", root + "/dir/sub/b.fidl",
                                          root + "/dir/sub/side/s.fidl", root + "/sibling/s.fidl"}));

    // Starting below, the ancestors are not on the descent path, so they are
    // walked through each link that reaches them.
    const std::string sub = tree.at("dir/sub");
    EXPECT_EQ(sorted(walk(sub)),
              sorted({sub + "/b.fidl", sub + "/side/s.fidl", sub + "/up1/top.fidl", sub + "/up1/dir/a.fidl",
                      sub + "/up1/sibling/s.fidl", sub + "/up2/a.fidl", sub + "/up2/loop/top.fidl",
                      sub + "/up2/loop/sibling/s.fidl"}));
}

TEST(CollectFidlPaths, FailsNamingTheFirstDirectoryTooDeepToName) {
    TempTree tree;
    const WorkingDirectory inside(tree.root());
    constexpr int depth = 10000;
    for (int level = 0; level < depth; ++level) {
        ASSERT_EQ(::mkdir("d", 0700), 0) << level;
        ASSERT_EQ(::chdir("d"), 0) << level;
        if (level == 100) {
            std::ofstream("found.fidl") << "x";
        }
        if (level == depth - 1) {
            std::ofstream("unreachable.fidl") << "x";
        }
    }

    const int free_before = lowest_free_descriptor();
    // The files below a path the system cannot take are not left out
    // silently: the walk fails, naming the first such directory.
    const auto result = collect_fidl_paths(tree.root());
    ASSERT_FALSE(result.has_value());
    std::string too_long = tree.root();
    while (too_long.size() < PATH_MAX) {
        too_long += "/d";
    }
    EXPECT_EQ(result.error().cause.os_code, ENAMETOOLONG);
    EXPECT_EQ(result.error().path, too_long);
    EXPECT_EQ(lowest_free_descriptor(), free_before);
    // Nor can such a path be where the walk starts.
    EXPECT_EQ(collect_fidl_paths(too_long).error().path, too_long);

    // Tear down from the bottom: paths this long cannot be removed by name.
    for (int level = 0; level < depth; ++level) {
        ::unlink("found.fidl");
        ::unlink("unreachable.fidl");
        ASSERT_EQ(::chdir(".."), 0);
        ASSERT_EQ(::rmdir("d"), 0) << level;
    }
}

// Entries whose own paths are too long to name are judged from their
// directory: only what the walk would keep or enter fails it.
TEST(CollectFidlPaths, JudgesEntriesPastTheLimitAsItWouldBelowIt) {
    TempTree tree;
    tree.file("top.fidl");
    tree.file("plain.txt");
    tree.dir("elsewhere");
    // A directory whose path leaves room for "/" and 8 bytes: every entry
    // below with a name of 9 bytes has a path of exactly PATH_MAX bytes.
    std::string deep = tree.root();
    while (deep.size() < PATH_MAX - 10) {
        const std::size_t room = PATH_MAX - 10 - deep.size() - 1;
        deep += "/" + std::string(room <= 255 ? room : 127, 'd');
        ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    }
    struct Case {
        const char* name;         // 9 bytes
        std::string link_target;  // empty: a real directory
        bool fails;
    };
    const Case cases[] = {
        {"file_link", tree.at("plain.txt"), false},
        {"dangles__", "nowhere", false},
        {"loop_link", "..", false},  // an ancestor: not entered again, as anywhere
        {"link.fidl", tree.at("plain.txt"), true},
        {"dir_link_", tree.at("elsewhere"), true},
        {"real_dir_", "", true},
    };
    for (const Case& c : cases) {
        const std::string entry = deep + "/" + c.name;
        ASSERT_EQ(entry.size(), std::size_t{PATH_MAX});
        {
            const WorkingDirectory inside(deep);
            if (c.link_target.empty()) {
                ASSERT_EQ(::mkdir(c.name, 0700), 0);
            } else {
                ASSERT_EQ(::symlink(c.link_target.c_str(), c.name), 0);
            }
        }
        const auto result = collect_fidl_paths(tree.root());
        if (c.fails) {
            ASSERT_FALSE(result.has_value()) << c.name;
            EXPECT_EQ(result.error().path, entry) << c.name;
        } else {
            EXPECT_EQ(result.value_or(Paths{}), Paths{tree.at("top.fidl")}) << c.name;
        }
        const WorkingDirectory inside(deep);
        ASSERT_EQ(c.link_target.empty() ? ::rmdir(c.name) : ::unlink(c.name), 0);
    }
}

// Sets the open-file limit so that only `allowed` more descriptors can be
// opened; restores it on destruction. Permission bits do not stop root, but
// this limit does.
class DescriptorLimit {
public:
    explicit DescriptorLimit(int allowed) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit tight = saved_;
        tight.rlim_cur = static_cast<rlim_t>(lowest_free_descriptor() + allowed);
        ::setrlimit(RLIMIT_NOFILE, &tight);
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

private:
    rlimit saved_{};
};

TEST(CollectFidlPaths, HoldsOneListingAtATime) {
    TempTree tree;
    tree.file("a.fidl");
    tree.file("sub/deeper/deepest/b.fidl");
    const int free_before = lowest_free_descriptor();
    {
        DescriptorLimit limit(0);
        const auto result = collect_fidl_paths(tree.root());
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().cause.os_code, EMFILE);
        EXPECT_EQ(result.error().plain(), "Too many open files (os error 24)");
    }
    {
        // A listing is read whole and closed before the walk goes below it.
        DescriptorLimit limit(1);
        EXPECT_EQ(sorted(walk(tree.root())),
                  sorted({tree.at("a.fidl"), tree.at("sub/deeper/deepest/b.fidl")}));
    }
    EXPECT_EQ(lowest_free_descriptor(), free_before);
}

TEST(LossyUtf8, ReplacesEachMaximalInvalidSubpartOnce) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const std::string r = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"", ""},
        {"plain/a.fidl", "plain/a.fidl"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a\x80"
         "b",
         "a" + r + "b"},
        {"\xFF\xFE", r + r},
        {"\xC0\xAF", r + r},                  // overlong lead bytes
        {"\xE0\x80\xAF", r + r + r},          // overlong three-byte form
        {"\xED\xA0\x80", r + r + r},          // surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {"\xF5\x80", r + r},
        {"\xE2\x82", r},         // truncated at the end
        {"\xE2\x82x", r + "x"},  // truncated before a valid byte
        {"\xF0\x9F\x98", r},
        {"\xF0\x9F\x98\xF0\x9F\x98\x80", r + "\xF0\x9F\x98\x80"},
        {"\xE2\x82\xC3\xA9", r + "\xC3\xA9"},
        {"a.\xC3"
         ".fidl",
         "a." + r + ".fidl"},
        {"\xED\x9F\xBF\xEE\x80\x80", "\xED\x9F\xBF\xEE\x80\x80"},  // edges around surrogates
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lossy_utf8(c.bytes), c.text) << testing::PrintToString(c.bytes);
    }
}

}  // namespace
}  // namespace velmora::collect
