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

    std::atomic_ref<int> state() { return std::atomic_ref<int>(running); }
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
    std::move_only_function<void()> body;
};

void* run_pooled_thread(void* argument) {
    std::unique_ptr<Launch> launch(static_cast<Launch*>(argument));
    // From here on the kernel clears `running` when this thread has ended. glibc keeps
    // no watch on the exit of a detached thread that runs on a caller's stack.
    ::syscall(SYS_set_tid_address, &launch->stack->running);
    launch->body();
    return nullptr;
}

}  // namespace

StackPool::StackPool() = default;

StackPool::~StackPool() {
    for (auto& stack : m_stacks) {
        if (stack->state().load(std::memory_order_acquire) == 0) {
            ::munmap(stack->mapping, stack->mapping_size);
        } else {
            // Its thread still runs on it, and the kernel will still write to it.
            (void)stack.release();
        }
    }
}

std::expected<StackPool::Stack*, int> StackPool::free_stack(std::size_t size) {
    auto const guard = page_size();
    Stack* found = nullptr;
    for (std::size_t i = 0; i < m_stacks.size();) {
        auto& stack = m_stacks[i];
        bool const free = stack->state().load(std::memory_order_acquire) == 0;
        bool const fits = stack->mapping_size == guard + size;
        if (free && fits && found == nullptr) {
            found = stack.get();
            ++i;
        } else if (free && (!fits || m_stacks.size() > kept_stacks)) {
            ::munmap(stack->mapping, stack->mapping_size);
            stack = std::move(m_stacks.back());
            m_stacks.pop_back();
        } else {
            ++i;
        }
    }
    if (found != nullptr) return found;

    auto stack = std::make_unique<Stack>();
    stack->mapping_size = guard + size;
    stack->mapping = ::mmap(nullptr, stack->mapping_size, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE, -1, 0);
    if (stack->mapping == MAP_FAILED) return std::unexpected(errno);
    if (::mprotect(stack->mapping, guard, PROT_NONE) != 0) {
        int const error = errno;
        ::munmap(stack->mapping, stack->mapping_size);
        return std::unexpected(error);
    }
    m_stacks.push_back(std::move(stack));
    return m_stacks.back().get();
}

std::expected<void, int> StackPool::spawn(std::move_only_function<void()> body) {
    // Read at every start, as glibc does, so that a changed default applies.
    auto const size = default_stack_size();
    auto stack = free_stack(size);
    if (!stack) return std::unexpected(stack.error());

    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    ::pthread_attr_setstack(&attributes, static_cast<char*>((*stack)->mapping) + page_size(),
                            size);

    auto launch = std::make_unique<Launch>(*stack, std::move(body));
    (*stack)->state().store(1, std::memory_order_relaxed);
    pthread_t thread;
    int const error = ::pthread_create(&thread, &attributes, run_pooled_thread, launch.get());
    ::pthread_attr_destroy(&attributes);
    if (error != 0) {
        (*stack)->state().store(0, std::memory_order_relaxed);
        return std::unexpected(error);
    }
    (void)launch.release();
    return {};
}

}  // namespace server
