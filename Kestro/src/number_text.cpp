#include "number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "host.hpp"

namespace kestro {

NumberText::NumberText(double value) {
    if (std::isnan(value)) {
        put("NaN");
        return;
    }
    if (std::isinf(value)) {
        put(value < 0 ? "-inf" : "inf");
        return;
    }
    if (value == 0) {
        put(std::signbit(value) ? "-0" : "0");
        return;
    }

    if (value < 0) put('-');
    // Below 2^53 every integer is a double of its own, so its digits are the shortest.
    double magnitude = std::fabs(value);
    if (magnitude < 9007199254740992.0 && magnitude == std::trunc(magnitude)) {
        size_ = static_cast<std::size_t>(
            std::to_chars(data_ + size_, data_ + sizeof data_, static_cast<std::uint64_t>(magnitude)).ptr - data_);
        return;
    }

    // The engine's shortest round-trip digits in exponent form ("3.0000000000000004e-1",
    // the nearest of several candidates), placed here by their exponent. The engine
    // has them at hand; a digit generator of our own would triple the module's size.
    char sci[32];
    const char* end = sci + host::number_exponential(magnitude, sci);
    const char* p = sci;
    char digits[20];
    int n = 0;
    for (; p < end && *p != 'e' && n < static_cast<int>(sizeof digits); ++p)
        if (*p != '.') digits[n++] = *p;
    int exponent = 0;
    if (p < end) {
        ++p;
        if (p < end && *p == '+') ++p;
        std::from_chars(p, end, exponent);
    }

    std::string_view all(digits, static_cast<std::size_t>(n));
    int integer_digits = exponent + 1;
    if (integer_digits >= n) {
        put(all);
        for (int i = n; i < integer_digits; ++i) put('0');
    } else if (integer_digits <= 0) {
        put("0.");
        for (int i = integer_digits; i < 0; ++i) put('0');
        put(all);
    } else {
        put(all.substr(0, static_cast<std::size_t>(integer_digits)));
        put('.');
        put(all.substr(static_cast<std::size_t>(integer_digits)));
    }
}

}  // namespace kestro
