#include "shell/permissions.hpp"

#include <array>
#include <span>
#include <stdexcept>
#include <string_view>

namespace shell {

namespace {

using namespace std::string_view_literals;

// The commands of each part that the main window's grant names. The file-system keys
// reached twice (once by the plugin's default permissions, once by name) are listed
// twice, which is what the resolved table holds: two identical entries for that key.
struct PartGrant {
    std::string_view part;
    std::span<const std::string_view> commands;
};

constexpr std::array app_commands = {
    "version"sv, "name"sv, "platform_version"sv, "identifier"sv,
    "bundle_type"sv, "supports_multiple_windows"sv, "register_listener"sv, "remove_listener"sv,
};
constexpr std::array event_commands = {"listen"sv, "unlisten"sv, "emit"sv, "emit_to"sv};
constexpr std::array image_commands = {"new"sv, "from_bytes"sv, "from_path"sv, "rgba"sv, "size"sv};
constexpr std::array menu_commands = {
    "new"sv, "create_default"sv, "get"sv, "items"sv, "insert"sv, "append"sv,
    "prepend"sv, "remove"sv, "remove_at"sv, "text"sv, "set_text"sv, "set_accelerator"sv,
    "set_icon"sv, "is_checked"sv, "set_checked"sv, "is_enabled"sv, "set_enabled"sv, "popup"sv,
    "set_as_app_menu"sv, "set_as_window_menu"sv, "set_as_help_menu"sv, "set_as_windows_menu"sv,
};
constexpr std::array path_commands = {
    "basename"sv, "dirname"sv, "extname"sv, "is_absolute"sv,
    "join"sv, "normalize"sv, "resolve"sv, "resolve_directory"sv,
};
constexpr std::array resources_commands = {"close"sv};
constexpr std::array tray_commands = {
    "new"sv, "get_by_id"sv, "remove_by_id"sv, "set_icon"sv, "set_icon_as_template"sv, "set_menu"sv,
    "set_title"sv, "set_tooltip"sv, "set_visible"sv, "set_show_menu_on_left_click"sv,
    "set_menu_on_left_click"sv, "set_temp_dir_path"sv,
};
constexpr std::array webview_commands = {
    "get_all_webviews"sv, "webview_position"sv, "webview_size"sv, "toggle_devtools"sv,
};
constexpr std::array window_commands = {
    // The queries.
    "title"sv, "theme"sv, "scale_factor"sv, "inner_position"sv, "outer_position"sv,
    "inner_size"sv, "outer_size"sv, "current_monitor"sv, "primary_monitor"sv,
    "available_monitors"sv, "monitor_from_point"sv, "cursor_position"sv, "get_all_windows"sv,
    "is_closable"sv, "is_decorated"sv, "is_enabled"sv, "is_focused"sv, "is_fullscreen"sv,
    "is_maximizable"sv, "is_maximized"sv, "is_minimizable"sv, "is_minimized"sv,
    "is_resizable"sv, "is_visible"sv, "is_always_on_top"sv, "activity_name"sv,
    "scene_identifier"sv,
    // The drag region's double press.
    "internal_toggle_maximize"sv,
    // The title bar's controls.
    "close"sv, "minimize"sv, "start_dragging"sv, "toggle_maximize"sv,
};
constexpr std::array dialog_commands = {"open"sv};
constexpr std::array fs_commands = {
    // The plugin's default permissions: its own folders made and read. "read" and
    // "fstat" come from there too; the plugin has no such commands, so they admit nothing.
    "mkdir"sv, "exists"sv, "read_dir"sv, "read_file"sv, "read_text_file"sv,
    "read_text_file_lines"sv, "read_text_file_lines_next"sv, "stat"sv, "read"sv, "fstat"sv,
    // Granted by name.
    "exists"sv, "mkdir"sv, "read_dir"sv, "read_file"sv, "read_text_file"sv, "remove"sv,
    "open"sv, "write"sv, "write_file"sv, "write_text_file"sv,
};

constexpr std::array parts = {
    PartGrant{"app", app_commands},           PartGrant{"event", event_commands},
    PartGrant{"image", image_commands},       PartGrant{"menu", menu_commands},
    PartGrant{"path", path_commands},         PartGrant{"resources", resources_commands},
    PartGrant{"tray", tray_commands},         PartGrant{"webview", webview_commands},
    PartGrant{"window", window_commands},     PartGrant{"dialog", dialog_commands},
    PartGrant{"fs", fs_commands},
};

platform::GlobPattern label_pattern(std::string_view text) {
    auto pattern = platform::GlobPattern::parse(text);
    // A constant of the program: failing here is a build mistake, and the exception ends
    // the context thread, which start-up reports.
    if (!pattern) throw std::logic_error(pattern.error());
    return *std::move(pattern);
}

}  // namespace

platform::ResolvedGrant main_window_grant() {
    platform::GrantEntry main_local{.remote_url = std::nullopt,
                                    .windows = {label_pattern("main")},
                                    .webviews = {},
                                    .scope_id = std::nullopt};
    platform::ResolvedGrant grant;
    for (const PartGrant& part : parts) {
        for (std::string_view command : part.commands) {
            std::string key;
            key.append(part.part).append("|").append(command);
            grant.allowed[key].push_back(main_local);
        }
    }
    grant.global_scopes["fs"] = platform::ScopeLists{
        .allow = {nlohmann::json::object({{"path", "$APPDATA"}}),
                  nlohmann::json::object({{"path", "$APPDATA/**"}})},
        .deny = {},
    };
    grant.own_commands_need_grant = false;
    return grant;
}

std::shared_ptr<const platform::ResolvedAuthority> make_permission_authority() {
    return std::make_shared<const platform::ResolvedAuthority>(main_window_grant());
}

}  // namespace shell
