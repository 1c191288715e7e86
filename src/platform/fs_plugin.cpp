#include <memory>

#include "platform/answer.hpp"
#include "platform/app.hpp"
#include "platform/fs_scope.hpp"

namespace platform {

namespace {

// The plugin's scope for one call: its global scope and the command scopes of the grant
// entries that let the call through.
FsScope scope_for(const Invocation& call) {
    std::vector<const ScopeLists*> lists;
    std::filesystem::path app_data;
    if (auto dir = call.app.app_data_dir()) app_data = *dir;
    if (auto authority = std::dynamic_pointer_cast<const ResolvedAuthority>(call.app.context().authority)) {
        lists.push_back(authority->global_scope("fs"));
        for (const GrantEntry* entry : authority->matching_entries("fs|" + call.command, call.caller)) {
            if (!entry->scope_id) continue;
            auto scope = authority->grant().command_scopes.find(*entry->scope_id);
            if (scope != authority->grant().command_scopes.end()) lists.push_back(&scope->second);
        }
    }
    std::vector<std::filesystem::path> picked;
    if (const PickedPaths* paths = call.app.state<PickedPaths>()) picked = *paths->paths;
    // Without an application-data directory "$APPDATA" stands for nothing.
    if (app_data.empty()) lists.clear();
    return FsScope(std::move(lists), std::move(app_data), std::move(picked));
}

}  // namespace

Plugin fs_plugin() {
    return Plugin{"fs",
                  [](Invocation& call) {
                      return answer(call.reply, fs_plugin_command(call.command, call.args, scope_for(call)));
                  },
                  // The dialog plugin adds what the user picks; this list must exist first.
                  [](App& app) { app.manage(PickedPaths{}); }};
}

}  // namespace platform
