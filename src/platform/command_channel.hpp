#pragma once

// The command channel between a window's top-level page and the program: a script message
// handler in an isolated script world of the top frame, which the page's own scripts
// reach only through the bridge script's DOM events, and the platform's own commands
// ("window|...", "event|...", the core parts and the plugins) behind the permission check.
#include <string_view>

#include <webkit2/webkit2.h>

#include "platform/app_impl.hpp"

namespace platform {

// A content manager with the channel, the bridge and (when the configuration asks for it)
// the script-interface scripts, for the application pages of `window`'s top frame.
WebKitUserContentManager* command_channel_content(App::Impl& app, WindowImpl& window);
// Hands an event envelope ({"event":...,"payload":...}) to the page of `view`.
void deliver_to_page(WebKitWebView* view, std::string_view envelope_json);

}  // namespace platform
