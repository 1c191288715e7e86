#include <iostream>

#include "platform/builder.hpp"
#include "shell/assets.hpp"
#include "shell/commands.hpp"
#include "shell/configuration.hpp"
#include "shell/context_thread.hpp"
#include "shell/setup.hpp"
#include "shell/drop_import.hpp"

int main() {
    platform::Builder builder;
    builder.plugin(platform::dialog_plugin())
        .plugin(platform::fs_plugin())
        .setup(shell::setup_shell)
        .on_window_event(shell::handle_window_event)
        .invoke_handler(shell::dispatch_command);

    platform::AssetTable assets = shell::compiled_assets();
    auto context = shell::run_on_context_thread([assets] { return shell::build_context(assets); });
    if (!context) {
        std::cerr << context.error() << std::endl;
        return 101;
    }

    auto app = builder.build(std::move(*context));
    if (!app) {
        std::cerr << "error while running the Kestro Desktop application: " << app.error() << std::endl;
        return 101;
    }
    return (*app)->run();
}
