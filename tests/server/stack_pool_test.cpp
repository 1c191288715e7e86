#include "server/stack_pool.hpp"

#include <pthread.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <future>
#include <latch>
#include <set>
#include <thread>
#include <vector>

namespace {

struct StackRange {
    std::uintptr_t low = 0;
    std::size_t size = 0;
    bool holds(void const* address) const {
        auto const at = reinterpret_cast<std::uintptr_t>(address);
        return at >= low && at < low + size;
    }
};

StackRange own_stack() {
    pthread_attr_t attributes;
    void* low = nullptr;
    std::size_t size = 0;
    if (::pthread_getattr_np(::pthread_self(), &attributes) == 0) {
        ::pthread_attr_getstack(&attributes, &low, &size);
        ::pthread_attr_destroy(&attributes);
    }
    return {reinterpret_cast<std::uintptr_t>(low), size};
}

// One pool for the whole run, never destroyed: like the listener's, it outlives the
// threads it starts, which are still ending when a test is over.
server::StackPool& pool() {
    static auto* const pool = new server::StackPool;
    return *pool;
}

std::size_t default_stack_size() {
    pthread_attr_t defaults;
    std::size_t size = 0;
    ::pthread_getattr_default_np(&defaults);
    ::pthread_attr_getstacksize(&defaults, &size);
    ::pthread_attr_destroy(&defaults);
    return size;
}

TEST(StackPoolTest, RunsBodiesAtOnceOnSeparateStacksOfTheDefaultSize) {
    constexpr int count = 6;
    std::latch all_running(count);
    std::vector<std::promise<std::pair<StackRange, bool>>> seen(count);
    for (auto& promise : seen) {
        ASSERT_TRUE(pool().spawn([&all_running, &promise] {
            int local = 0;
            auto const range = own_stack();
            // Every body holds its stack until all of them run.
            all_running.arrive_and_wait();
            promise.set_value({range, range.holds(&local)});
        }));
    }
    std::vector<StackRange> ranges;
    for (auto& promise : seen) {
        auto const [range, holds_local] = promise.get_future().get();
        EXPECT_TRUE(holds_local);
        EXPECT_EQ(range.size, default_stack_size());
        ranges.push_back(range);
    }
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        for (std::size_t j = i + 1; j < ranges.size(); ++j) {
            bool const apart = ranges[i].low + ranges[i].size <= ranges[j].low ||
                               ranges[j].low + ranges[j].size <= ranges[i].low;
            EXPECT_TRUE(apart) << i << " and " << j;
        }
    }
}

thread_local int initialised = 7;
thread_local int zeroed = 0;

// A stack is lent again only once its last thread has ended, and the next thread on it
// starts with its own fresh thread-local state, not what the last one left there.
TEST(StackPoolTest, AReusedStackStartsWithFreshThreadState) {
    std::set<std::uintptr_t> stacks;
    bool reused = false;
    for (int i = 0; i < 200 && !reused; ++i) {
        std::promise<std::pair<std::uintptr_t, bool>> seen;
        ASSERT_TRUE(pool().spawn([&seen] {
            bool const fresh = initialised == 7 && zeroed == 0 && errno == 0;
            initialised = 1;
            zeroed = 1;
            errno = EIO;
            seen.set_value({own_stack().low, fresh});
        }));
        auto const [stack, fresh] = seen.get_future().get();
        EXPECT_TRUE(fresh) << "thread " << i;
        reused = !stacks.insert(stack).second;
        // Time for the thread to end after its body, so that its stack is free again.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(reused);
}

}  // namespace
