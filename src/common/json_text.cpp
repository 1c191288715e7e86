/*
 * Appends text as a JSON string by copying each stretch that needs no escape in one piece and
 * writing the escapes between them.
 */
#include "common/json_text.hpp"

namespace common {

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char hex_digits[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t plain_start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because a UTF-8 byte such as 0xC3 would be negative as a signed char and pass
        // for a control character.
        auto const c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.substr(plain_start, i - plain_start));
        plain_start = i + 1;
        switch (c) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\b': out.append("\\b"); break;
            case '\t': out.append("\\t"); break;
            case '\n': out.append("\\n"); break;
            case '\f': out.append("\\f"); break;
            case '\r': out.append("\\r"); break;
            default:
                out.append("\\u00");
                out.push_back(hex_digits[c >> 4]);
                out.push_back(hex_digits[c & 0xF]);
        }
    }
    out.append(text.substr(plain_start));
    out.push_back('"');
}

std::string json_string(std::string_view text) {
    std::string out;
    // Room for the text and its two quotation marks; escapes make the string grow further.
    out.reserve(text.size() + 2);
    append_json_string(out, text);
    return out;
}

}  // namespace common
