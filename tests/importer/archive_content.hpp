/*
 * Rebuilds in memory the text packed in the fixture archives, so a test can compare extracted
 * bytes with it; both generators are deterministic.
 */
#pragma once

// The contents of the committed fixture archives (see fixtures/make_fixtures.py, which
// writes the same bytes).

#include <cstdint>
#include <string>

namespace zip_test {

inline std::string fixture(std::string const& name) {
    return std::string(KESTRO_IMPORTER_FIXTURES) + "/" + name;
}

inline std::string method_text() {
    std::string const line = "Kestro app data: the quick brown fox jumps over the lazy dog.\n";
    std::string text;
    while (text.size() < 3000) text += line;
    text.resize(3000);
    return text;
}

// Noise letters copied from 50,000 and then 40,000 bytes back, both beyond Deflate's 32 KiB
// window, then a long run: 50,000 + 50,000 + 30,000 + 70,000 = 200,000 bytes.
inline std::string deflate64_text() {
    std::uint32_t state = 12345;
    std::string text;
    for (int i = 0; i < 50000; ++i) {
        state = (state * 1103515245u + 12345u) & 0x7FFFFFFFu;
        text += static_cast<char>('a' + ((state >> 16) & 0x0F));
    }
    text += text.substr(text.size() - 50000);
    text += text.substr(text.size() - 40000, 30000);
    return text + std::string(70000, 'z');
}

}  // namespace zip_test
