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

namespace {

// An integer in radix 8 or 16 with an optional sign, wrapping at 32 bits as Flash does.
double ParseWrappingInt(std::string_view s, int radix) {
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty())
        return NAN;
    uint32_t v = 0;
    for (char c : s) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'z' ? c - 'a' + 10
                : c >= 'A' && c <= 'Z' ? c - 'A' + 10
                                       : 99;
        if (d >= radix)
            return NAN;
        v = v * uint32_t(radix) + uint32_t(d);
    }
    if (negative)
        v = 0u - v;
    return static_cast<int32_t>(v);
}

} // namespace

double StringToNumber(std::string_view s, int version) {
    if (version >= 6) {
        // "0x.." reads as hexadecimal and "0..." of octal digits as octal, both as 32-bit
        // integers; the prefix is looked for before any white space or sign is skipped.
        std::string_view body = s;
        if (!body.empty() && (body[0] == '-' || body[0] == '+'))
            body.remove_prefix(1);
        if (!body.empty() && body[0] == '0') {
            if (body.size() > 1 && (body[1] == 'x' || body[1] == 'X'))
                return ParseWrappingInt(s.substr(2), 16); // a sign before "0x" is not skipped
            bool octal = true;
            for (char c : body)
                if (c < '0' || c > '7')
                    octal = false;
            if (octal)
                return ParseWrappingInt(s, 8);
        }
    }
    // Decimal: leading white space, digits with an optional fraction and exponent. SWF 5 and
    // later want nothing else; SWF 4 reads what it can and makes 0 of the rest.
    const bool strict = version >= 5;
    const double fail = strict ? NAN : 0;
    size_t i = 0;
    while (i < s.size() && IsWhite(s[i]))
        ++i;
    size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i, ++digits;
    bool dot = false;
    if (i < s.size() && s[i] == '.') {
        ++i, dot = true;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i, ++digits;
    }
    if (!digits && !dot)
        return fail;
    size_t mantissaEnd = i;
    std::string text(s.substr(start, mantissaEnd - start));
    if (!digits)
        text += '0'; // a lone "." reads as 0
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        std::string exponent = "e";
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            exponent += s[i++];
        size_t expDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            exponent += s[i++], ++expDigits;
        if (expDigits)
            text += exponent;
    }
    if (strict && i != s.size())
        return NAN; // white space after the number too
    return std::strtod(text.c_str(), nullptr);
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
