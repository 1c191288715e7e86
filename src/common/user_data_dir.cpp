/*
 * Works out the per-user data directory from the environment, falling back to the user database.
 * Nothing is cached or created here, so each call reflects the current environment.
 */
#include "common/user_data_dir.hpp"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace common {
namespace {

std::string home_from_user_database() {
    long const suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
    while (true) {
        passwd entry {};
        // A missing user is reported by a zero return with `found` still null, so both must be
        // tested.
        passwd* found = nullptr;
        int const error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || found == nullptr || found->pw_dir == nullptr) return {};
        // The home string lies inside `buffer`; converting it to std::string copies it before the
        // buffer goes away.
        return found->pw_dir;
    }
}

}  // namespace

std::expected<std::string, std::string> user_data_dir() {
    if (char const* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') return std::string(xdg);
    std::string home;
    if (char const* from_env = std::getenv("HOME"); from_env != nullptr && from_env[0] != '\0') {
        home = from_env;
    } else {
        home = home_from_user_database();
    }
    if (home.empty()) return std::unexpected(std::string("no home directory could be found"));
    // With a home of "/" this avoids a doubled slash and gives "/.local/share".
    if (home.back() != '/') home.push_back('/');
    return home + ".local/share";
}

}  // namespace common
