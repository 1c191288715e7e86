#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// Taking a command's arguments out of the page's argument object. Every argument is
// required and taken by its exact key with its JSON type; null is the wrong type for
// every kind, and keys the command does not take are never looked at. A failure names the
// command and the key, for example "command fs_mkdir: missing argument recursive".
namespace platform {

// A JSON string, as UTF-8 text.
std::expected<std::string, std::string> text_argument(std::string_view command, const nlohmann::json& args,
                                                       std::string_view key);
// `true` or `false`.
std::expected<bool, std::string> flag_argument(std::string_view command, const nlohmann::json& args,
                                               std::string_view key);
// An array of integers from 0 to 255, as the bytes in array order (held in a string, as
// the file operations take them). 1.0, -1, 256 and "1" are all refused. A binary value
// (a byte list that crossed the command channel as base64) gives its bytes.
std::expected<std::string, std::string> bytes_argument(std::string_view command, const nlohmann::json& args,
                                                       std::string_view key);

// Appends `bytes` as a compact JSON array of numbers ("[]" when empty), the form in which
// bytes travel to the page.
void append_byte_array(std::string& out, std::string_view bytes);

}  // namespace platform
