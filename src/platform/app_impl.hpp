#pragma once

// The application's inner state: plain data, which the functions of each of the
// platform's concepts take, and which nothing outside this folder sees.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include <webkit2/webkit2.h>

#include "platform/app.hpp"
#include "platform/window.hpp"

namespace platform {

struct App::Impl {
    App* self = nullptr;
    AppContext context;
    std::vector<Plugin> plugins;
    SetupStep setup;
    std::vector<WindowEventListener> window_listeners;
    CommandHandler handler;
    bool automation = false;
    WebKitWebContext* web_context = nullptr;
    std::vector<std::unique_ptr<WindowImpl>> windows;
    std::map<std::type_index, std::shared_ptr<const void>> state;
    std::map<std::uint64_t, std::pair<std::string, EventListener>> listeners;
    std::uint64_t next_listener = 1;
    int exit_status = 0;
    bool running = false;
    std::vector<std::filesystem::path> picked_paths;
};

}  // namespace platform
