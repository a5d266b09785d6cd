/*
 * Turns AVM1 values into AMF0 bytes and back, and wraps them as .sol shared-object files.
 * Amf0Writer walks a value recursively and appends big-endian bytes. It numbers objects in seen_
 * in the order they are first written and writes later meetings of the same object as references;
 * depth_ caps nesting. Amf0Reader mirrors this: each read is bounds-checked and returns an
 * optional, and objects are built through the runtime. Each object read goes into seen_ in the
 * same order the writer counted it, so reference indices agree. WriteSol and ReadSol frame a body
 * of top-level members, each followed by a zero byte.
 */
#include "engine/core/avm1/Amf.h"

#include "engine/core/avm1/BuiltinsXml.h"

#include <cmath>
#include <cstring>

namespace core::avm1 {

namespace {

enum Marker : uint8_t {
    kNumber = 0,
    kBoolean = 1,
    kString = 2,
    kObject = 3,
    kNull = 5,
    kUndefined = 6,
    kReference = 7,
    kEcmaArray = 8,
    kObjectEnd = 9,
    kStrictArray = 10,
    kDate = 11,
    kLongString = 12,
    kXml = 15,
    kTypedObject = 16,
};

// Nesting beyond this is written as undefined (and refused when read).
constexpr int kMaxDepth = 256;
// Counts in a damaged file are not trusted beyond this.
constexpr uint32_t kMaxCount = 1 << 20;

} // namespace

// ---- Writing -------------------------------------------------------------------------------

void Amf0Writer::U16(uint16_t v) {
    // Big-endian, as every multi-byte field here.
    out_.push_back(uint8_t(v >> 8));
    out_.push_back(uint8_t(v));
}

void Amf0Writer::U32(uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out_.push_back(uint8_t(v >> shift));
}

void Amf0Writer::Double(double v) {
    uint64_t bits;
    // The double's raw IEEE bits, most significant byte first.
    std::memcpy(&bits, &v, 8);
    for (int shift = 56; shift >= 0; shift -= 8)
        out_.push_back(uint8_t(bits >> shift));
}

void Amf0Writer::ShortString(std::string_view s) {
    // Names longer than 65535 bytes are cut. Example: 70000 bytes become 65535.
    s = s.substr(0, 0xFFFF);
    U16(uint16_t(s.size()));
    out_.insert(out_.end(), s.begin(), s.end());
}

bool Amf0Writer::Reference(Object* object) {
    // A linear search. An object met for the first time takes the next index, so the third
    // distinct object is index 2. One whose index does not fit in 16 bits is recorded again and
    // written in full.
    for (size_t i = 0; i < seen_.size(); ++i) {
        if (seen_[i] == object && i <= 0xFFFF) {
            U8(kReference);
            U16(uint16_t(i));
            return true;
        }
    }
    seen_.push_back(object);
    return false;
}

void Amf0Writer::Member(const std::string& name, const avm1::Value& v) {
    // A function member is dropped entirely, name included.
    if (Object* o = v.Obj(); o && o->IsFunction())
        return;
    ShortString(name);
    Value(v);
}

void Amf0Writer::Properties(Object* object) {
    std::vector<std::pair<std::string, avm1::Value>> members;
    object->ForEach([&](const Property& p) {
        // Non-enumerable members are left out. Accessors go as undefined without calling their
        // getters.
        if (!(p.flags & PropFlag::DontEnum))
            members.emplace_back(p.name, p.IsAccessor() ? avm1::Value() : p.value);
    });
    for (const auto& [name, value] : members)
        Member(name, value);
    // An empty name followed by the end marker closes the object.
    U16(0);
    U8(kObjectEnd);
}

void Amf0Writer::Value(const avm1::Value& v) {
    switch (v.GetType()) {
    case avm1::Value::Type::Undefined:
        U8(kUndefined);
        return;
    case avm1::Value::Type::Null:
        U8(kNull);
        return;
    case avm1::Value::Type::Boolean:
        U8(kBoolean);
        U8(v.Bool() ? 1 : 0);
        return;
    case avm1::Value::Type::Number:
        U8(kNumber);
        Double(v.Number());
        return;
    case avm1::Value::Type::String:
        // Strings over 65535 bytes take the long form with a 32-bit length.
        if (v.String().size() > 0xFFFF) {
            U8(kLongString);
            U32(uint32_t(v.String().size()));
            out_.insert(out_.end(), v.String().begin(), v.String().end());
        } else {
            U8(kString);
            ShortString(v.String());
        }
        return;
    case avm1::Value::Type::Object:
        break;
    }
    Object* o = v.Obj();
    // Display objects do not travel; a function given directly goes as a plain object (its
    // members), while functions inside objects are left out (Member).
    if (o->kind == ObjectKind::Clip || o->kind == ObjectKind::TextField ||
        o->kind == ObjectKind::Button || depth_ >= kMaxDepth) {
        U8(kUndefined);
        return;
    }
    // Dates and XML take a place in the reference table, though never referred to.
    if (o->kind == ObjectKind::Date) {
        // Counted in seen_ so that later indices match the reader, which counts it too. A Date
        // without a number goes as NaN, followed by a zero 16-bit field.
        seen_.push_back(o);
        U8(kDate);
        Double(o->primitive.IsNumber() ? o->primitive.Number() : NAN);
        U16(0);
        return;
    }
    if (IsXmlNode(o)) {
        seen_.push_back(o);
        std::string text = XmlToString(rt_, o);
        U8(kXml);
        U32(uint32_t(text.size()));
        out_.insert(out_.end(), text.begin(), text.end());
        return;
    }
    if (Reference(o))
        return;
    // Only objects raise the depth; it falls again once their members are written.
    ++depth_;
    if (o->kind == ObjectKind::Array) {
        // Length comes through the runtime's "length" member, converted to a 32-bit unsigned.
        uint32_t length = ToUint32(rt_.ToNumber(rt_.GetMember(v, "length")));
        // Example: ["a", , "c"] has length 3 and enumerable names "0" and "2", so it goes as three
        // values, the middle one undefined. Function elements also become undefined.
        if (OnlyIndices(o, length)) {
            // Elements by position, holes as undefined.
            U8(kStrictArray);
            U32(length);
            for (uint32_t i = 0; i < length; ++i) {
                avm1::Value element = rt_.GetMember(v, std::to_string(i));
                if (Object* e = element.Obj(); e && e->IsFunction())
                    element = avm1::Value();
                Value(element);
            }
            --depth_;
            return;
        }
        // Any other array goes as its length followed by its members by name, like an object.
        U8(kEcmaArray);
        U32(length);
    } else if (std::string alias = AliasOf(o); !alias.empty()) {
        U8(kTypedObject);
        ShortString(alias);
    } else {
        U8(kObject);
    }
    Properties(o);
    --depth_;
}

bool Amf0Writer::OnlyIndices(Object* array, uint32_t length) {
    bool only = true;
    array->ForEach([&](const Property& p) {
        if (p.flags & PropFlag::DontEnum || !only)
            return;
        const std::string& n = p.name;
        // An index is all digits, at most 10 of them (so stoull stays in range), without a leading
        // zero unless it is "0", and below length. Example: with length 3, "2" passes while "01"
        // and "3" fail. After the first failure the remaining names are skipped.
        bool index = !n.empty() && n.size() <= 10 && (n == "0" || n[0] != '0') &&
                     n.find_first_not_of("0123456789") == std::string::npos &&
                     std::stoull(n) < length;
        only = index;
    });
    return only;
}

std::string Amf0Writer::AliasOf(Object* object) {
    // The class an object was made by, as `new` recorded it (hidden or not), else its own
    // `constructor`; a getter there or a prototype alone names no class.
    const auto& aliases = rt_.ClassAliases();
    for (const char* name : {"__constructor__", "constructor"}) {
        const Property* p = object->Find(name, rt_.Caseless());
        Object* ctor = p && !p->IsAccessor() ? p->value.Obj() : nullptr;
        if (!ctor)
            continue;
        // Aliases are searched from the last registered, so when one class has several aliases the
        // latest wins.
        for (auto it = aliases.rbegin(); it != aliases.rend(); ++it)
            if (it->second == ctor)
                return it->first;
    }
    return {};
}

// ---- Reading -------------------------------------------------------------------------------

std::optional<uint8_t> Amf0Reader::U8() {
    if (pos_ >= in_.size())
        return std::nullopt;
    return in_[pos_++];
}

std::optional<uint16_t> Amf0Reader::U16() {
    // Fails without moving when fewer than 2 bytes remain.
    if (in_.size() - pos_ < 2 || pos_ > in_.size())
        return std::nullopt;
    uint16_t v = uint16_t(in_[pos_] << 8 | in_[pos_ + 1]);
    pos_ += 2;
    return v;
}

std::optional<uint32_t> Amf0Reader::U32() {
    if (pos_ > in_.size() || in_.size() - pos_ < 4)
        return std::nullopt;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = v << 8 | in_[pos_++];
    return v;
}

std::optional<double> Amf0Reader::Double() {
    if (pos_ > in_.size() || in_.size() - pos_ < 8)
        return std::nullopt;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = bits << 8 | in_[pos_++];
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

bool Amf0Reader::Skip(size_t n) {
    if (pos_ > in_.size() || in_.size() - pos_ < n)
        return false;
    pos_ += n;
    return true;
}

std::optional<std::string> Amf0Reader::ShortString() {
    auto n = U16();
    // Fails when the length read runs past the data.
    if (!n || in_.size() - pos_ < *n)
        return std::nullopt;
    std::string s(reinterpret_cast<const char*>(in_.data() + pos_), *n);
    pos_ += *n;
    return s;
}

bool Amf0Reader::Properties(Object* into) {
    // Reads name/value pairs until an empty name is followed by the end marker. An empty name
    // without that marker is a member named "". Running out of data, or more than kMaxCount pairs,
    // fails.
    for (uint32_t count = 0; count < kMaxCount; ++count) {
        auto name = ShortString();
        if (!name)
            return false;
        if (name->empty() && pos_ < in_.size() && in_[pos_] == kObjectEnd) {
            ++pos_;
            return true;
        }
        auto value = Value();
        if (!value)
            return false;
        rt_.SetMember(avm1::Value(into), *name, *value);
    }
    return false;
}

std::optional<Value> Amf0Reader::Value() {
    auto marker = U8();
    // Refuses nesting at kMaxDepth, as deep as the writer goes.
    if (!marker || depth_ >= kMaxDepth)
        return std::nullopt;
    switch (*marker) {
    case kNumber:
        if (auto d = Double())
            return avm1::Value(*d);
        return std::nullopt;
    case kBoolean:
        if (auto b = U8())
            return avm1::Value(*b != 0);
        return std::nullopt;
    case kString:
        if (auto s = ShortString())
            return avm1::Value(std::move(*s));
        return std::nullopt;
    case kLongString:
    // Long strings and XML share the 32-bit length. XML text is handed to the global XML
    // constructor.
    case kXml: {
        auto n = U32();
        if (!n || in_.size() - pos_ < *n)
            return std::nullopt;
        std::string s(reinterpret_cast<const char*>(in_.data() + pos_), *n);
        pos_ += *n;
        if (*marker == kLongString)
            return avm1::Value(std::move(s));
        avm1::Value text(std::move(s));
        avm1::Value xml =
            rt_.Construct(rt_.GetMember(avm1::Value(rt_.global), "XML"), {&text, 1});
        seen_.push_back(xml.Obj()); // counted as the writer counts it
        return xml;
    }
    case kNull:
        return avm1::Value::Null();
    case kUndefined:
        return avm1::Value();
    case kReference: {
        auto i = U16();
        // An index is valid only below the count of objects read so far.
        if (!i || *i >= seen_.size())
            return std::nullopt;
        return seen_[*i] ? avm1::Value(seen_[*i]) : avm1::Value();
    }
    case kDate: {
        auto time = Double();
        // The 16-bit field after the time is skipped.
        if (!time || !Skip(2))
            return std::nullopt;
        avm1::Value t(*time);
        avm1::Value date = rt_.Construct(rt_.GetMember(avm1::Value(rt_.global), "Date"), {&t, 1});
        seen_.push_back(date.Obj());
        return date;
    }
    case kObject:
    case kTypedObject:
    case kEcmaArray: {
        // A typed object's class name is read and dropped, and it comes back as a plain object.
        if (*marker == kTypedObject && !ShortString())
            return std::nullopt;
        Object* o = rt_.NewObject();
        if (*marker == kEcmaArray) {
            auto length = U32();
            if (!length)
                return std::nullopt;
            // An ECMA array becomes an array whose length is set from the count, before its
            // members are read.
            o = rt_.NewArray();
            rt_.SetMember(avm1::Value(o), "length", avm1::Value(double(*length)));
        }
        // Recorded before the members are read, so a member that refers back to this object
        // resolves.
        seen_.push_back(o);
        ++depth_;
        bool ok = Properties(o);
        --depth_;
        if (!ok)
            return std::nullopt;
        return avm1::Value(o);
    }
    case kStrictArray: {
        auto count = U32();
        // A count above kMaxCount is refused, before any array is made.
        if (!count || *count > kMaxCount)
            return std::nullopt;
        Object* array = rt_.NewArray();
        seen_.push_back(array);
        ++depth_;
        for (uint32_t i = 0; i < *count; ++i) {
            auto item = Value();
            if (!item) {
                --depth_;
                return std::nullopt;
            }
            rt_.SetMember(avm1::Value(array), std::to_string(i), *item);
        }
        --depth_;
        return avm1::Value(array);
    }
    default:
        return std::nullopt;
    }
}

// ---- .sol files ----------------------------------------------------------------------------

std::vector<uint8_t> WriteSol(Runtime& rt, std::string_view name, Object* data) {
    Amf0Writer body(rt);
    // The body starts with this signature, then the name, a 32-bit zero and the members.
    static const uint8_t kSignature[] = {'T', 'C', 'S', 'O', 0, 4, 0, 0, 0, 0};
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push // GCC 12 warns of the empty tail's move when the vector grows
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
    body.Bytes().insert(body.Bytes().end(), std::begin(kSignature), std::end(kSignature));
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    body.ShortString(name);
    body.U32(0); // AMF0
    std::vector<std::pair<std::string, avm1::Value>> members;
    data->ForEach([&](const Property& p) {
        if (!(p.flags & PropFlag::DontEnum) && !p.IsAccessor())
            members.emplace_back(p.name, p.value);
    });
    for (const auto& [member, value] : members) {
        if (Object* o = value.Obj(); o && o->IsFunction())
            continue;
        body.ShortString(member);
        body.Value(value);
        // Each top-level member ends with a zero byte; ReadSol skips one byte after each value.
        body.U8(0);
    }
    // The file is these two bytes, the body's size as a 32-bit big-endian number, then the body.
    // The signature's "TCSO" therefore sits at offset 6.
    std::vector<uint8_t> file = {0x00, 0xBF};
    uint32_t size = uint32_t(body.Bytes().size());
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(uint8_t(size >> shift));
    file.insert(file.end(), body.Bytes().begin(), body.Bytes().end());
    return file;
}

bool ReadSol(Runtime& rt, std::span<const uint8_t> bytes, Object* into) {
    Amf0Reader in(rt, bytes);
    static const uint8_t kHeader[] = {0x00, 0xBF};
    // 16 bytes is the 2-byte header, the 4-byte size and the 10-byte signature. The size field
    // itself is not checked.
    if (bytes.size() < 16 || std::memcmp(bytes.data(), kHeader, 2) != 0 ||
        std::memcmp(bytes.data() + 6, "TCSO", 4) != 0)
        return false;
    in.Skip(16);
    auto name = in.ShortString();
    auto version = in.U32();
    if (!name || !version || *version != 0)
        return false; // AMF3 files belong to ActionScript 3 movies
    // A member cut short fails the whole read, but members already defined stay on `into`.
    while (!in.AtEnd()) {
        auto member = in.ShortString();
        if (!member)
            return false;
        auto value = in.Value();
        if (!value || !in.Skip(1))
            return false;
        // Defined with the runtime's case rule, so names that differ only in case may land on one
        // member.
        into->Define(*member, *value, rt.Caseless());
    }
    return true;
}

} // namespace core::avm1
