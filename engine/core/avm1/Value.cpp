#include "engine/core/avm1/Value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace core::avm1 {

std::string NumberToString(double n) {
    if (std::isnan(n))
        return "NaN";
    if (std::isinf(n))
        return n > 0 ? "Infinity" : "-Infinity";
    if (n == 0)
        return "0";
    if (std::fabs(n) < 1e15 && n == std::trunc(n)) {
        char text[32];
        std::snprintf(text, sizeof text, "%.0f", n);
        return text;
    }
    // 15 significant digits, then the decimal exponent decides the form.
    char text[40];
    std::snprintf(text, sizeof text, "%.14e", n);
    std::string s = text;
    size_t e = s.find('e');
    int exponent = std::atoi(s.c_str() + e + 1);
    std::string mantissa = s.substr(0, e);
    bool negative = mantissa[0] == '-';
    if (negative)
        mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.')
            digits += c;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    std::string out = negative ? "-" : "";
    if (exponent < -5 || exponent >= 15) {
        out += digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        out += exponent < 0 ? "e-" : "e+";
        out += std::to_string(std::abs(exponent));
    } else if (exponent < 0) {
        out += "0." + std::string(-exponent - 1, '0') + digits;
    } else if (static_cast<int>(digits.size()) <= exponent + 1) {
        out += digits + std::string(exponent + 1 - digits.size(), '0');
    } else {
        out += digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
    }
    return out;
}

std::string NumberToRadix(double n, int radix) {
    if (radix == 10 || radix < 2 || radix > 36)
        return NumberToString(n);
    if (std::isnan(n) || std::isinf(n))
        return NumberToString(n);
    int64_t v = static_cast<int64_t>(ToInt32(n));
    bool negative = v < 0;
    uint64_t u = negative ? uint64_t(-v) : uint64_t(v);
    std::string out;
    do {
        int d = int(u % radix);
        out.insert(out.begin(), char(d < 10 ? '0' + d : 'a' + d - 10));
        u /= radix;
    } while (u);
    return negative ? "-" + out : out;
}

bool IsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string ToLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

double StringToNumber(std::string_view s, int version) {
    size_t i = 0;
    while (i < s.size() && IsWhite(s[i]))
        ++i;
    s.remove_prefix(i);
    while (!s.empty() && IsWhite(s.back()))
        s.remove_suffix(1);
    if (s.empty())
        return version >= 5 ? NAN : 0;
    if (version >= 6 && s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        int64_t v = 0;
        for (size_t k = 2; k < s.size(); ++k) {
            char c = s[k];
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (d < 0)
                return NAN;
            v = (v * 16 + d) & 0xFFFFFFFF;
        }
        return static_cast<int32_t>(static_cast<uint32_t>(v));
    }
    if (version >= 6 && s.size() > 1 &&
        (s[0] == '0' || ((s[0] == '-' || s[0] == '+') && s.size() > 2 && s[1] == '0'))) {
        bool negative = s[0] == '-';
        size_t start = s[0] == '0' ? 0 : 1;
        bool octal = true;
        for (size_t k = start; k < s.size(); ++k)
            if (s[k] < '0' || s[k] > '7')
                octal = false;
        if (octal) {
            double v = 0;
            for (size_t k = start; k < s.size(); ++k)
                v = v * 8 + (s[k] - '0');
            return negative ? -v : v;
        }
    }
    // Decimal: digits with an optional fraction and exponent, nothing else.
    size_t k = 0;
    if (k < s.size() && (s[k] == '+' || s[k] == '-'))
        ++k;
    size_t digits = 0;
    while (k < s.size() && s[k] >= '0' && s[k] <= '9')
        ++k, ++digits;
    if (k < s.size() && s[k] == '.') {
        ++k;
        while (k < s.size() && s[k] >= '0' && s[k] <= '9')
            ++k, ++digits;
    }
    if (digits == 0)
        return version >= 5 ? NAN : 0;
    if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
        size_t m = k + 1;
        if (m < s.size() && (s[m] == '+' || s[m] == '-'))
            ++m;
        size_t expDigits = 0;
        while (m < s.size() && s[m] >= '0' && s[m] <= '9')
            ++m, ++expDigits;
        if (expDigits)
            k = m;
    }
    if (k != s.size())
        return version >= 5 ? NAN : std::strtod(std::string(s.substr(0, k)).c_str(), nullptr);
    return std::strtod(std::string(s).c_str(), nullptr);
}

int32_t ToInt32(double n) {
    if (std::isnan(n) || std::isinf(n))
        return 0;
    double t = std::trunc(n);
    double m = std::fmod(t, 4294967296.0);
    if (m < 0)
        m += 4294967296.0;
    return static_cast<int32_t>(static_cast<uint32_t>(m));
}

uint32_t ToUint32(double n) {
    return static_cast<uint32_t>(ToInt32(n));
}

} // namespace core::avm1
