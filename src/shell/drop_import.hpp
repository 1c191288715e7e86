#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.hpp"

namespace shell {

// The shell's listener for every event of every window. A drop imports each dropped
// archive into the apps folder, in drop order, and tells every page the outcome of each
// import right after it ("app-imported" with the app, "app-import-error" with the
// failure text). Every other event is ignored.
void handle_window_event(platform::Window& window, const platform::WindowEvent& event);

// Whether a dropped path is taken for an archive: the extension of its final file name
// (after the last "."; none for a name without one, a name whose only "." leads, or a
// path ending in "..") is "zip" in any ASCII letter case. Only the text is examined.
bool is_archive_path(std::string_view path);

// Sends one event: its name and its payload as compact JSON.
using EmitEvent = std::function<void(std::string_view event, const std::string& payload_json)>;

// The drop's work on the apps folder computed for it: the archive test, then one import
// and one event per archive, in the order of `paths`.
void import_dropped(const std::string& apps_dir, const std::vector<std::filesystem::path>& paths,
                    const EmitEvent& emit);

}  // namespace shell
