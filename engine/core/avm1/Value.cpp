#include "engine/core/avm1/Value.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace core::avm1 {

namespace {

// n * 10^exp the way Flash Player computes it: powers of ten by squaring, multiplied in for a
// positive exponent and divided out for a negative one. The rounding this leaves in the last
// bit is what its conversions show.
double DecimalShift(double value, int exp) {
    double base = 10;
    if (exp > 0) {
        for (; exp > 0; exp >>= 1, base *= base)
            if (exp & 1)
                value *= base;
    } else {
        for (uint32_t e = 0u - uint32_t(exp); e > 0; e >>= 1, base *= base)
            if (e & 1)
                value /= base;
    }
    return value;
}

} // namespace

std::string NumberToString(double n) {
    if (std::isnan(n))
        return "NaN";
    if (std::isinf(n))
        return n > 0 ? "Infinity" : "-Infinity";
    if (n == 0)
        return "0"; // negative zero too
    if (n >= -2147483648.0 && n <= 2147483647.0 && n == std::trunc(n))
        return std::to_string(int32_t(n));
    // Flash Player's own conversion: the number scaled into [1, 10), 15 digits taken one by
    // one, the next one rounding the last (ties away from zero), then trimmed. Its slips are
    // kept: the scaling's last-bit errors, and a carry that finds no digit left.
    std::string buf;
    if (n < 0) {
        buf = "-";
        n = -n;
    }
    int exp2 = std::ilogb(n);
    int exp = int(std::round(exp2 * 0.301029995663981)); // log10(2) to Flash's precision
    double mantissa = DecimalShift(n, -exp);
    if (int(mantissa) == 0) { // the estimate can be one off either way
        --exp;
        mantissa = DecimalShift(n, -exp);
    }
    if (int(mantissa) >= 10) {
        ++exp;
        mantissa = DecimalShift(n, -exp);
    }
    auto digit = [&mantissa]() {
        int d = std::clamp(int(mantissa), 0, 9);
        mantissa = (mantissa - d) * 10;
        return char('0' + d);
    };
    constexpr int kDigits = 15;
    if (exp >= kDigits) { // 1.23456789012345e+15
        buf += digit();
        buf += '.';
        for (int i = 0; i < kDigits - 1; ++i)
            buf += digit();
    } else if (exp >= 0) { // 12345.6789012345, with a spare 0 in front for the carry
        buf += '0';
        for (int i = 0; i <= exp; ++i)
            buf += digit();
        buf += '.';
        for (int i = 0; i < kDigits - exp - 1; ++i)
            buf += digit();
        exp = 0;
    } else if (exp >= -5) { // 0.000123456789012345
        buf += "00.";
        buf.append(size_t(-exp - 1), '0');
        for (int i = 0; i < kDigits; ++i)
            buf += digit();
        exp = 0;
    } else { // 1.23456789012345e-6
        buf += '0';
        if (char d = digit(); d != '0')
            buf += d;
        buf += '.';
        for (int i = 0; i < kDigits - 1; ++i)
            buf += digit();
    }
    if (digit() >= '5') {
        for (auto it = buf.rbegin(); it != buf.rend(); ++it) {
            if (*it == '9') {
                *it = '0';
            } else if (*it >= '0') {
                ++*it;
                break;
            }
        }
    }
    while (!buf.empty() && buf.back() == '0')
        buf.pop_back();
    if (!buf.empty() && buf.back() == '.')
        buf.pop_back();
    size_t start = 0;
    if (exp != 0) {
        size_t lead = buf.find_first_not_of('0');
        buf.erase(0, lead == std::string::npos ? buf.size() : lead);
        if (buf.empty()) { // 9.99... carried into a digit that is not there
            buf = "1";
            ++exp;
        } else if (buf.find_last_not_of('0') == 0) { // 100e15 is 1e17
            exp += int(buf.size()) - 1;
            buf.resize(1);
        }
        buf += exp < 0 ? "e-" : "e+";
        buf += std::to_string(std::abs(exp));
    }
    // The spare leading 0, unless it stands before the point.
    size_t sign = buf[0] == '-' ? 1 : 0;
    if (buf.size() > sign + 1 && buf[sign] == '0' && buf[sign + 1] != '.') {
        if (sign)
            buf[1] = '-';
        start = 1;
    }
    return buf.substr(start);
}

std::string NumberToRadix(double n, int radix) {
    if (radix == 10 || radix < 2 || radix > 36)
        return NumberToString(n);
    // Flash truncates to a 32-bit integer as the processor does: NaN, the infinities and
    // anything out of range become -2^31. Its digits are the remainders of a signed division,
    // so that value, which stays negative when negated, gives characters below "0".
    int32_t v = std::isnan(n) || n >= 2147483648.0 || n < -2147483648.0 ? INT32_MIN : int32_t(n);
    bool negative = v < 0;
    if (negative)
        v = int32_t(0u - uint32_t(v));
    std::string out;
    do {
        int d = v % radix;
        out.insert(out.begin(), char(d < 10 ? '0' + d : 'a' + d - 10));
        v /= radix;
    } while (v != 0);
    return negative ? "-" + out : out;
}

bool IsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

namespace {

// Upper-case letters and their lower-case forms as Flash Player folds them for SWF 6 names:
// the simple case pairs of the Unicode of its day (letters added later, such as U+023A or
// U+03F7, have none). `step` 2 is a run of alternating upper and lower letters from `first`.
struct CaseRange {
    char32_t first, last;
    int delta;
    int step;
};
constexpr CaseRange kCaseRanges[] = {
    {0x0041, 0x005A, 32, 1}, {0x00C0, 0x00D6, 32, 1},   {0x00D8, 0x00DE, 32, 1},
    {0x0100, 0x012F, 1, 2},  {0x0132, 0x0137, 1, 2},    {0x0139, 0x0148, 1, 2},
    {0x014A, 0x0177, 1, 2},  {0x0178, 0x0178, -121, 1}, {0x0179, 0x017E, 1, 2},
    {0x01C4, 0x01C4, 2, 1},  {0x01C5, 0x01C5, 1, 1},    {0x01C7, 0x01C7, 2, 1},
    {0x01C8, 0x01C8, 1, 1},  {0x01CA, 0x01CA, 2, 1},    {0x01CB, 0x01DC, 1, 2},
    {0x01DE, 0x01EF, 1, 2},  {0x01F1, 0x01F1, 2, 1},    {0x01F2, 0x01F2, 1, 1},
    {0x01F4, 0x01F4, 1, 1},  {0x01F8, 0x021F, 1, 2},    {0x0222, 0x0233, 1, 2},
    {0x0386, 0x0386, 38, 1}, {0x0388, 0x038A, 37, 1},   {0x038C, 0x038C, 64, 1},
    {0x038E, 0x038F, 63, 1}, {0x0391, 0x03A1, 32, 1},   {0x03A3, 0x03AB, 32, 1},
    {0x03DA, 0x03EF, 1, 2},  {0x0400, 0x040F, 80, 1},   {0x0410, 0x042F, 32, 1},
    {0x0460, 0x0481, 1, 2},  {0x048C, 0x04BF, 1, 2},    {0x04C1, 0x04C4, 1, 2},
    {0x04C7, 0x04C8, 1, 2},  {0x04CB, 0x04CC, 1, 2},    {0x04D0, 0x04F5, 1, 2},
    {0x04F8, 0x04F9, 1, 2},  {0x0531, 0x0556, 48, 1},   {0x1E00, 0x1E95, 1, 2},
    {0x1EA0, 0x1EF9, 1, 2},  {0x2160, 0x216F, 16, 1},   {0x24B6, 0x24CF, 26, 1},
    {0xFF21, 0xFF3A, 32, 1},
};

char32_t FoldCase(char32_t c) {
    for (const CaseRange& r : kCaseRanges)
        if (c >= r.first && c <= r.last && (r.step == 1 || (c - r.first) % 2 == 0))
            return char32_t(int(c) + r.delta);
    return c;
}

} // namespace

std::string ToLower(std::string_view s) {
    std::string out(s);
    bool ascii = true;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        else if (c & 0x80)
            ascii = false;
    }
    if (ascii)
        return out;
    // Letters beyond ASCII, read as UTF-8; bytes of no sequence stay as they are.
    std::string folded;
    folded.reserve(out.size());
    for (size_t i = 0; i < out.size();) {
        unsigned char c = out[i];
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool valid = n > 0 && i + size_t(n) <= out.size();
        for (int k = 1; valid && k < n; ++k)
            valid = (static_cast<unsigned char>(out[i + k]) & 0xC0) == 0x80;
        if (!valid || n == 1) {
            folded += char(c);
            ++i;
            continue;
        }
        char32_t cp = n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < n; ++k)
            cp = cp << 6 | (static_cast<unsigned char>(out[i + k]) & 0x3F);
        char32_t lower = FoldCase(cp);
        if (lower == cp) {
            folded.append(out, i, size_t(n));
        } else if (lower < 0x800) {
            folded += char(0xC0 | lower >> 6);
            folded += char(0x80 | (lower & 0x3F));
        } else {
            folded += char(0xE0 | lower >> 12);
            folded += char(0x80 | ((lower >> 6) & 0x3F));
            folded += char(0x80 | (lower & 0x3F));
        }
        i += size_t(n);
    }
    return folded;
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
    // SWF 5 and later want nothing but the number; SWF 4 reads what it can and makes 0 of
    // the rest.
    const bool strict = version >= 5;
    double n = ParseDecimal(s, strict);
    return std::isnan(n) && !strict ? 0 : n;
}

double ParseDecimal(std::string_view s, bool strict) {
    size_t i = 0;
    while (i < s.size() && IsWhite(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    const size_t digitsStart = i;
    auto isDigit = [&](size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '9'; };
    while (isDigit(i))
        ++i;
    // The place of the first digit, wrapping at 32 bits as Flash's exponent does.
    uint32_t exp = uint32_t(i - digitsStart) - 1;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (isDigit(i))
            ++i;
    }
    if (i == digitsStart)
        return NAN;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negativeExp = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            negativeExp = s[i++] == '-';
        uint32_t e = 0;
        while (isDigit(i))
            e = e * 10 + uint32_t(s[i++] - '0'); // wraps as Flash's does
        exp += negativeExp ? 0u - e : e;
    }
    if (strict && i != s.size())
        return NAN; // white space after the number too
    // Each digit scaled to its place and added, as Flash Player does (not always the nearest
    // double); further points among the digits are passed over.
    double result = 0;
    for (size_t k = digitsStart; k < s.size(); ++k) {
        if (s[k] >= '0' && s[k] <= '9')
            result += DecimalShift(s[k] - '0', int32_t(exp--));
        else if (s[k] != '.')
            break;
    }
    return negative ? -result : result;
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
