#pragma once

#include "platform/invocation.hpp"

namespace platform {

// The commands of the platform's core parts that the window layer does not answer itself:
// the application queries ("app|name", "app|version", "app|identifier",
// "app|platform_version", "app|bundle_type", "app|supports_multiple_windows"), the path
// functions (path_commands.hpp), the window queries ("window|title", "window|inner_size",
// "window|is_focused", ...; sizes and positions in physical pixels) with the drag
// region's "window|internal_toggle_maximize", and the web-view queries
// ("webview|get_all_webviews", "webview|webview_position", "webview|webview_size",
// "webview|toggle_devtools"). Returns false for a command it does not have (menus, tray
// icons, images, resources among them), so the caller answers "not found".
bool core_command(const CommandKey& key, Invocation& call);

}  // namespace platform
