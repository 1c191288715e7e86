// Script strings: made from the module's UTF-8 bytes, once for the names the framework
// uses again and again, and read back as bytes.
#pragma once

#include <cstddef>
#include <string_view>

#include "value.hpp"

namespace kestro {

Value text(std::string_view s);
// A script string made once and kept for the life of the instance; for the fixed
// names and texts the framework uses again and again.
Index interned(std::string_view s);
// A struct of interned names, made on first use and kept for the life of the instance.
template <typename Table>
const Table& interned_table() {
    static const Table* table = new Table();
    return *table;
}

// The failure value of the framework's own checks: the message itself, a plain string.
inline std::unexpected<Value> failure(std::string_view message) { return std::unexpected(text(message)); }

// The UTF-8 bytes of a script string.
class Utf8 {
public:
    explicit Utf8(Index string);
    Utf8(const Utf8&) = delete;
    Utf8& operator=(const Utf8&) = delete;
    ~Utf8();
    std::string_view view() const { return {data_, size_}; }

private:
    // Short texts land here; longer ones in memory the front reserves for them.
    char inline_[64];
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace kestro
