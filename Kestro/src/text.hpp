// Owned UTF-8 text for the framework's own string work. Not std::string: libc++ keeps
// parts of it in the library object that also holds number parsing, which would pull
// the C library's stdio, and with it imports the front does not supply, into the module.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "script_string.hpp"

namespace kestro {

class Text {
public:
    Text() = default;
    explicit Text(std::string_view s) : bytes_(s.begin(), s.end()) {}
    // The bytes of a script string.
    static Text of(Index string) { return Text(Utf8(string).view()); }

    std::string_view view() const { return {bytes_.data(), bytes_.size()}; }
    bool empty() const { return bytes_.empty(); }
    void append(std::string_view s) { bytes_.insert(bytes_.end(), s.begin(), s.end()); }
    void push_back(char c) { bytes_.push_back(c); }
    Value value() const { return text(view()); }

    friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
    friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }

private:
    std::vector<char> bytes_;
};

// A small map of texts in insertion order; a later insertion of a key replaces its value.
class TextMap {
public:
    const Text* find(std::string_view key) const {
        for (const auto& [k, v] : entries_) {
            if (k == key) return &v;
        }
        return nullptr;
    }
    void set(std::string_view key, Text value) {
        for (auto& [k, v] : entries_) {
            if (k == key) {
                v = std::move(value);
                return;
            }
        }
        entries_.emplace_back(Text(key), std::move(value));
    }
    const std::vector<std::pair<Text, Text>>& entries() const { return entries_; }

private:
    std::vector<std::pair<Text, Text>> entries_;
};

}  // namespace kestro
