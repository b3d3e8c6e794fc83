// Parse speed, node counts and native stack use per nesting level.
//
// Not part of the CMake build; build it against a Release core library:
//   g++ -std=c++23 -O2 -I src bench/parse_bench.cpp <build>/libvelmora_core.a -lpthread -o parse_bench
//   ./parse_bench [--fast-only] FILE...
// For each file: the exact engine without shortcuts (left out with
// --fast-only: it is slow), with them, and the predictive path alone and
// through the driver; then the per-call cost of a tiny text.
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "parser/parse.hpp"
#include "parser/predict.hpp"
#include "parser/rules.hpp"
#include "parser/var_name.hpp"

using namespace velmora::parser;

namespace {

std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void discard(void*, std::string_view) {}

void bench_file(const char* path, bool shortcuts) {
    std::string text = read_file(path);
    ParseOptions options{.shortcuts = shortcuts, .predict = false};
    double best = 1e30;
    std::size_t pruned = 0;
    bool accepted = false;
    for (int run = 0; run < 5; ++run) {
        auto start = std::chrono::steady_clock::now();
        auto tree = parse(text, FailureSink{discard, nullptr}, options);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, seconds);
        accepted = tree.has_value();
        pruned = tree ? tree->size() : 0;
    }
    Source source(text);
    Context context(source, shortcuts ? &rule_start_sets() : nullptr);
    invoke_rule(Rules::Grammar, context, 0, source, 0, rule_body(Rules::Grammar));
    double bytes = static_cast<double>(text.size());
    std::printf("%s (shortcuts %s): %zu bytes, accepted %d, best %.3f s = %.1f MB/s, raw nodes %zu (%.3f/byte), "
                "pruned nodes %zu (%.4f/byte), memo hits %zu\n",
                path, shortcuts ? "on" : "off", text.size(), accepted, best, bytes / best / 1e6, context.store.size(),
                static_cast<double>(context.store.size()) / bytes, pruned,
                static_cast<double>(pruned) / bytes, context.store.hits().size());
}

// The predictive path alone, and the driver with it (what callers get).
void bench_predicted(const char* path) {
    std::string text = read_file(path);
    Source source(text);
    double best = 1e30;
    double best_driver = 1e30;
    std::size_t nodes = 0;
    bool accepted = false;
    for (int run = 0; run < 5; ++run) {
        auto start = std::chrono::steady_clock::now();
        auto tree = predict(source);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, seconds);
        accepted = tree.has_value();
        nodes = tree ? tree->size() : 0;
        start = std::chrono::steady_clock::now();
        auto driven = parse(text, FailureSink{discard, nullptr});
        best_driver = std::min(best_driver,
                               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    double bytes = static_cast<double>(text.size());
    std::printf("%s (predictive): %zu bytes, accepted %d, best %.4f s = %.1f MB/s, nodes %zu; "
                "driver best %.4f s = %.1f MB/s\n",
                path, text.size(), accepted, best, bytes / best / 1e6, nodes, best_driver,
                bytes / best_driver / 1e6);
}

// Per-call cost of a tiny accepted text through the driver, exact engine
// alone and with the predictive path.
void bench_tiny() {
    const std::string text = "package a.b\ninterface I {\n  attribute UInt8 level\n}\n";
    for (bool predicted : {false, true}) {
        ParseOptions options{.predict = predicted};
        constexpr int calls = 200000;
        double best = 1e30;
        for (int run = 0; run < 5; ++run) {
            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < calls; ++i) {
                auto tree = parse(text, FailureSink{discard, nullptr}, options);
                if (!tree) std::abort();
            }
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::printf("tiny text (%zu bytes), %s: %.0f ns per call\n", text.size(),
                    predicted ? "predictive path" : "exact engine", best / calls * 1e9);
    }
}

// Stack high-water mark of a parse, measured on a painted thread stack.
constexpr std::size_t stack_size = 16 << 20;
std::string deep_text;

void* run_parse(void*) {
    // The exact engine's nesting; the predictive path gives up on such chains.
    parse(deep_text, FailureSink{discard, nullptr}, ParseOptions{.predict = false});
    return nullptr;
}

std::size_t stack_used(const std::string& text) {
    deep_text = text;
    std::vector<unsigned char> stack(stack_size);
    std::memset(stack.data(), 0xA5, stack.size());
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack.data(), stack.size());
    pthread_t thread;
    pthread_create(&thread, &attr, run_parse, nullptr);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    std::size_t untouched = 0;
    while (untouched < stack.size() && stack[untouched] == 0xA5) {
        ++untouched;
    }
    return stack.size() - untouched;
}

std::string exponent_text(std::size_t exponents) {
    std::string chain = "1";
    for (std::size_t i = 0; i < exponents; ++i) {
        chain += "e1";
    }
    return "package a\ninterface I {\nenumeration E { A = " + chain + " }\n}\n";
}

}  // namespace

int main(int argc, char** argv) {
    bool fast_only = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fast-only") == 0) {
            fast_only = true;
            continue;
        }
        if (!fast_only) bench_file(argv[i], false);
        bench_file(argv[i], true);
        bench_predicted(argv[i]);
    }
    bench_tiny();
    // Each exponent nests two invocations (exponent, integer).
    std::size_t shallow = stack_used(exponent_text(100));
    std::size_t deep = stack_used(exponent_text(900));
    std::size_t cut = stack_used(exponent_text(100000));
    std::printf("stack: %zu bytes at 100 exponents, %zu at 900 -> %.0f bytes per invocation level; "
                "%zu bytes for a chain cut at the depth bound (%u levels)\n",
                shallow, deep, static_cast<double>(deep - shallow) / 1600.0, cut, max_rule_depth);
}
