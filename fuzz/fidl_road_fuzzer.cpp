// libFuzzer entry: one input is one .fidl text, taken down the whole native
// road (fidl_road.hpp). A sanitizer report, a fault or a difference between
// the parser's roads is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "common/utf8.hpp"
#include "fidl_road.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The Python roads hand the parser valid UTF-8 only: str arguments are
    // encoded by Python, and files are checked before parsing.
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!velmora::is_valid_utf8(text)) {
        return -1;
    }
    if (auto finding = velmora::fuzz::run_road(text)) {
        std::fprintf(stderr, "finding: %s\n", finding->c_str());
        std::abort();
    }
    return 0;
}
