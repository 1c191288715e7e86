#include <memory>
#include <vector>

#include "platform/answer.hpp"
#include "platform/app.hpp"
#include "platform/fs_scope.hpp"

namespace platform {

namespace {

// The plugin's scope for one call: its global scope and the command scopes of the grant
// entries that let the call through.
FsScope scope_for(Invocation& call) {
    std::filesystem::path app_data;
    if (auto dir = call.app.app_data_dir()) app_data = *dir;
    const auto& authority = call.app.context().authority;
    // Without an application-data directory "$APPDATA" stands for nothing.
    ScopeLists global = authority && !app_data.empty() ? authority->global_scope("fs") : ScopeLists{};
    std::vector<ScopeLists> lists{std::move(global)};
    if (auto resolved = std::dynamic_pointer_cast<const ResolvedAuthority>(authority); resolved && !app_data.empty()) {
        for (const GrantEntry* entry : resolved->matching_entries("fs|" + call.command, call.caller)) {
            if (!entry->scope_id) continue;
            auto scope = resolved->grant().command_scopes.find(*entry->scope_id);
            if (scope != resolved->grant().command_scopes.end()) lists.push_back(scope->second);
        }
    }
    std::vector<const ScopeLists*> views;
    for (const ScopeLists& list : lists) views.push_back(&list);
    return FsScope(std::move(views), std::move(app_data), picked_paths(call.app));
}

}  // namespace

Plugin fs_plugin() {
    return Plugin{"fs",
                  [](Invocation& call) {
                      return answer(call.reply, fs_plugin_command(call.command, call.args, scope_for(call)));
                  },
                  {}};
}

}  // namespace platform
