#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/config.hpp"
#include "platform/invocation.hpp"
#include "platform/window_event.hpp"

// The desktop web-view platform: windows over GTK 3 with a WebKitGTK web view each, the
// event loop, the application-page scheme served from the asset table, the command
// channel, events to pages, managed state and the plugins. Nothing outside this folder
// includes a toolkit header; the program sees only these declarations and the builder's
// (builder.hpp).
namespace platform {

class App;
// The paths the user chose in the open dialog, which the file-system plugin admits
// (kept by the platform's plugins for the life of the app).
std::vector<std::filesystem::path>& picked_paths(App& app);

// A window of the application, valid while the window exists.
class Window {
public:
    virtual ~Window() = default;
    virtual const std::string& label() const = 0;
    virtual App& app() = 0;
};

using SetupStep = std::function<void(App& app)>;
using WindowEventListener = std::function<void(Window& window, const WindowEvent& event)>;
using EventListener = std::function<void(std::string_view payload_json)>;

// A plugin adds commands under its name ("dialog", "fs") and initialises with the app.
struct Plugin {
    std::string name;
    // Handles "<name>|<command>"; returns false for a command the plugin does not have
    // (the platform then answers "Command <command> not found").
    std::function<bool(Invocation& invocation)> handle;
    std::function<void(App& app)> initialise;  // may be empty
};

// The native open dialog with file-type filters. Its command "dialog|open" answers the
// chosen path as a string (an array of them with `multiple`), or null when cancelled.
Plugin dialog_plugin();
// The file-system plugin: the "fs|..." commands, confined to the paths its scope admits.
Plugin fs_plugin();

class App {
public:
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Creates the configured windows, calls the setup step, then runs the event loop on
    // the calling thread until the last window is gone. Returns the exit status.
    int run();

    const AppContext& context() const;

    // The per-user application-data directory: the user's data directory (XDG_DATA_HOME
    // when absolute, else ~/.local/share) joined with the configured identifier.
    std::expected<std::filesystem::path, std::string> app_data_dir() const;

    // Managed state: one value per type for the life of the app. `manage` keeps the
    // first value given for a type and returns false for later ones.
    template <class T> bool manage(T value) {
        return manage_any(typeid(T), std::make_shared<const T>(std::move(value)));
    }
    // The stored value of type T, or null when none was stored.
    template <class T> const T* state() const {
        return static_cast<const T*>(state_any(typeid(T)));
    }

    // Sends an event to every page of every window and to every listener registered
    // with `listen`. `payload_json` is one JSON text.
    std::expected<void, std::string> emit(std::string_view event, std::string_view payload_json);
    // Hears events emitted by the program or by pages; returns an id for `unlisten`.
    std::uint64_t listen(std::string event, EventListener listener);
    void unlisten(std::uint64_t id);

    // The window with this label, or null.
    Window* window(std::string_view label);
    // Ends the event loop after the current dispatch.
    void exit(int status);

    struct Impl;

private:
    friend class Builder;
    friend std::vector<std::filesystem::path>& picked_paths(App& app);
    explicit App(std::unique_ptr<Impl> impl);
    bool manage_any(std::type_index type, std::shared_ptr<const void> value);
    const void* state_any(std::type_index type) const;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
