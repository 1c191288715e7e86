/*
 * Reads develop mode from the arguments in one pass and writes it as compact JSON; the verdict
 * waits until the end, so the order of the options does not matter.
 */
#include "shell/develop_mode.hpp"

#include "common/json_text.hpp"

namespace shell {

std::optional<DevelopMode> scan_develop_mode(std::span<const std::string> args) {
    std::optional<std::string> url;
    std::optional<std::string> title;
    bool develop = false;
    auto value_after = [&](std::size_t i) -> std::optional<std::string> {
        if (i + 1 < args.size()) return args[i + 1];
        return std::nullopt;
    };
    for (std::size_t i = 0; i < args.size();) {
        if (args[i] == "--url") {
            url = value_after(i);
            // Skips the value unread: in "--url --develop" the url is "--develop" and develop mode
            // stays off. A trailing "--url" clears an earlier one and steps past the end, which
            // the loop condition allows.
            i += 2;
        } else if (args[i] == "--title") {
            title = value_after(i);
            i += 2;
        } else {
            develop = develop || args[i] == "--develop";
            i += 1;
        }
    }
    if (!develop || !url) return std::nullopt;
    return DevelopMode{std::move(*url), std::move(title)};
}

std::string to_json(const DevelopMode& mode) {
    std::string out = "{\"url\":";
    common::append_json_string(out, mode.url);
    out += ",\"title\":";
    if (mode.title) {
        common::append_json_string(out, *mode.title);
    } else {
        out += "null";
    }
    out += "}";
    return out;
}

}  // namespace shell
