#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/asset_table.hpp"
#include "platform/permissions.hpp"

// The records the platform builds an application from. The program fills them with its
// compiled-in values; every member not set here keeps the platform's default shown.
namespace platform {

// The page a window opens: a path into the asset table, or an outside address.
struct WindowPage {
    enum class Kind { App, External } kind = Kind::App;
    std::string value = "index.html";
};

struct WindowSettings {
    std::string label = "main";
    bool create = true;
    WindowPage page;
    std::string title = "Kestro platform";
    double width = 800;
    double height = 600;
    std::optional<double> min_width;
    std::optional<double> min_height;
    std::optional<double> max_width;
    std::optional<double> max_height;
    std::optional<double> x;
    std::optional<double> y;
    bool center = false;
    bool decorations = true;
    bool file_drop = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool visible = true;
    bool focus = true;
    bool focusable = true;
    bool maximized = false;
    bool fullscreen = false;
    bool transparent = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool visible_on_all_workspaces = false;
    bool skip_taskbar = false;
    bool content_protected = false;
    bool shadow = true;
    std::optional<std::string> theme;
    std::optional<std::string> background_color;
    bool zoom_keys = false;
    bool private_browsing = false;
    std::optional<bool> devtools;
    std::optional<std::string> user_agent;
    std::optional<std::string> proxy_url;
    std::optional<std::string> data_directory;
};

// A content-security policy: one text, or directives with their sources.
using CspPolicy = std::variant<std::string, std::map<std::string, std::vector<std::string>>>;

struct LocalFileProtocol {
    std::vector<std::string> allowed_paths;
    bool enable = false;
};

struct SecuritySettings {
    std::optional<CspPolicy> csp;
    std::optional<CspPolicy> develop_csp;
    bool freeze_prototypes = false;
    // Off means the platform may amend served pages' policy; a list names the
    // directives it must leave alone.
    std::variant<bool, std::vector<std::string>> keep_page_policy = false;
    LocalFileProtocol local_file_protocol;
    enum class Pattern { Direct, IsolatingFrame } pattern = Pattern::Direct;
    std::string isolating_frame_folder;  // only with Pattern::IsolatingFrame
    std::vector<std::string> capability_sources;
    std::optional<std::map<std::string, std::string>> extra_headers;
};

struct AppSection {
    std::vector<WindowSettings> windows;
    SecuritySettings security;
    std::optional<nlohmann::json> tray_icon;
    bool private_macos_interface = false;
    bool global_script_interface = false;
    bool desktop_application_id = false;
};

struct BuildSettings {
    std::string frontend_folder;
    std::optional<std::string> develop_address;
    std::vector<std::string> watch_folders;
    std::vector<std::string> features;
    std::optional<std::string> runner;
    std::optional<std::string> before_develop_command;
    std::optional<std::string> before_build_command;
    std::optional<std::string> before_package_command;
    bool strip_unused_commands = false;
};

struct BundleSettings {
    bool active = false;
    std::vector<std::string> targets = {"all"};
    bool updater_artifacts = false;
    std::optional<std::string> local_tools_folder;
    std::vector<std::string> icons;
    std::vector<std::string> resources;
    std::vector<std::string> file_associations;
    std::vector<std::string> external_programs;
    std::optional<std::string> publisher;
    std::optional<std::string> homepage;
    std::optional<std::string> copyright;
    std::optional<std::string> license;
    std::optional<std::string> category;
    std::optional<std::string> short_description;
    std::optional<std::string> long_description;
    std::map<std::string, nlohmann::json> per_system;  // every system at its defaults
};

struct AppConfiguration {
    std::optional<std::string> schema;
    std::optional<std::string> product_name;
    std::optional<std::string> executable_name;
    std::optional<std::string> version;
    std::string identifier;
    AppSection app;
    BuildSettings build;
    BundleSettings bundle;
    std::map<std::string, nlohmann::json> plugins;
};

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre;    // empty: no pre-release part
    std::string build;  // empty: no build part
    friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// "MAJOR.MINOR.PATCH[-PRE][+BUILD]" with decimal parts without leading zeros.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

struct PackageInformation {
    std::string name;
    SemanticVersion version;
    std::string_view authors;
    std::string_view description;
    std::string_view package_name;
};

// RGBA pixels, row after row from the top; the bytes may be static data.
struct IconImage {
    std::span<const unsigned char> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Everything the platform needs to build the application, made once at start-up.
struct AppContext {
    AppConfiguration configuration;
    std::unique_ptr<AssetTable> assets;
    std::optional<IconImage> default_window_icon;
    std::optional<std::vector<unsigned char>> app_icon;
    PackageInformation package_info;
    std::shared_ptr<const PermissionAuthority> authority;
    // Added to every application page, in order, before the page's own scripts.
    std::optional<std::vector<std::string_view>> script_interface_scripts;
};

}  // namespace platform
