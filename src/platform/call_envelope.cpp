#include "platform/call_envelope.hpp"

#include <algorithm>
#include <charconv>

#include <glib.h>

#include "platform/json_reader.hpp"

namespace platform {

namespace {

constexpr const char* malformed_text = "malformed command call";

bool is_base64_digit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// GLib's decoder skips what is not base64 without a word, so the text is checked first:
// groups of four digits, the last one padded with at most two "=".
bool is_padded_base64(std::string_view text) {
    if (text.size() % 4 != 0) return false;
    std::size_t digits = text.size();
    if (digits > 0 && text[digits - 1] == '=') --digits;
    if (digits > 0 && text[digits - 1] == '=' && digits + 1 == text.size()) --digits;
    for (std::size_t i = 0; i < digits; ++i) {
        if (!is_base64_digit(text[i])) return false;
    }
    return true;
}

// The number of bytes that padded base64 `text` encodes.
std::size_t decoded_size(std::string_view text) {
    std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    return text.size() / 4 * 3 - padding;
}

// Takes the decimal number at the front of `text` and the space after it.
template <class Number>
std::optional<Number> take_number(std::string_view& text) {
    Number number{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end == text.data() || end == text.data() + text.size() || *end != ' ') {
        return std::nullopt;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
    return number;
}

}  // namespace

bool IncomingBytes::add(std::string_view piece) {
    auto id = take_number<std::uint64_t>(piece);
    auto index = id ? take_number<std::size_t>(piece) : std::nullopt;
    auto length = index ? take_number<std::size_t>(piece) : std::nullopt;
    // A call names no more lists than it has arguments; the bound keeps a bad index from
    // making room for billions.
    if (!length || *index > 1024 || !is_padded_base64(piece)) return false;
    auto found = lists_.find(*id);
    std::size_t at = found != lists_.end() && *index < found->second.size() ? found->second[*index].size() : 0;
    std::size_t size = decoded_size(piece);
    if (at + size > *length) return false;  // more than the list holds
    std::vector<ByteList>& lists = lists_[*id];
    if (lists.size() <= *index) lists.resize(*index + 1);
    ByteList& list = lists[*index];
    // The whole list at once, not grown piece by piece through ever larger buffers.
    if (list.capacity() < *length) {
        try {
            list.reserve(*length);
        } catch (const std::exception&) {
            return false;
        }
    }
    list.resize(at + piece.size() / 4 * 3);  // the room GLib asks for
    gint state = 0;
    guint save = 0;
    list.resize(at + g_base64_decode_step(piece.data(), piece.size(), list.data() + at, &state, &save));
    return true;
}

std::vector<ByteList> IncomingBytes::take(std::uint64_t id) {
    auto found = lists_.find(id);
    if (found == lists_.end()) return {};
    std::vector<ByteList> lists = std::move(found->second);
    lists_.erase(found);
    return lists;
}

std::expected<ChannelCall, std::string> read_call(std::string_view text, IncomingBytes& incoming) {
    auto request = read_json(text);
    if (!request || !request->is_object()) return std::unexpected(malformed_text);
    auto cmd = request->find("cmd");
    if (cmd == request->end() || !cmd->is_string()) return std::unexpected(malformed_text);
    ChannelCall call{std::nullopt, cmd->get<std::string>(), nlohmann::json::object()};
    std::vector<ByteList> lists;
    if (auto id = request->find("id"); id != request->end() && id->is_number_unsigned()) {
        call.id = id->get<std::uint64_t>();
        lists = incoming.take(*call.id);
    }
    if (auto args = request->find("args"); args != request->end()) call.args = std::move(*args);
    if (!call.args.is_object()) return std::unexpected("command " + call.command + ": the arguments must be an object");
    if (auto bytes = request->find("bytes"); bytes != request->end()) {
        if (!bytes->is_array()) return std::unexpected(malformed_text);
        // An empty list needs no piece.
        if (lists.size() < bytes->size()) lists.resize(bytes->size());
        for (std::size_t index = 0; index < bytes->size(); ++index) {
            const nlohmann::json& key = (*bytes)[index];
            if (!key.is_string()) return std::unexpected(malformed_text);
            auto member = call.args.find(key.get_ref<const std::string&>());
            if (member == call.args.end() || !member->is_number_unsigned() ||
                member->get<std::uint64_t>() != lists[index].size()) {
                return std::unexpected(malformed_text);
            }
            *member = nlohmann::json::binary(std::move(lists[index]));
        }
    }
    return call;
}

std::string answer_piece(std::uint64_t id, std::string_view bytes, std::size_t offset) {
    return std::to_string(id) + ' ' + std::to_string(bytes.size()) + ' ' + std::to_string(offset) + ' ' +
           base64_text(bytes.substr(std::min(offset, bytes.size()), byte_piece_size));
}

std::string base64_text(std::string_view bytes) {
    // The room GLib asks for; the text is shorter.
    std::string out((bytes.size() / 3 + 1) * 4 + 4, '\0');
    gint state = 0;
    gint save = 0;
    const auto* in = reinterpret_cast<const guchar*>(bytes.data());
    gsize size = g_base64_encode_step(in, bytes.size(), FALSE, out.data(), &state, &save);
    size += g_base64_encode_close(FALSE, out.data() + size, &state, &save);
    out.resize(size);
    return out;
}

}  // namespace platform
