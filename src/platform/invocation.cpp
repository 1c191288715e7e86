#include "platform/invocation.hpp"

namespace platform {

Reply::Reply(Sink sink) : sink_(std::move(sink)) {}
Reply::Reply(Reply&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}
Reply& Reply::operator=(Reply&& other) noexcept {
    if (this != &other) {
        if (sink_) sink_(false, "the command was dropped without an answer");
        sink_ = std::exchange(other.sink_, nullptr);
    }
    return *this;
}
Reply::~Reply() {
    if (sink_) sink_(false, "the command was dropped without an answer");
}

void Reply::resolve(std::string json) {
    if (auto sink = std::exchange(sink_, nullptr)) sink(true, std::move(json));
}
void Reply::reject(std::string message) {
    if (auto sink = std::exchange(sink_, nullptr)) sink(false, std::move(message));
}

namespace {

std::string argument_error(std::string_view command, std::string_view key, std::string_view what) {
    return "command " + std::string(command) + ": argument " + std::string(key) + " " + std::string(what);
}

std::expected<const nlohmann::json*, std::string> member(const nlohmann::json& args, std::string_view command,
                                                         std::string_view key, std::string_view kind) {
    if (args.is_object()) {
        auto it = args.find(key);
        if (it != args.end() && !it->is_null()) return &*it;
        if (it != args.end()) return std::unexpected(argument_error(command, key, "must be " + std::string(kind) + ", not null"));
    }
    return std::unexpected(argument_error(command, key, "is missing"));
}

}  // namespace

std::expected<std::string, std::string> take_text(const nlohmann::json& args, std::string_view command,
                                                  std::string_view key) {
    auto value = member(args, command, key, "a string");
    if (!value) return std::unexpected(value.error());
    if (!(*value)->is_string()) return std::unexpected(argument_error(command, key, "must be a string"));
    return (*value)->get<std::string>();
}

std::expected<bool, std::string> take_flag(const nlohmann::json& args, std::string_view command, std::string_view key) {
    auto value = member(args, command, key, "a boolean");
    if (!value) return std::unexpected(value.error());
    if (!(*value)->is_boolean()) return std::unexpected(argument_error(command, key, "must be a boolean"));
    return (*value)->get<bool>();
}

std::expected<std::vector<unsigned char>, std::string> take_bytes(const nlohmann::json& args,
                                                                  std::string_view command, std::string_view key) {
    static constexpr std::string_view kind = "an array of integers from 0 to 255";
    auto value = member(args, command, key, kind);
    if (!value) return std::unexpected(value.error());
    std::string wrong = argument_error(command, key, "must be " + std::string(kind));
    if (!(*value)->is_array()) return std::unexpected(wrong);
    std::vector<unsigned char> out;
    out.reserve((*value)->size());
    for (const nlohmann::json& element : **value) {
        // 1.0 parses as a float, not an integer, and is refused like any non-integer.
        if (element.is_number_unsigned() && element.get<std::uint64_t>() <= 255) {
            out.push_back(static_cast<unsigned char>(element.get<std::uint64_t>()));
        } else if (element.is_number_integer() && element.get<std::int64_t>() >= 0 &&
                   element.get<std::int64_t>() <= 255) {
            out.push_back(static_cast<unsigned char>(element.get<std::int64_t>()));
        } else {
            return std::unexpected(wrong);
        }
    }
    return out;
}

std::expected<std::string, std::string> Invocation::text(std::string_view key) const {
    return take_text(args, command, key);
}
std::expected<bool, std::string> Invocation::flag(std::string_view key) const { return take_flag(args, command, key); }
std::expected<std::vector<unsigned char>, std::string> Invocation::bytes(std::string_view key) const {
    return take_bytes(args, command, key);
}

}  // namespace platform
