// ASnative: Flash Player's numbered natives reach the built-ins, also those a SWF version
// hides, and a number the engine lacks gives undefined instead of a stray function.

#include "CoreTestSupport.h"

#include <string>
#include <vector>

using namespace coretest;

namespace {

// Builds an action block byte by byte; each method appends to b and returns the assembler, so
// calls chain and the finished bytes are read from b.
struct Asm {
    Bytes b;
    Asm& Op(uint8_t code) {
        b.push_back(code);
        return *this;
    }
    // A record is the action code, then the payload length as two bytes, low byte first, then the
    // payload; a 5-byte payload gives 0x05, 0x00.
    Asm& Record(uint8_t code, const Bytes& payload) {
        b.push_back(code);
        b.push_back(uint8_t(payload.size()));
        b.push_back(uint8_t(payload.size() >> 8));
        b.insert(b.end(), payload.begin(), payload.end());
        return *this;
    }
    // Push record of type 0, a zero-terminated string: "ab" gives payload 0, 'a', 'b', 0.
    Asm& Push(const std::string& s) {
        Bytes p{0};
        p.insert(p.end(), s.begin(), s.end());
        p.push_back(0);
        return Record(0x96, p);
    }
    // Type 7 carries the value's 32-bit two's-complement pattern, low byte first: -1 gives 7, FF,
    // FF, FF, FF.
    Asm& Push(int n) {
        auto u = uint32_t(n);
        return Record(0x96, {7, uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)});
    }
    // ASnative(major, minor)(arg), traced.
    Asm& TraceNativeCall(int major, int minor, const std::string& arg) {
        Push(arg).Push(1);
        // 0x3D pops the name and count 2, then major (pushed last, so first) and minor, and leaves
        // the native function above the earlier argument and its count 1.
        Push(minor).Push(major).Push(2).Push("ASnative").Op(0x3D);
        // An undefined method name (type 3) makes 0x52 call the function itself with the one
        // argument; 0x26 traces the result.
        return Record(0x96, {3}).Op(0x52).Op(0x26);
    }
    // trace(typeof(Object.prototype.hasOwnProperty))
    Asm& TraceHasOwnPropertyType() {
        Push("Object").Op(0x1C).Push("prototype").Op(0x4E).Push("hasOwnProperty").Op(0x4E);
        return Op(0x44).Op(0x26);
    }
};

std::vector<std::string> RunTrace(const Bytes& actions, uint8_t version) {
    swftest::MovieOptions options;
    options.version = version;
    auto movie = LoadMovie(swftest::Movie(options, {swftest::DoAction(actions),
                                                    swftest::ShowFrame()}));
    std::vector<std::string> lines;
    // A failed load leaves the list empty, so the comparison fails instead of crashing.
    if (movie)
        movie->SetTraceHandler([&](const std::string& line) { lines.push_back(line); });
    return lines;
}

TEST(Avm1Native, NumbersReachTheBuiltIns) {
    // The same natives must answer in a SWF 5 movie, where hasOwnProperty is hidden, and in SWF 7.
    for (uint8_t version : {5, 7}) {
        Bytes actions = Asm()
                            .TraceNativeCall(100, 0, " ")   // escape
                            .TraceNativeCall(200, 0, "-3")  // Math.abs
                            .TraceNativeCall(100, 2, "12a") // parseInt
                            .TraceNativeCall(999, 9, "x")   // none: undefined, not callable
                            .TraceHasOwnPropertyType()
                            .b;
        // SWF 5 movies have no hasOwnProperty but for ASnative(101, 5).
        std::string hasOwn = version >= 6 ? "function" : "undefined";
        EXPECT_EQ(RunTrace(actions, version),
                  (std::vector<std::string>{"%20", "3", "12", "undefined", hasOwn}))
            << "SWF " << int(version);
    }
}

} // namespace
