#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

// Who is calling: the labels of the window and web view the call came from, and the
// address of the calling page. The address is the web view's current top-level address,
// read by the platform on every call; frames cannot call at all.
struct Caller {
    std::string window_label;
    std::string webview_label;
    std::string url;
    // True when `url` is an application page: the platform's own scheme and host.
    bool local = false;
};

// What is being called. `key` is how a grant names the command: "<plugin>|<command>" for
// the platform's core parts (app, event, image, menu, path, resources, tray, webview,
// window) and its plugins (dialog, fs), the bare name for one of the program's own
// commands. `own` tells which of the two it is.
struct CommandKey {
    std::string key;
    std::string plugin;   // empty for the program's own commands
    std::string command;  // the name within the plugin, or the bare name
    bool own = false;
};

// The check consulted before every call, whatever its target. The platform refuses a call
// it does not allow with "Command <key> not allowed by ACL" and runs nothing.
// Implementations must be immutable after construction: the platform keeps one for the
// life of the application and calls it on the main thread.
class PermissionAuthority {
public:
    virtual ~PermissionAuthority() = default;
    virtual bool allows(const CommandKey& command, const Caller& caller) const = 0;

    // A plugin's global scope: the values its commands may act on, and those they may
    // not (denials win). The file-system plugin reads {"path": pattern} values, where a
    // pattern may begin with "$APPDATA" and uses "*" within a name and "**" for any depth.
    struct ScopeLists {
        std::vector<nlohmann::json> allow;
        std::vector<nlohmann::json> deny;
    };
    virtual ScopeLists global_scope(std::string_view /*plugin*/) const { return {}; }
};

}  // namespace platform
