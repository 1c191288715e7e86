#include "number_text.hpp"

#include <charconv>
#include <cmath>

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

    // The shortest round-trip form in scientific notation, e.g. "-3.0000000000000004e-01";
    // its digits are then placed by the exponent.
    char sci[40];
    char* end = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
    const char* p = sci;
    if (*p == '-') {
        put('-');
        ++p;
    }
    char digits[20];
    int n = 0;
    for (; p < end && *p != 'e'; ++p)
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
