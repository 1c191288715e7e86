#include "server/stack_pool.hpp"

#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

// glibc leaves a stack given by the caller, and the kernel's clear-on-exit word once the
// thread has changed it, to the caller; other C libraries keep that word for themselves
// (musl frees its thread-list lock through it).
#if !defined(__GLIBC__) || !defined(__linux__)
#error "StackPool needs glibc on Linux"
#endif

namespace server {

struct StackPool::Stack {
    void* mapping = nullptr;
    std::size_t mapping_size = 0;
    // Non-zero while a thread may still run on the stack; the kernel stores 0 when that
    // thread has ended.
    int running = 0;
    // The next stack handed back (Returns).
    Stack* next = nullptr;

    std::atomic_ref<int> state() { return std::atomic_ref<int>(running); }
    bool ended() { return state().load(std::memory_order_acquire) == 0; }
    void unmap() { ::munmap(mapping, mapping_size); }
};

// The stacks that threads have handed back, newest first, pushed by the ending threads
// and taken all at once by the pool.
struct StackPool::Returns {
    std::atomic<Stack*> head = nullptr;

    void push(Stack* stack) {
        Stack* top = head.load(std::memory_order_relaxed);
        do {
            stack->next = top;
        } while (!head.compare_exchange_weak(top, stack, std::memory_order_release,
                                             std::memory_order_relaxed));
    }
    Stack* take_all() { return head.exchange(nullptr, std::memory_order_acquire); }
};

namespace {

// Free stacks beyond this many are unmapped again, so that a burst of connections does
// not keep its stacks for ever; so are free stacks of another size than the default.
constexpr std::size_t kept_stacks = 64;

std::size_t default_stack_size() {
    pthread_attr_t defaults;
    std::size_t size = 0;
    if (::pthread_getattr_default_np(&defaults) == 0) {
        ::pthread_attr_getstacksize(&defaults, &size);
        ::pthread_attr_destroy(&defaults);
    }
    return size != 0 ? size : std::size_t{8} << 20;
}

std::size_t page_size() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

struct Launch {
    StackPool::Stack* stack;
    StackPool::Returns* returns;
    std::move_only_function<void()> body;
};

void* run_pooled_thread(void* argument) {
    std::unique_ptr<Launch> launch(static_cast<Launch*>(argument));
    // From here on the kernel clears `running` when this thread has ended. glibc keeps
    // no watch on the exit of a detached thread that runs on a caller's stack.
    ::syscall(SYS_set_tid_address, &launch->stack->running);
    launch->body();
    auto* const stack = launch->stack;
    auto* const returns = launch->returns;
    launch.reset();
    // The last touch of the pool's.
    returns->push(stack);
    return nullptr;
}

}  // namespace

StackPool::StackPool() : returns_(std::make_unique<Returns>()) {}

StackPool::~StackPool() {
    collect_returns();
    for (auto& stack : free_) stack->unmap();
    for (auto& stack : ending_) {
        // A thread still ending runs on it, and the kernel will still write to it.
        if (stack->ended()) stack->unmap(); else (void)stack.release();
    }
    // Threads still running will hand their stacks back to it.
    if (lent_ > 0) (void)returns_.release();
}

void StackPool::collect_returns() {
    for (Stack* stack = returns_->take_all(); stack != nullptr;) {
        Stack* const next = stack->next;
        ending_.emplace_back(stack);
        --lent_;
        stack = next;
    }
}

void StackPool::take_back(std::size_t size) {
    collect_returns();
    auto const mapping_size = page_size() + size;
    for (std::size_t i = 0; i < ending_.size();) {
        if (!ending_[i]->ended()) {
            ++i;
            continue;
        }
        auto stack = std::move(ending_[i]);
        ending_[i] = std::move(ending_.back());
        ending_.pop_back();
        if (stack->mapping_size == mapping_size && free_.size() < kept_stacks) {
            free_.push_back(std::move(stack));
        } else {
            stack->unmap();
        }
    }
}

std::expected<StackPool::Stack*, int> StackPool::free_stack(std::size_t size) {
    take_back(size);
    auto const guard = page_size();
    while (!free_.empty()) {
        auto stack = std::move(free_.back());
        free_.pop_back();
        if (stack->mapping_size == guard + size) return stack.release();
        stack->unmap();
    }

    auto stack = std::make_unique<Stack>();
    stack->mapping_size = guard + size;
    stack->mapping = ::mmap(nullptr, stack->mapping_size, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE, -1, 0);
    if (stack->mapping == MAP_FAILED) return std::unexpected(errno);
    if (::mprotect(stack->mapping, guard, PROT_NONE) != 0) {
        int const error = errno;
        stack->unmap();
        return std::unexpected(error);
    }
    return stack.release();
}

std::expected<void, int> StackPool::spawn(std::move_only_function<void()> body) {
    // Read at every start, as glibc does, so that a changed default applies.
    auto const size = default_stack_size();
    auto found = free_stack(size);
    if (!found) return std::unexpected(found.error());
    // Lent to the thread, which hands it back; back to the free ones if none starts.
    std::unique_ptr<Stack> stack(*found);

    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    ::pthread_attr_setstack(&attributes, static_cast<char*>(stack->mapping) + page_size(), size);

    auto launch = std::make_unique<Launch>(stack.get(), returns_.get(), std::move(body));
    stack->state().store(1, std::memory_order_relaxed);
    pthread_t thread;
    int const error = ::pthread_create(&thread, &attributes, run_pooled_thread, launch.get());
    ::pthread_attr_destroy(&attributes);
    if (error != 0) {
        stack->state().store(0, std::memory_order_relaxed);
        free_.push_back(std::move(stack));
        return std::unexpected(error);
    }
    (void)launch.release();
    (void)stack.release();
    ++lent_;
    return {};
}

}  // namespace server
