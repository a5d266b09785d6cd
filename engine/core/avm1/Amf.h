#pragma once
// AMF0, the encoding Flash Player uses for shared objects (.sol files), LocalConnection
// messages and remoting calls: script values to bytes and back.

#include "engine/core/avm1/Runtime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace core::avm1 {

class Amf0Writer {
public:
    explicit Amf0Writer(Runtime& rt) : rt_(rt) {}
    void Value(const avm1::Value& v);
    // An object's enumerable own properties as name, value pairs and the end marker, as in
    // an object's body; functions are left out, clips written as undefined.
    void Properties(Object* object);
    void U8(uint8_t v) { out_.push_back(v); }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void Double(double v);
    void ShortString(std::string_view s); // u16 length, then the bytes
    std::vector<uint8_t>& Bytes() { return out_; }

private:
    void Member(const std::string& name, const avm1::Value& v);
    bool Reference(Object* object);
    // An array whose listed members are all indices below its length goes as a strict array.
    bool OnlyIndices(Object* array, uint32_t length);
    // The Object.registerClass name of the object's class, or empty.
    std::string AliasOf(Object* object);

    Runtime& rt_;
    std::vector<uint8_t> out_;
    std::vector<Object*> seen_; // objects written so far, for references
    int depth_ = 0;
};

class Amf0Reader {
public:
    Amf0Reader(Runtime& rt, std::span<const uint8_t> bytes) : rt_(rt), in_(bytes) {}
    // Nullopt when the bytes end early or hold something unknown.
    std::optional<avm1::Value> Value();
    std::optional<std::string> ShortString();
    bool AtEnd() const { return pos_ >= in_.size(); }
    bool Skip(size_t n);
    std::optional<uint8_t> U8();
    std::optional<uint16_t> U16();
    std::optional<uint32_t> U32();
    std::optional<double> Double();

private:
    bool Properties(Object* into);

    Runtime& rt_;
    std::span<const uint8_t> in_;
    size_t pos_ = 0;
    std::vector<Object*> seen_;
    int depth_ = 0;
};

// A .sol file: the shared object's name and data members.
std::vector<uint8_t> WriteSol(Runtime& rt, std::string_view name, Object* data);
// The members of a .sol file, defined on `into`; false when the file is damaged.
bool ReadSol(Runtime& rt, std::span<const uint8_t> bytes, Object* into);

} // namespace core::avm1
