#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <vector>

namespace server {

// Starts short-lived detached threads on stacks that are kept and reused.
//
// Why: when a thread with a stack of glibc's own ends, glibc hands its stack pages
// back (madvise) and unmaps stacks beyond a small cache; both make the kernel flush
// the TLB of every core that runs one of the process's threads. With one thread per
// connection that flush was most of the server's time. A stack given by the caller is
// left alone by glibc, so this pool maps each stack once (at the default stack size,
// with a guard page below it) and lends it again once its thread is gone.
//
// A stack is free again when the kernel says its thread has ended: each thread asks
// the kernel (set_tid_address) to clear a word of the pool's when it exits, which
// happens after the thread's last use of its stack. A thread hands its stack back to
// the pool as its last step, so the pool looks only at stacks whose threads are ending,
// never at the stacks of threads that still run (idle connections may be many).
// Only one thread (the listener) may call spawn.
class StackPool {
public:
    StackPool();
    ~StackPool();
    StackPool(StackPool const&) = delete;
    StackPool& operator=(StackPool const&) = delete;

    // Runs `body` on a new detached thread. Fails with the system error number when
    // no stack can be mapped or the thread cannot be started.
    std::expected<void, int> spawn(std::move_only_function<void()> body);

    struct Stack;
    struct Returns;

private:
    std::expected<Stack*, int> free_stack(std::size_t size);
    void collect_returns();
    void take_back(std::size_t size);

    // Stacks handed back by threads; left behind for them when the pool goes while
    // some still run.
    std::unique_ptr<Returns> returns_;
    // Stacks whose threads have not handed them back yet.
    std::size_t lent_ = 0;
    // Handed back, but the kernel has not yet said that their threads have ended.
    std::vector<std::unique_ptr<Stack>> ending_;
    // Ready for the next thread.
    std::vector<std::unique_ptr<Stack>> free_;
};

}  // namespace server
