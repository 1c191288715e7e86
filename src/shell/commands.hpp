#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fs/app_folders.hpp"
#include "platform/invocation.hpp"
#include "shell/app_state.hpp"

namespace shell {

// The platform's command handler for the program's own commands. Answers the thirteen
// commands it knows and returns true; returns false, answering nothing, for any other
// name, so the platform fails the call with "Command <name> not found".
bool dispatch_command(platform::Invocation& call);

// A command's answer (compact JSON text, or the byte list of a file), or the failure text
// the page receives.
using CommandResult = std::expected<platform::Answer, std::string>;

// What a command reaches besides its arguments.
struct CommandEnvironment {
    // The managed state; null when the setup step never stored it, which fails only
    // the two commands that read it.
    const AppState* state;
    // The caller's application, for the apps folder and the apps' data folders.
    const fs::AppDataSource& app;
};

// The thirteen commands, by their exact names: arguments taken in order, the first one
// missing or of the wrong type failing the call before anything runs. Nothing for a name
// that is not one of them.
std::optional<CommandResult> run_command(std::string_view name, const nlohmann::json& args,
                                         const CommandEnvironment& environment);

}  // namespace shell
