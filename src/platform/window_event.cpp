/*
 * Turns window events into the name and JSON text that pages receive, assembling each object by
 * hand from pieces that are already valid JSON.
 */
#include "platform/window_event.hpp"

#include <nlohmann/json.hpp>

#include "common/json_text.hpp"
#include "common/utf8.hpp"

namespace platform {

// The library's number output ignores the locale, so 12.5 never gets a decimal comma; a non-finite
// coordinate becomes null.
static std::string position_json(const Position& p) {
    return "{\"x\":" + nlohmann::json(p.x).dump() + ",\"y\":" + nlohmann::json(p.y).dump() + "}";
}

static std::string paths_json(const std::vector<std::filesystem::path>& list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i != 0) out += ",";
        // Made valid UTF-8 first, then quoted and escaped, since a POSIX file name may hold any
        // bytes. An empty list gives "[]".
        out += common::json_string(common::lossy_utf8(list[i].string()));
    }
    return out + "]";
}

std::optional<PageEvent> page_event(const WindowEvent& event) {
    if (const auto* enter = std::get_if<DragEnter>(&event)) {
        return PageEvent{drag_enter_event, "{\"paths\":" + paths_json(enter->paths) +
                                               ",\"position\":" + position_json(enter->position) + "}"};
    }
    if (const auto* over = std::get_if<DragOver>(&event)) {
        return PageEvent{drag_over_event, "{\"position\":" + position_json(over->position) + "}"};
    }
    if (const auto* drop = std::get_if<DragDrop>(&event)) {
        return PageEvent{drag_drop_event, "{\"paths\":" + paths_json(drop->paths) +
                                              ",\"position\":" + position_json(drop->position) + "}"};
    }
    // The payload is the JSON literal null as text, because an empty string would not parse as
    // JSON.
    if (std::holds_alternative<DragLeave>(event)) return PageEvent{drag_leave_event, "null"};
    // CloseRequested and Destroyed end here, so deliver_window_event emits nothing for them.
    return std::nullopt;
}

}  // namespace platform
