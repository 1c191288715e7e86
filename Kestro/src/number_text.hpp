// The text form of a number: the shortest digits that read back as the same double,
// always positional ("1e21" is a 1 and 21 zeros), with "NaN", "inf", "-inf", "-0".
#pragma once

#include <cstddef>
#include <string_view>

namespace kestro {

class NumberText {
public:
    explicit NumberText(double value);
    std::string_view view() const { return {data_, size_}; }

private:
    void put(char c) { data_[size_++] = c; }
    void put(std::string_view s) {
        for (char c : s) put(c);
    }
    // The longest text is that of the smallest subnormal: "0.", 323 zeros, "5".
    char data_[352];
    std::size_t size_ = 0;
};

}  // namespace kestro
