#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <stdexcept>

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
        ASSERT_EQ(::pthread_getattr_np(::pthread_self(), &attributes), 0);
        void* low = nullptr;
        ::pthread_attr_getstack(&attributes, &low, &stack_size);
        ::pthread_attr_destroy(&attributes);
        const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        const auto bottom = reinterpret_cast<std::uintptr_t>(low);
        frame_inside = bottom < frame && frame < bottom + stack_size;
        sigset_t mask;
        ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        interrupt_blocked = ::sigismember(&mask, SIGINT) == 1;
    };
    ASSERT_TRUE(run_on_own_stack(std::size_t{3} << 20, look));
    EXPECT_TRUE(other_thread);
    EXPECT_GE(stack_size, std::size_t{3} << 20);
    EXPECT_TRUE(frame_inside);
    EXPECT_TRUE(interrupt_blocked);
    // The caller's own mask is as it was.
    sigset_t mask;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    EXPECT_EQ(::sigismember(&mask, SIGINT), 0);
}

TEST(OwnStack, WhatTheWorkThrowsReachesTheCaller) {
    auto raise = [] { throw std::runtime_error("from the other stack"); };
    EXPECT_THROW(run_on_own_stack(std::size_t{1} << 20, raise), std::runtime_error);
}

std::size_t mapped_bytes() {
    std::size_t pages = 0;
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
    EXPECT_LT(mapped_bytes(), before + stack_bytes);
    std::size_t during = 0;
    auto measure = [&] { during = mapped_bytes(); };
    ASSERT_TRUE(run_on_own_stack(stack_bytes, measure));
    EXPECT_GE(during, before + stack_bytes);
}

}  // namespace
}  // namespace velmora
