/*
 * Drives the application from window creation to exit status, with all state held in one Impl. run
 * creates the configured windows, lets the setup step work on them, then stays in the GTK main
 * loop until it is quit. Meanwhile emit carries an event first to the application pages and then
 * to the program's own listeners.
 */
#include "platform/app.hpp"

#include <nlohmann/json.hpp>

#include "common/json_text.hpp"
#include "platform/app_impl.hpp"
#include "platform/command_channel.hpp"
#include "platform/data_dir.hpp"
#include "platform/top_level_guard.hpp"

namespace platform {

std::vector<std::filesystem::path>& picked_paths(App& app) { return app.impl_->picked_paths; }

App::App(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
App::~App() = default;

int App::run() {
    for (const WindowSettings& settings : impl_->context.configuration.app.windows) {
        if (settings.create) create_window(*impl_, settings);
    }
    if (impl_->setup) impl_->setup(*this);
    impl_->running = true;
    bool any = false;
    // A null toplevel marks a window that is gone. If none is left after setup, the loop is
    // skipped and the status returned at once.
    for (auto& w : impl_->windows) any = any || w->toplevel != nullptr;
    if (any) gtk_main();
    impl_->running = false;
    return impl_->exit_status;
}

const AppContext& App::context() const { return impl_->context; }

std::expected<std::filesystem::path, std::string> App::app_data_dir() const {
    auto base = user_data_dir();
    if (!base) return std::unexpected(base.error());
    return *base / impl_->context.configuration.identifier;
}

bool App::manage_any(std::type_index type, std::shared_ptr<const void> value) {
    // emplace leaves an existing value untouched, so a second value of the same type is dropped
    // and the result is false.
    return impl_->state.emplace(type, std::move(value)).second;
}

const void* App::state_any(std::type_index type) const {
    auto it = impl_->state.find(type);
    return it == impl_->state.end() ? nullptr : it->second.get();
}

std::expected<void, std::string> App::emit(std::string_view event, std::string_view payload_json) {
    if (!nlohmann::json::accept(payload_json)) return std::unexpected(std::string("the event payload is not JSON"));
    // The payload is spliced in verbatim, hence the check above: event tick with payload [1]
    // becomes {"event":"tick","payload":[1]}.
    std::string envelope = "{\"event\":" + common::json_string(event) + ",\"payload\":" + std::string(payload_json) + "}";
    for (auto& window : impl_->windows) {
        if (window->view == nullptr || !is_app_page(webkit_web_view_get_uri(window->view))) continue;
        deliver_to_page(window->view, envelope);
    }
    // Listeners may unlisten while they run; walk a snapshot.
    std::vector<EventListener> targets;
    for (auto& [id, entry] : impl_->listeners) {
        if (entry.first == event) targets.push_back(entry.second);
    }
    // A listener added during this walk first hears the next event.
    for (EventListener& listener : targets) listener(payload_json);
    return {};
}

std::uint64_t App::listen(std::string event, EventListener listener) {
    std::uint64_t id = impl_->next_listener++;
    impl_->listeners.emplace(id, std::make_pair(std::move(event), std::move(listener)));
    return id;
}

void App::unlisten(std::uint64_t id) { impl_->listeners.erase(id); }

Window* App::window(std::string_view label) {
    for (auto& window : impl_->windows) {
        if (window->label_ == label && window->toplevel != nullptr) return window.get();
    }
    return nullptr;
}

void App::exit(int status) {
    impl_->exit_status = status;
    // gtk_main_quit needs a running main loop, so outside it only the status is recorded.
    if (impl_->running) gtk_main_quit();
}

}  // namespace platform
