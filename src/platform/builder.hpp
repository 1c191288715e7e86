#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "platform/app.hpp"

namespace platform {

// Collects the plugins and handlers, then builds the application from a context.
class Builder {
public:
    Builder() = default;  // the platform's default settings
    Builder& plugin(Plugin plugin);
    Builder& setup(SetupStep step);
    Builder& on_window_event(WindowEventListener listener);
    Builder& invoke_handler(CommandHandler handler);

    // Initialises the toolkit (needs a display) and the web context. The error text says
    // what could not be set up.
    std::expected<std::unique_ptr<App>, std::string> build(AppContext context);

private:
    friend class App;
    std::vector<Plugin> plugins_;
    SetupStep setup_;
    std::vector<WindowEventListener> window_listeners_;
    CommandHandler handler_;
};

}  // namespace platform
