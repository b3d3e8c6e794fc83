/*
 * Checks work run on separately created stacks by letting that work examine its own thread: its
 * identity, its stack bounds, its signal mask and the memory mapped by the process. The findings
 * travel back through captured locals or a shared struct, which the test reads once the call has
 * returned or the helper threads are joined. Memory is then measured again from outside, to see
 * that the stacks are gone. The probes rely on Linux interfaces such as /proc/self/statm and
 * pthread_getattr_np.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/mman.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <utility>
#include <stdexcept>
#include <vector>

#include "common/own_stack.hpp"

namespace velmora {
namespace {

TEST(OwnStack, RunsOnAThreadWithTheStackAskedForAndBlocksSignals) {
    const pthread_t caller = ::pthread_self();
    bool other_thread = false;
    std::size_t stack_size = 0;
    bool frame_inside = false;
    bool interrupt_blocked = false;
    auto look = [&] {
        other_thread = ::pthread_equal(::pthread_self(), caller) == 0;
        pthread_attr_t attributes;
        // Inside the lambda a failed ASSERT leaves only the lambda. The stack size then stays 0
        // and the flags below stay false, so the checks after the call fail too.
        ASSERT_EQ(::pthread_getattr_np(::pthread_self(), &attributes), 0);
        void* low = nullptr;
        ::pthread_attr_getstack(&attributes, &low, &stack_size);
        ::pthread_attr_destroy(&attributes);
        const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        const auto bottom = reinterpret_cast<std::uintptr_t>(low);
        // pthread_attr_getstack gives the lowest address, so the stack covers low up to low +
        // size. A current frame in that range shows the work really runs on the reported stack.
        frame_inside = bottom < frame && frame < bottom + stack_size;
        sigset_t mask;
        ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        interrupt_blocked = ::sigismember(&mask, SIGINT) == 1;
    };
    ASSERT_TRUE(run_on_own_stack(std::size_t{3} << 20, look));
    EXPECT_TRUE(other_thread);
    // At least 3 MiB rather than exactly that, which leaves room for rounding up.
    EXPECT_GE(stack_size, std::size_t{3} << 20);
    EXPECT_TRUE(frame_inside);
    EXPECT_TRUE(interrupt_blocked);
    // The caller's own mask is as it was.
    sigset_t mask;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    EXPECT_EQ(::sigismember(&mask, SIGINT), 0);
}

// An exception leaving a thread's start function would end the process through std::terminate, so
// it has to be carried across and thrown again with its type intact.
TEST(OwnStack, WhatTheWorkThrowsReachesTheCaller) {
    auto raise = [] { throw std::runtime_error("from the other stack"); };
    EXPECT_THROW(run_on_own_stack(std::size_t{1} << 20, raise), std::runtime_error);
}

std::size_t mapped_bytes() {
    std::size_t pages = 0;
    // The first field of statm is the total mapped size in pages; 1000 pages of 4096 bytes make
    // 4096000 bytes.
    std::ifstream("/proc/self/statm") >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// A stack left mapped (as the thread library caches its own) would count
// against an address-space limit for the rest of the process.
TEST(OwnStack, LeavesNoMappingBehind) {
    constexpr std::size_t stack_bytes = std::size_t{16} << 20;
    auto nothing = [] {};
    const std::size_t before = mapped_bytes();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(run_on_own_stack(stack_bytes, nothing));
    }
    // Even one of the three stacks left behind would add 16 MiB and reach this limit, while small
    // allocations stay well below it.
    EXPECT_LT(mapped_bytes(), before + stack_bytes);
    std::size_t during = 0;
    auto measure = [&] { during = mapped_bytes(); };
    ASSERT_TRUE(run_on_own_stack(stack_bytes, measure));
    // Shows that the measurement can see such a stack at all; without this, the check above could
    // pass for the wrong reason.
    EXPECT_GE(during, before + stack_bytes);
}

// True when no page of [low, low + bytes) is mapped any more.
bool unmapped(void* low, std::size_t bytes) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Goes page by page because msync over the whole range would fail with ENOMEM as soon as a
    // single page was missing. An empty range counts as unmapped, so callers check the size
    // separately.
    for (std::size_t at = 0; at < bytes; at += page) {
        if (::msync(static_cast<char*>(low) + at, page, MS_ASYNC) == 0 || errno != ENOMEM) {
            return false;
        }
    }
    return true;
}

TEST(OwnStack, HelperThreadsRunBesideTheCallerAndAreJoinedWhenTheyGo) {
    // Shared by all helpers, which write under the lock. It is declared before them and so
    // outlives them.
    struct Seen {
        std::mutex lock;
        std::vector<pthread_t> threads;
        std::vector<std::pair<void*, std::size_t>> stacks;
        int signals_open = 0;
    } seen;
    auto look = [](void* context) noexcept {
        Seen& into = *static_cast<Seen*>(context);
        pthread_attr_t attributes;
        void* low = nullptr;
        std::size_t size = 0;
        if (::pthread_getattr_np(::pthread_self(), &attributes) == 0) {
            ::pthread_attr_getstack(&attributes, &low, &size);
            ::pthread_attr_destroy(&attributes);
        }
        sigset_t mask;
        ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        const std::lock_guard held(into.lock);
        into.threads.push_back(::pthread_self());
        into.stacks.emplace_back(low, size);
        into.signals_open += ::sigismember(&mask, SIGINT) == 1 ? 0 : 1;
    };
    constexpr std::size_t stack_bytes = std::size_t{1} << 20;
    {
        // The closing brace destroys the helpers and joins their threads, which is why the code
        // after it reads seen without the lock.
        const HelperThreads helpers(3, stack_bytes, look, &seen);
        EXPECT_EQ(helpers.started(), 3u);
    }
    // All have run by the time the object is gone, each on a thread of its
    // own with the stack asked for, now unmapped, and no signal reaches them.
    ASSERT_EQ(seen.threads.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(::pthread_equal(seen.threads[i], ::pthread_self()), 0);
        EXPECT_GE(seen.stacks[i].second, stack_bytes);
        EXPECT_TRUE(unmapped(seen.stacks[i].first, seen.stacks[i].second)) << i;
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_EQ(::pthread_equal(seen.threads[i], seen.threads[j]), 0);
        }
    }
    EXPECT_EQ(seen.signals_open, 0);
}

}  // namespace
}  // namespace velmora
