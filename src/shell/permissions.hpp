#pragma once

#include <memory>

#include "platform/permission_authority.hpp"

namespace shell {

// The grant of the window labelled "main" while it shows a local page: the platform's
// core commands, the open dialog and the file-system plugin's commands, each key with its
// entries; nothing denied; the file-system plugin's global scope of the application-data
// directory and everything below it. The program's own commands need no grant.
platform::ResolvedGrant main_window_grant();

// The authority the application context carries, over main_window_grant().
std::shared_ptr<const platform::ResolvedAuthority> make_permission_authority();

}  // namespace shell
