/*
 * Reads the kernel's argument block into one string, then cuts it at each NUL and converts the
 * pieces to text.
 */
#include "platform/process_args.hpp"

#include <fstream>
#include <iterator>

#include "common/utf8.hpp"

namespace platform {

std::vector<std::string> process_arguments() {
    // The kernel's copy of argv: NUL-terminated arguments, one after the other.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::size_t start = 0;
    // An empty argument is kept: "a", NUL, NUL, "b", NUL gives "a", "" and "b".
    while (start < all.size()) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        args.push_back(common::lossy_utf8(std::string_view(all).substr(start, end - start)));
        start = end + 1;
    }
    return args;
}

}  // namespace platform
