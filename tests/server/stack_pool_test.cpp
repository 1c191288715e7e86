#include "server/stack_pool.hpp"

#include <pthread.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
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

// A word near the low end of the running thread's stack, far below its frames: a fresh
// mapping holds zero there, a kept stack what its last thread left.
std::atomic_ref<std::uintptr_t> low_word() {
    auto const range = own_stack();
    return std::atomic_ref<std::uintptr_t>(*reinterpret_cast<std::uintptr_t*>(range.low + 64));
}

// What a thread leaves in its stack's low word, for a later thread to tell a kept stack.
constexpr std::uintptr_t stack_mark = 0x6b657374726f;

// Waits until this process's thread `tid` has ended. The kernel clears the word that
// tells the pool a stack is free before the thread leaves /proc, so the stack that
// thread ran on may be lent again by then.
void wait_until_ended(pid_t tid) {
    auto const entry = "/proc/self/task/" + std::to_string(tid);
    for (int i = 0; i < 10000 && std::filesystem::exists(entry); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(std::filesystem::exists(entry)) << "thread " << tid << " never ended";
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
    bool reused = false;
    for (int i = 0; i < 200 && !reused; ++i) {
        std::promise<std::tuple<bool, bool, pid_t>> seen;
        ASSERT_TRUE(pool().spawn([&seen] {
            bool const fresh = initialised == 7 && zeroed == 0 && errno == 0;
            initialised = 1;
            zeroed = 1;
            errno = EIO;
            // The mark, not the address: the system may map a new stack where a freed one was.
            bool const kept = low_word().load(std::memory_order_relaxed) == stack_mark;
            low_word().store(stack_mark, std::memory_order_relaxed);
            seen.set_value({kept, fresh, ::gettid()});
        }));
        auto const [kept, fresh, tid] = seen.get_future().get();
        EXPECT_TRUE(fresh) << "thread " << i;
        reused = kept;
        wait_until_ended(tid);
    }
    EXPECT_TRUE(reused);
}

}  // namespace

namespace {

std::size_t live_threads() {
    std::size_t count = 0;
    for (auto const& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++count;
    }
    return count;
}

void wait_for_threads(std::size_t count) {
    for (int i = 0; i < 2000 && live_threads() > count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(live_threads(), count);
}

// Starts `count` bodies that run together until `release` opens.
void hold(server::StackPool& pool, int count, std::latch& started, std::latch& release,
          std::function<void()> const& body = [] {}) {
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(pool.spawn([&started, &release, body] {
            body();
            started.count_down();
            release.wait();
        }));
    }
    started.wait();
}

}  // namespace

// Stacks whose threads have ended are kept for the next threads, however many other
// threads still run, up to 64 free stacks; a stack is marked by the thread that ran on
// it, so a later thread tells a kept stack from a new mapping.
TEST(StackPoolTest, KeepsUpTo64FreeStacksWhateverNumberStillRuns) {
    struct Case {
        int running;
        int ended;
        int kept;
    } const cases[] = {
        {0, 8, 8},
        {70, 8, 8},
        {100, 30, 30},
        {0, 100, 64},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.running << " running, " << c.ended << " ended");
        auto pool = std::make_unique<server::StackPool>();
        auto const before = live_threads();

        std::latch running_started(c.running), running_release(1);
        hold(*pool, c.running, running_started, running_release);

        std::latch ended_started(c.ended), ended_release(1);
        hold(*pool, c.ended, ended_started, ended_release,
             [] { low_word().store(stack_mark, std::memory_order_relaxed); });
        ended_release.count_down();
        wait_for_threads(before + c.running);

        std::atomic<int> kept = 0;
        std::latch next_started(c.ended), next_release(1);
        hold(*pool, c.ended, next_started, next_release, [&kept] {
            if (low_word().load(std::memory_order_relaxed) == stack_mark) ++kept;
        });
        EXPECT_EQ(kept.load(), c.kept);
        next_release.count_down();
        running_release.count_down();
        wait_for_threads(before);
        pool.reset();  // once its threads have all ended
    }
}
