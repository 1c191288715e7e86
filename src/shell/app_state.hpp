#pragma once

#include <cstdint>
#include <optional>

#include "shell/develop_mode.hpp"

namespace shell {

// The shell's managed state, stored once by the setup step and only read afterwards.
struct AppState {
    std::optional<DevelopMode> develop_mode;
    std::uint16_t server_port = 0;
};

}  // namespace shell
