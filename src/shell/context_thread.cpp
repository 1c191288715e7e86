/*
 * Runs a builder on a thread of its own with a fixed stack size and brings the result back in a
 * Job on the caller's stack. The join comes before the Job is read or goes out of scope, so no
 * lock is needed. The SIGABRT action is swapped for the whole process and put back afterwards, so
 * calls must not overlap.
 */
#include "shell/context_thread.hpp"

#include <csignal>
#include <exception>
#include <iostream>
#include <optional>
#include <pthread.h>
#include <unistd.h>

#include "common/os_error.hpp"

namespace shell {

namespace {

constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

struct Job {
    std::function<platform::AppContext()> build;
    // Still empty after the join when build threw; that is how the caller learns of the failure.
    std::optional<platform::AppContext> context;
};

// Only the context thread can abort while it runs: main is blocked joining it.
extern "C" void on_context_abort(int) {
    static const char message[] =
        "thread 'kestro-context' aborted\nthe application context panicked during creation\n";
    (void)!write(STDERR_FILENO, message, sizeof message - 1);
    // Ends the process without exit handlers or stream flushing, which a signal handler must not
    // run.
    _exit(101);
}

extern "C" void* run_job(void* data) {
    // Named from inside: a name set by the creator could arrive after the work began.
    pthread_setname_np(pthread_self(), "kestro-context");
    auto* job = static_cast<Job*>(data);
    // No exception may leave a thread function, as that would terminate the process before the
    // caller could return its error.
    try {
        job->context.emplace(job->build());
    } catch (const std::exception& error) {
        std::cerr << "thread 'kestro-context' panicked: " << error.what() << std::endl;
    } catch (...) {
        std::cerr << "thread 'kestro-context' panicked" << std::endl;
    }
    return nullptr;
}

}  // namespace

std::expected<platform::AppContext, std::string> run_on_context_thread(
    std::function<platform::AppContext()> build) {
    Job job{std::move(build), std::nullopt};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int error = pthread_attr_setstacksize(&attributes, context_stack_size);
    pthread_t thread{};
    struct sigaction previous{};
    struct sigaction on_abort{};
    on_abort.sa_handler = on_context_abort;
    sigemptyset(&on_abort.sa_mask);
    // Installed before the thread exists, so even an abort at its very start is handled.
    sigaction(SIGABRT, &on_abort, &previous);
    // pthread calls return their error number instead of setting errno, so one variable carries a
    // failure of either step.
    if (error == 0) error = pthread_create(&thread, &attributes, run_job, &job);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        sigaction(SIGABRT, &previous, nullptr);
        return std::unexpected("unable to create thread with 8MiB stack: " + common::os_error_text(error));
    }
    pthread_join(thread, nullptr);
    sigaction(SIGABRT, &previous, nullptr);
    if (!job.context) return std::unexpected(std::string("the application context panicked during creation"));
    return std::move(*job.context);
}

}  // namespace shell
