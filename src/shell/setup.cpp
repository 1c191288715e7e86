/*
 * Starts the server on the apps folder, then stores the shell's state with the resulting port, so
 * a failed start exits before any state exists.
 */
#include "shell/setup.hpp"

#include <cstdlib>
#include <iostream>

#include "platform/process_args.hpp"
#include "server/server.hpp"
#include "shell/app_state.hpp"
#include "shell/apps_dir.hpp"

namespace shell {

void setup_shell(platform::App& app) {
    std::filesystem::path apps = apps_dir(app);
    auto port = server::start(apps);
    if (!port) {
        std::cerr << port.error() << std::endl;
        std::exit(101);
    }
    std::vector<std::string> args = platform::process_arguments();
    // The span only views args, and subspan(1) needs at least one element.
    std::span<const std::string> after_program =
        args.empty() ? std::span<const std::string>{} : std::span<const std::string>(args).subspan(1);
    app.manage(AppState{scan_develop_mode(after_program), *port});
}

}  // namespace shell
