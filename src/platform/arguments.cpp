#include "platform/arguments.hpp"

#include <array>
#include <cstring>

namespace platform {

namespace {

// `what` goes before the key and brings its own trailing space; callers append whatever must
// follow the key.
std::string failure(std::string_view command, std::string_view key, std::string_view what) {
    std::string text = "command ";
    text.append(command).append(": ").append(what).append(key);
    return text;
}

// The member `key`, or the failure for a missing or null one.
std::expected<const nlohmann::json*, std::string> member(std::string_view command, const nlohmann::json& args,
                                                         std::string_view key, std::string_view kind) {
    if (args.is_object()) {
        auto found = args.find(key);
        if (found != args.end() && !found->is_null()) return &*found;
        // A key that is present but null gets its own message, so it is not reported as missing.
        if (found != args.end()) {
            std::string text = failure(command, key, "argument ");
            return std::unexpected(text.append(" must be ").append(kind).append(", not null"));
        }
    }
    // Also reached when args is not an object at all, for example an array or null.
    return std::unexpected(failure(command, key, "missing argument "));
}

// For fs_mkdir, recursive and flag_kind this gives "command fs_mkdir: argument recursive must be a
// boolean".
std::string wrong_type(std::string_view command, std::string_view key, std::string_view kind) {
    return failure(command, key, "argument ").append(" must be ").append(kind);
}

constexpr std::string_view text_kind = "a string";
constexpr std::string_view flag_kind = "a boolean";
constexpr std::string_view bytes_kind = "an array of integers from 0 to 255";

// "0," to "255,", each padded to four characters, with its length.
struct ByteText {
    char text[4];
    // Counts the comma but not the padding: 2 for "7,", 4 for "255,".
    unsigned char length;
};

constexpr std::array<ByteText, 256> byte_texts = [] {
    std::array<ByteText, 256> table{};
    for (int value = 0; value < 256; ++value) {
        ByteText& entry = table[value];
        int at = 0;
        if (value >= 100) entry.text[at++] = static_cast<char>('0' + value / 100);
        // The test is on the value, not the digit, so 205 keeps its middle zero: 2, then 205 / 10
        // % 10 = 0, then 5.
        if (value >= 10) entry.text[at++] = static_cast<char>('0' + value / 10 % 10);
        entry.text[at++] = static_cast<char>('0' + value % 10);
        entry.text[at++] = ',';
        entry.length = static_cast<unsigned char>(at);
    }
    return table;
}();

}  // namespace

std::expected<std::string, std::string> text_argument(std::string_view command, const nlohmann::json& args,
                                                       std::string_view key) {
    auto value = member(command, args, key, text_kind);
    if (!value) return std::unexpected(std::move(value.error()));
    // get_ptr gives null on a type mismatch instead of throwing, so a bad argument becomes an
    // error text.
    const auto* text = (*value)->get_ptr<const nlohmann::json::string_t*>();
    if (text == nullptr) return std::unexpected(wrong_type(command, key, text_kind));
    return *text;
}

std::expected<bool, std::string> flag_argument(std::string_view command, const nlohmann::json& args,
                                               std::string_view key) {
    auto value = member(command, args, key, flag_kind);
    if (!value) return std::unexpected(std::move(value.error()));
    const auto* flag = (*value)->get_ptr<const nlohmann::json::boolean_t*>();
    if (flag == nullptr) return std::unexpected(wrong_type(command, key, flag_kind));
    return *flag;
}

std::expected<std::string, std::string> bytes_argument(std::string_view command, const nlohmann::json& args,
                                                       std::string_view key) {
    auto value = member(command, args, key, bytes_kind);
    if (!value) return std::unexpected(std::move(value.error()));
    // The form in which the command channel hands over a byte list that crossed as base64.
    if (const auto* binary = (*value)->get_ptr<const nlohmann::json::binary_t*>()) {
        return std::string(binary->begin(), binary->end());
    }
    const auto* array = (*value)->get_ptr<const nlohmann::json::array_t*>();
    if (array == nullptr) return std::unexpected(wrong_type(command, key, bytes_kind));
    // One allocation for the whole result; the elements are read in place.
    std::string bytes(array->size(), '\0');
    char* out = bytes.data();
    for (const nlohmann::json& element : *array) {
        std::uint64_t number;
        if (const auto* unsigned_number = element.get_ptr<const nlohmann::json::number_unsigned_t*>()) {
            number = *unsigned_number;
        } else if (const auto* signed_number = element.get_ptr<const nlohmann::json::number_integer_t*>();
                   signed_number != nullptr && *signed_number >= 0) {
            number = static_cast<std::uint64_t>(*signed_number);
        } else {
            return std::unexpected(wrong_type(command, key, bytes_kind));
        }
        if (number > 255) return std::unexpected(wrong_type(command, key, bytes_kind));
        *out++ = static_cast<char>(number);
    }
    return bytes;
}

void append_byte_array(std::string& out, std::string_view bytes) {
    const std::size_t start = out.size();
    // Room for the widest form; the callback writes in place and reports the real size.
    out.resize_and_overwrite(start + bytes.size() * 4 + 2, [&](char* data, std::size_t) {
        char* at = data + start;
        *at++ = '[';
        for (unsigned char byte : bytes) {
            const ByteText& entry = byte_texts[byte];
            // Copying a fixed four bytes avoids a variable-length copy. Padding beyond the length
            // is overwritten by what follows or cut off by the returned size.
            std::memcpy(at, entry.text, 4);
            at += entry.length;
        }
        // For bytes 7 and 255 the text is "[7,255," here; stepping back one lets "]" replace the
        // comma, giving 7 characters out of the 10 reserved.
        if (!bytes.empty()) --at;  // the last comma
        *at++ = ']';
        return static_cast<std::size_t>(at - data);
    });
}

}  // namespace platform
