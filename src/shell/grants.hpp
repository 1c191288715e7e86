#pragma once

#include <memory>

#include "platform/permissions.hpp"

namespace shell {

// The permission authority of the window "main": the platform commands the launcher
// page uses, granted to that window's local page only; the program's own commands pass
// from any local page and from nothing else.
std::shared_ptr<const platform::PermissionAuthority> make_permission_authority();

}  // namespace shell
