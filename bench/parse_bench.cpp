// Parse speed, node counts and native stack use per nesting level.
//
// Not part of the CMake build; build it against a Release core library:
//   g++ -std=c++23 -O2 -I src bench/parse_bench.cpp <build>/libvelmora_core.a -lpthread -o parse_bench
//   ./parse_bench [--fast-only] FILE...
//   ./parse_bench --once exact|predictive FILE
//   ./parse_bench --many FILE...      (e.g. every file of a corpus)
//   ./parse_bench --refused FILE...   (texts the parser refuses)
// For each file: the exact engine without shortcuts (left out with
// --fast-only: it is slow), with them, and the predictive path alone and
// through the driver; then the per-call cost of a tiny text.
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "collect/error_notes.hpp"
#include "parser/farthest_failure.hpp"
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

double cpu_now() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Best wall-clock and best process CPU time (the steadier figure on a shared
// machine) of several runs.
struct Timing {
    double wall = 1e30;
    double cpu = 1e30;
};

template <class Run>
Timing best_of(int runs, Run run) {
    Timing best;
    for (int i = 0; i < runs; ++i) {
        auto wall_start = std::chrono::steady_clock::now();
        double cpu_start = cpu_now();
        run();
        best.cpu = std::min(best.cpu, cpu_now() - cpu_start);
        best.wall =
            std::min(best.wall,
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count());
    }
    return best;
}

std::string speeds(Timing t, double bytes) {
    char line[128];
    std::snprintf(line, sizeof line, "%.2f ms = %.1f MB/s wall, %.2f ms = %.1f MB/s cpu", t.wall * 1e3,
                  bytes / t.wall / 1e6, t.cpu * 1e3, bytes / t.cpu / 1e6);
    return line;
}

// The exact engine alone.
void bench_file(const char* path, bool shortcuts) {
    std::string text = read_file(path);
    ParseOptions options{.shortcuts = shortcuts, .predict = false};
    std::size_t pruned = 0;
    bool accepted = false;
    Timing t = best_of(5, [&] {
        auto tree = parse(text, FailureSink{discard, nullptr}, options);
        accepted = tree.has_value();
        pruned = tree ? tree->size() : 0;
    });
    Source source(text);
    Context context(source, shortcuts ? &rule_start_sets() : nullptr);
    invoke_rule(Rules::Grammar, context, 0, source, 0, rule_body(Rules::Grammar));
    double bytes = static_cast<double>(text.size());
    std::printf(
        "%s (exact engine, shortcuts %s): %zu bytes, accepted %d, %s, raw nodes %zu (%.3f/byte), "
        "pruned nodes %zu (%.4f/byte), memo hits %zu\n",
        path, shortcuts ? "on" : "off", text.size(), accepted, speeds(t, bytes).c_str(),
        context.store().size(), static_cast<double>(context.store().size()) / bytes, pruned,
        static_cast<double>(pruned) / bytes, context.store().hits().size());
}

// The predictive path alone, and the driver with it (what callers get).
void bench_predicted(const char* path) {
    std::string text = read_file(path);
    Source source(text);
    std::size_t nodes = 0;
    bool accepted = false;
    Timing alone = best_of(5, [&] {
        auto tree = predict(source);
        accepted = tree.has_value();
        nodes = tree ? tree->size() : 0;
    });
    Timing driven = best_of(5, [&] { auto tree = parse(text, FailureSink{discard, nullptr}); });
    double bytes = static_cast<double>(text.size());
    std::printf("%s (predictive path): %zu bytes, accepted %d, nodes %zu, %s; through the driver %s\n", path,
                text.size(), accepted, nodes, speeds(alone, bytes).c_str(), speeds(driven, bytes).c_str());
}

// Per-call cost through the driver of a tiny accepted text, and of a tiny
// text the predictive path gives up on, with and without that path.
void bench_tiny() {
    const std::string accepted = "package a.b\ninterface I {\n  attribute UInt8 level\n}\n";
    const std::string refused = "package a.b\ninterface I {\n  attribute UInt8 level\n  broadcast b { }\n}\n";
    for (const std::string* text : {&accepted, &refused}) {
        for (bool predicted : {false, true}) {
            ParseOptions options{.predict = predicted};
            constexpr int calls = 100000;
            Timing t = best_of(5, [&] {
                for (int i = 0; i < calls; ++i) {
                    auto tree = parse(*text, FailureSink{discard, nullptr}, options);
                    if (tree.has_value() != (text == &accepted)) {
                        std::abort();
                    }
                }
            });
            std::printf("tiny %s text (%zu bytes), %s: %.0f ns per call (cpu)\n",
                        text == &accepted ? "accepted" : "refused", text->size(),
                        predicted ? "with the predictive path" : "exact engine alone", t.cpu / calls * 1e9);
        }
    }
}

// A refused text: the refusal itself (through the driver, as callers get
// it), and what finding its place and making the note add, in all and each
// on its own.
void bench_refused(const char* path) {
    std::string text = read_file(path);
    Parsed refused;
    Timing refusal = best_of(3, [&] {
        refused = parse_with_cutoff(text, FailureSink{discard, nullptr});
        if (refused.tree.has_value()) {
            std::abort();
        }
    });
    std::string note;
    Timing details = best_of(3, [&] {
        auto failure = find_farthest_failure(text, refused);
        if (!failure) {
            std::abort();
        }
        note = velmora::collect::refusal_details(std::nullopt, text, *failure).note;
    });
    std::optional<FarthestFailure> failure;
    Timing recording = best_of(3, [&] { failure = find_farthest_failure(text, refused); });
    Timing noting =
        best_of(3, [&] { note = velmora::collect::refusal_details(std::nullopt, text, *failure).note; });
    double bytes = static_cast<double>(text.size());
    std::printf(
        "%s: %zu bytes refused in %s; the details add %s (%.2fx the refusal, cpu): the recording run %.2f "
        "ms, "
        "the note %.2f ms (cpu)\n  %s\n",
        path, text.size(), speeds(refusal, bytes).c_str(), speeds(details, bytes).c_str(),
        details.cpu / refusal.cpu, recording.cpu * 1e3, noting.cpu * 1e3,
        note.substr(0, note.find('\n')).c_str());
}

// Many small files (a corpus), each parsed once per run, with and without
// the predictive path: what a project load of real files costs the parser.
void bench_many(const std::vector<std::string>& paths) {
    std::vector<std::string> texts;
    std::size_t bytes = 0;
    for (const std::string& path : paths) {
        texts.push_back(read_file(path.c_str()));
        bytes += texts.back().size();
    }
    for (bool predicted : {false, true}) {
        ParseOptions options{.predict = predicted};
        std::size_t accepted = 0;
        Timing t = best_of(20, [&] {
            accepted = 0;
            for (const std::string& text : texts) {
                accepted += parse(text, FailureSink{discard, nullptr}, options).has_value() ? 1 : 0;
            }
        });
        std::printf("%zu files (%zu accepted), %zu bytes, %s: %.2f us per file (cpu), %.1f MB/s\n",
                    texts.size(), accepted, bytes,
                    predicted ? "with the predictive path" : "exact engine alone",
                    t.cpu / static_cast<double>(texts.size()) * 1e6,
                    static_cast<double>(bytes) / t.cpu / 1e6);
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

// The recording run of a refused text, whose frames are larger.
void* run_recording(void*) {
    Parsed refused = parse_with_cutoff(deep_text, FailureSink{discard, nullptr});
    if (!find_farthest_failure(deep_text, refused)) {
        std::abort();
    }
    return nullptr;
}

std::size_t stack_used(const std::string& text, void* (*run)(void*) = run_parse) {
    deep_text = text;
    std::vector<unsigned char> stack(stack_size);
    std::memset(stack.data(), 0xA5, stack.size());
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack.data(), stack.size());
    pthread_t thread;
    pthread_create(&thread, &attr, run, nullptr);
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
    // One parse through the driver and nothing else, for instruction counts:
    //   valgrind --tool=callgrind ./parse_bench --once exact|predictive FILE
    if (argc == 4 && std::strcmp(argv[1], "--once") == 0) {
        std::string text = read_file(argv[3]);
        ParseOptions options{.predict = std::strcmp(argv[2], "predictive") == 0};
        auto tree = parse(text, FailureSink{discard, nullptr}, options);
        std::printf("%s: accepted %d, %zu nodes\n", argv[2], tree.has_value(), tree ? tree->size() : 0);
        return 0;
    }
    if (argc > 2 && std::strcmp(argv[1], "--refused") == 0) {
        for (int i = 2; i < argc; ++i) {
            bench_refused(argv[i]);
        }
        return 0;
    }
    if (argc > 2 && std::strcmp(argv[1], "--many") == 0) {
        bench_many(std::vector<std::string>(argv + 2, argv + argc));
        return 0;
    }
    bool fast_only = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fast-only") == 0) {
            fast_only = true;
            continue;
        }
        if (!fast_only) {
            bench_file(argv[i], false);
        }
        bench_file(argv[i], true);
        bench_predicted(argv[i]);
    }
    bench_tiny();
    // Each exponent nests two invocations (exponent, integer).
    std::size_t shallow = stack_used(exponent_text(100));
    std::size_t deep = stack_used(exponent_text(900));
    std::size_t cut = stack_used(exponent_text(100000));
    std::printf(
        "stack: %zu bytes at 100 exponents, %zu at 900 -> %.0f bytes per invocation level; "
        "%zu bytes for a chain cut at the depth bound (%u levels)\n",
        shallow, deep, static_cast<double>(deep - shallow) / 1600.0, cut, max_rule_depth);
    // Refused: both runs, the first at the depth bound, the second at its
    // larger frames (recording_stack_bytes must hold it).
    std::size_t recorded = stack_used(exponent_text(100000) + "?", run_recording);
    std::printf(
        "stack: %zu bytes for a refused chain cut at the depth bound, with its recording run "
        "(which gets %zu on a small stack)\n",
        recorded, recording_stack_bytes);
}
