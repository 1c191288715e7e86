#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace test_support {

// Runs `body` on a thread of its own that has given up the capabilities to override file
// permissions, so that permission failures show also when the tests run as root.
template <typename Body>
void without_permission_override(Body&& body) {
    std::thread([&] {
        __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] {};
        if (syscall(SYS_capget, &header, data) == 0) {
            data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
            syscall(SYS_capset, &header, data);
        }
        body();
    }).join();
}

}  // namespace test_support
