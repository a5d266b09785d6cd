#pragma once
// An ActionScript 1/2 value and the conversions between value types, which depend on the
// movie's SWF version (undefined reads as "" and 0 up to SWF 6, as "undefined" and NaN from 7).

#include <cstdint>
#include <string>
#include <string_view>

namespace core::avm1 {

class Object;

class Value {
public:
    enum class Type : uint8_t { Undefined, Null, Boolean, Number, String, Object };

    Value() = default;
    Value(bool b) : type_(Type::Boolean), bool_(b) {}
    Value(double n) : type_(Type::Number), number_(n) {}
    Value(int n) : type_(Type::Number), number_(n) {}
    Value(uint32_t n) : type_(Type::Number), number_(n) {}
    Value(std::string s) : type_(Type::String), string_(std::move(s)) {}
    Value(std::string_view s) : type_(Type::String), string_(s) {}
    Value(const char* s) : type_(Type::String), string_(s) {}
    Value(Object* o) : type_(o ? Type::Object : Type::Null), object_(o) {}
    static Value Null() {
        Value v;
        v.type_ = Type::Null;
        return v;
    }

    Type GetType() const { return type_; }
    bool IsUndefined() const { return type_ == Type::Undefined; }
    bool IsNull() const { return type_ == Type::Null; }
    bool IsNullish() const { return type_ == Type::Undefined || type_ == Type::Null; }
    bool IsBoolean() const { return type_ == Type::Boolean; }
    bool IsNumber() const { return type_ == Type::Number; }
    bool IsString() const { return type_ == Type::String; }
    bool IsObject() const { return type_ == Type::Object; }
    bool Bool() const { return bool_; }
    double Number() const { return number_; }
    const std::string& String() const { return string_; }
    Object* Obj() const { return type_ == Type::Object ? object_ : nullptr; }

private:
    Type type_ = Type::Undefined;
    bool bool_ = false;
    double number_ = 0;
    std::string string_;
    Object* object_ = nullptr;
};

// Numbers as Flash prints them: integers plainly, else 15 significant digits, exponent
// form below 1e-5 and from 1e15 ("1e+21", "1.5e-7").
std::string NumberToString(double n);
// Numbers in another radix (Number.toString(radix)); integers only, as Flash does.
std::string NumberToRadix(double n, int radix);
// A string read as a number the way the interpreter does (hex "0x..", octal "0..." from
// SWF 6, surrounding white space, NaN for anything else).
double StringToNumber(std::string_view s, int version);
// Decimal text (white space, sign, digits, point, exponent) as Flash Player reads it; NaN when
// it has no digits, or when `strict` and anything follows the number (parseFloat is not).
double ParseDecimal(std::string_view s, bool strict);
// ToInt32 of ECMAScript.
int32_t ToInt32(double n);
uint32_t ToUint32(double n);
bool IsWhite(char c);
std::string ToLower(std::string_view s);
// The length of a UTF-8 string in UTF-16 units, as Flash counts string lengths.
size_t Utf16Length(const std::string& s);

} // namespace core::avm1
