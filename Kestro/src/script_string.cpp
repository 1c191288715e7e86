/*
 * Makes host strings from UTF-8 bytes and reads them back through an address and length the host
 * reports.
 */
#include "script_string.hpp"

#include <cstdint>
#include <cstdlib>

namespace kestro {

Value text(std::string_view s) { return Value(host::string_new(s.data(), s.size())); }

Index interned(std::string_view s) { return host::string_new(s.data(), s.size()); }

Utf8::Utf8(Index string) {
    std::uint32_t out[2] = {0, 0};
    host::string_utf8(string, inline_, sizeof inline_, out);
    data_ = reinterpret_cast<char*>(static_cast<std::uintptr_t>(out[0]));
    size_ = out[1];
}

Utf8::~Utf8() {
    // Short texts leave data_ at inline_, which is part of the object and must not reach free.
    if (data_ != inline_) std::free(data_);
}

}  // namespace kestro
