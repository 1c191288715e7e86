#include "shell/drop_import.hpp"

#include "common/json_text.hpp"
#include "common/utf8.hpp"
#include "importer/app_info.hpp"
#include "importer/import.hpp"
#include "shell/apps_dir.hpp"

namespace shell {

namespace {

// The final file name: the last component that is neither empty nor ".", or nothing
// when there is none or it is "..".
std::optional<std::string_view> final_name(std::string_view path) {
    while (!path.empty()) {
        std::size_t slash = path.rfind('/');
        std::string_view component = slash == std::string_view::npos ? path : path.substr(slash + 1);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
        if (component.empty() || component == ".") continue;
        if (component == "..") return std::nullopt;
        return component;
    }
    return std::nullopt;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool is_archive_path(std::string_view path) {
    auto name = final_name(path);
    if (!name) return false;
    std::size_t dot = name->rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    std::string_view extension = name->substr(dot + 1);
    // Three bytes that fold to "zip" are three ASCII letters, so also valid UTF-8.
    return extension.size() == 3 && ascii_lower(extension[0]) == 'z' && ascii_lower(extension[1]) == 'i' &&
           ascii_lower(extension[2]) == 'p';
}

void import_dropped(const std::string& apps_dir, const std::vector<std::filesystem::path>& paths,
                    const EmitEvent& emit) {
    for (const std::filesystem::path& path : paths) {
        if (!is_archive_path(path.native())) continue;
        auto imported = importer::import(apps_dir, path.native());
        if (imported) {
            emit("app-imported", importer::to_json(*imported));
        } else {
            // A failure can quote a dropped path that is not UTF-8; the page gets text.
            emit("app-import-error", common::json_string(common::lossy_utf8(imported.error())));
        }
    }
}

void handle_window_event(platform::Window& window, const platform::WindowEvent& event) {
    const auto* drop = std::get_if<platform::DragDrop>(&event);
    if (drop == nullptr) return;
    platform::App& app = window.app();
    // Once per drop, archives or not: it also creates the apps folder when missing.
    std::string apps = apps_dir(app).string();
    import_dropped(apps, drop->paths, [&app](std::string_view name, const std::string& payload) {
        // The pages' outcome is not ours to act on: a failed emit leaves the next archive
        // to be imported all the same.
        (void)app.emit(name, payload);
    });
}

}  // namespace shell
