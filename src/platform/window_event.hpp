#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

// A position in the window, in logical pixels from its top-left corner.
struct Position {
    double x = 0;
    double y = 0;
};

// Files dragged from outside the application entered the web view. The toolkit hands
// over the dragged paths only on a drop, so `paths` is empty here.
struct DragEnter {
    std::vector<std::filesystem::path> paths;
    Position position;
};
// They moved over it.
struct DragOver {
    Position position;
};
// They were dropped: the local paths of the dropped items, in the order the source gave.
struct DragDrop {
    std::vector<std::filesystem::path> paths;
    Position position;
};
// They left without being dropped.
struct DragLeave {};
// The window was asked to close (its close control or the window manager).
struct CloseRequested {};
// The window is gone.
struct Destroyed {};

using WindowEvent = std::variant<DragEnter, DragOver, DragDrop, DragLeave, CloseRequested, Destroyed>;

// The event names under which the global script interface hears the drag notifications
// (payloads: {"paths":[...],"position":{"x":..,"y":..}} for enter and drop,
// {"position":...} for over, null for leave).
inline constexpr std::string_view drag_enter_event = "kestro://drag-enter";
inline constexpr std::string_view drag_over_event = "kestro://drag-over";
inline constexpr std::string_view drag_drop_event = "kestro://drag-drop";
inline constexpr std::string_view drag_leave_event = "kestro://drag-leave";

// A window event as the pages hear it: its name and one JSON text.
struct PageEvent {
    std::string_view name;
    std::string payload_json;
};
// What the pages hear of `event`: the drag notifications above (in a path that is not
// UTF-8, each ill-formed sequence reads as U+FFFD), nothing for closing and destruction.
std::optional<PageEvent> page_event(const WindowEvent& event);

}  // namespace platform
