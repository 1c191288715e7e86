#include "shell/commands.hpp"

#include <string>

#include "platform/app.hpp"
#include "shell/app_state.hpp"

namespace shell {

namespace {

// The setup step stores the state before any command can arrive; a missing one is a
// fault of the platform, reported rather than dereferenced.
const AppState* state_of(platform::Invocation& call) {
    const AppState* state = call.app.state<AppState>();
    if (state == nullptr) call.reply.reject("the shell's state was never stored");
    return state;
}

}  // namespace

bool dispatch_command(platform::Invocation& call) {
    if (call.command == "get_server_port") {
        if (const AppState* state = state_of(call)) call.reply.resolve(std::to_string(state->server_port));
        return true;
    }
    if (call.command == "get_develop_mode") {
        if (const AppState* state = state_of(call)) {
            call.reply.resolve(state->develop_mode ? to_json(*state->develop_mode) : "null");
        }
        return true;
    }
    return false;
}

}  // namespace shell
