// What the server does when the system runs out of descriptors or threads. The
// shortages are made for real: a lowered RLIMIT_NOFILE, and a default thread stack too
// large to map. Cases that must keep a shortage while the server runs do so in a child
// process (a death test that is expected to exit 0), so the test process is unharmed.
#include "server/server.hpp"

#include "test_client.hpp"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

namespace {

using server_test::Client;
using server_test::parse_response;
using server_test::TempDir;

int lowest_free_fd() {
    int const fd = ::dup(0);
    ::close(fd);
    return fd;
}

// While it lives, no new file descriptor can be opened.
class DescriptorsExhausted {
public:
    DescriptorsExhausted() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(lowest_free_fd());
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorsExhausted() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_;
};

// While it lives, no thread with the default attributes can be started: the default
// stack is larger than any address space.
class ThreadsExhausted {
public:
    ThreadsExhausted() {
        ::pthread_getattr_default_np(&saved_);
        pthread_attr_t huge;
        ::pthread_getattr_default_np(&huge);
        ::pthread_attr_setstacksize(&huge, std::size_t{1} << 50);
        ::pthread_setattr_default_np(&huge);
        ::pthread_attr_destroy(&huge);
    }
    ~ThreadsExhausted() {
        ::pthread_setattr_default_np(&saved_);
        ::pthread_attr_destroy(&saved_);
    }

private:
    pthread_attr_t saved_;
};

std::string get_index() { return "GET /a/index.html HTTP/1.1\r\n\r\n"; }

class ResourcesTest : public testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        dir.write("apps/a/index.html", "<p>a</p>");
        root = dir.path() + "/apps";
    }

    TempDir dir;
    std::string root;
};

// In a child: reports a failed check on standard error and exits 1.
void require(bool ok, char const* what) {
    if (!ok) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::_Exit(1);
    }
}

double cpu_seconds() {
    rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TEST_F(ResourcesTest, StartReportsASocketThatCannotBeOpened) {
    std::expected<std::uint16_t, std::string> started;
    {
        DescriptorsExhausted exhausted;
        started = server::start(root);
    }
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), "failed to bind local server: Too many open files (os error 24)");
}

TEST_F(ResourcesTest, StartReportsAListenerThreadThatCannotStartAndClosesTheSocket) {
    int const free_before = lowest_free_fd();
    std::expected<std::uint16_t, std::string> started;
    {
        ThreadsExhausted exhausted;
        started = server::start(root);
    }
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(),
              "failed to spawn thread: Resource temporarily unavailable (os error 11)");
    EXPECT_EQ(lowest_free_fd(), free_before);
}

TEST_F(ResourcesTest, ListenerPausesWhileOutOfDescriptorsAndThenGoesOn) {
    EXPECT_EXIT(
        {
            auto const port = server::start(root);
            require(port.has_value(), "started");
            // The client connects only once the shortage has begun, so the listener meets the
            // connection while it cannot take it: a descriptor kept back until then is the one
            // the client's socket takes, and none is left for the listener.
            int const kept_back = ::dup(0);
            std::optional<Client> waiting;
            double cpu_used;
            {
                DescriptorsExhausted exhausted;
                ::close(kept_back);
                waiting.emplace(*port);
                double const before = cpu_seconds();
                std::this_thread::sleep_for(std::chrono::seconds(1));
                cpu_used = cpu_seconds() - before;
            }
            // A listener retrying without a pause would burn about the whole second.
            require(cpu_used < 0.5, "listener does not spin");
            waiting->send(get_index());
            require(parse_response(waiting->receive_all()).body == "<p>a</p>", "answered later");
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "^$");
}

TEST_F(ResourcesTest, ConnectionThreadThatCannotStartClosesItsConnectionAndTheServerGoesOn) {
    EXPECT_EXIT(
        {
            auto const port = server::start(root);
            require(port.has_value(), "started");
            {
                ThreadsExhausted exhausted;
                for (int i = 0; i < 2; ++i) {
                    Client refused(*port);
                    require(refused.readable_within(20'000), "connection closed");
                    char byte;
                    require(::recv(refused.fd(), &byte, 1, 0) <= 0, "closed unanswered");
                }
            }
            Client later(*port);
            later.send(get_index());
            require(parse_response(later.receive_all()).body == "<p>a</p>", "answered later");
            std::_Exit(0);
        },
        testing::ExitedWithCode(0),
        "^failed to spawn thread: [^\n]+ \\(os error [0-9]+\\)\n$");
}

}  // namespace
