#pragma once

// The application's inner state, shared by the platform's own files and seen by nothing
// outside this folder.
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

    // window.cpp
    void create_window(const WindowSettings& settings);
    void window_gone(WindowImpl* window);
    void deliver_window_event(WindowImpl& window, const WindowEvent& event);
    // command_channel.cpp
    void dispatch(WindowImpl& window, JSCValue* message, WebKitScriptMessageReply* reply);
    bool handle_platform(const CommandKey& key, Invocation& call);
};

}  // namespace platform
