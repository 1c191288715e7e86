/*
 * Decides which commands a page may call: a caller that is not local is refused first, then the
 * program's own commands pass, and what remains must come from the window "main" and match a
 * listed key exactly.
 */
#include "shell/grants.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace shell {

namespace {

constexpr std::array<std::string_view, 9> granted = {
    "window|minimize", "window|toggle_maximize", "window|close",  "window|start_dragging", "window|is_maximized",
    "event|listen",    "event|unlisten",         "event|emit",    "dialog|open",
};

class MainWindowGrant final : public platform::PermissionAuthority {
public:
    bool allows(const platform::CommandKey& command, const platform::Caller& caller) const override {
        if (!caller.local) return false;
        // Tested before the label, so own commands pass from local pages of other windows too.
        if (command.own) return true;
        return caller.window_label == "main" &&
               std::find(granted.begin(), granted.end(), command.key) != granted.end();
    }
};

}  // namespace

std::shared_ptr<const platform::PermissionAuthority> make_permission_authority() {
    return std::make_shared<const MainWindowGrant>();
}

}  // namespace shell
