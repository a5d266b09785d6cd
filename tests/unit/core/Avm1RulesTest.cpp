// The language's rules as tables of cases: which SWF versions see a built-in (the version bits
// of ASSetPropFlags), and the conversions between numbers and strings.

#include "CoreTestSupport.h"

#include "engine/core/Movie.h"
#include "engine/core/avm1/Runtime.h"
#include "engine/core/avm1/Versions.h"

#include <cmath>

using namespace coretest;
using core::avm1::Args;
using core::avm1::NumberToRadix;
using core::avm1::NumberToString;
using core::avm1::Object;
using core::avm1::Runtime;
using core::avm1::StringToNumber;
using core::avm1::Value;
namespace PropFlag = core::avm1::PropFlag;

namespace {

std::unique_ptr<core::Movie> EmptyMovie(uint8_t version) {
    swftest::MovieOptions options;
    options.version = version;
    return LoadMovie(swftest::Movie(options, {swftest::ShowFrame()}));
}

Value Path(Runtime& rt, const std::string& path) {
    Value at(rt.global);
    size_t start = 0;
    while (start <= path.size() && !at.IsUndefined()) {
        size_t dot = path.find('.', start);
        if (dot == std::string::npos)
            dot = path.size();
        at = rt.GetMember(at, path.substr(start, dot - start));
        start = dot + 1;
    }
    return at;
}

TEST(Avm1Rules, VersionBitsHideFromOlderMovies) {
    struct Case {
        uint16_t flags;
        bool seenBy[6]; // SWF 5, 6, 7, 8, 9, 10
    };
    const Case cases[] = {
        {0, {true, true, true, true, true, true}},
        {PropFlag::DontEnum | PropFlag::ReadOnly, {true, true, true, true, true, true}},
        {PropFlag::Swf6, {false, true, true, true, true, true}},
        {PropFlag::NotSwf6, {true, false, true, true, true, true}},
        {PropFlag::Swf7, {false, false, true, true, true, true}},
        {PropFlag::Swf7 | PropFlag::NotSwf6, {false, false, true, true, true, true}},
        {PropFlag::Swf8, {false, false, false, true, true, true}},
        {PropFlag::Swf9, {false, false, false, false, true, true}},
        {PropFlag::Swf10, {false, false, false, false, false, true}},
    };
    for (const Case& c : cases)
        for (int v = 5; v <= 10; ++v)
            EXPECT_EQ(core::avm1::VisibleIn(c.flags, v), c.seenBy[v - 5])
                << "flags " << c.flags << ", SWF " << v;
}

TEST(Avm1Rules, BuiltinsBySwfVersion) {
    struct Case {
        const char* path;
        int from; // the first SWF version that sees it
    };
    const Case cases[] = {
        {"Object", 5},
        {"Function", 6},
        {"LocalConnection", 5},
        {"TextSnapshot.prototype.getText", 6},
        {"Button", 5},
        {"TextField.StyleSheet", 7},
        {"Object.prototype.toString", 5},
        {"Object.prototype.hasOwnProperty", 6},
        {"Object.prototype.addProperty", 6},
        {"Function.prototype", 6}, // through Function, hidden itself
        {"MovieClip.prototype.gotoAndStop", 5},
        {"MovieClip.prototype.createEmptyMovieClip", 6},
        {"MovieClip.prototype.getNextHighestDepth", 7},
        {"MovieClip.prototype.beginBitmapFill", 8},
        {"flash.geom.Point", 8},
    };
    for (int version = 5; version <= 8; ++version) {
        auto movie = EmptyMovie(uint8_t(version));
        ASSERT_TRUE(movie);
        Runtime& rt = movie->Script();
        for (const Case& c : cases)
            EXPECT_EQ(!Path(rt, c.path).IsUndefined(), version >= c.from)
                << c.path << " in SWF " << version;
    }
}

TEST(Avm1Rules, ClearingVersionBitsShowsAndSettingReplaces) {
    auto movie = EmptyMovie(5);
    ASSERT_TRUE(movie);
    Runtime& rt = movie->Script();
    Value setFlags = rt.GetMember(Value(rt.global), "ASSetPropFlags");
    // ASSetPropFlags(_global, "Function", 0, 128): SWF 5 now sees Function.
    Value args[] = {Value(rt.global), Value("Function"), Value(0), Value(PropFlag::Swf6)};
    rt.Call(setFlags, Value(), args);
    EXPECT_TRUE(rt.GetMember(Value(rt.global), "Function").IsObject());

    // A property hidden by a later version's bit reads undefined, and an assignment replaces it.
    Object* o = rt.NewObject();
    rt.SetMember(Value(o), "p", Value("a"));
    Value hide[] = {Value(o), Value("p"), Value(PropFlag::Swf8), Value(0)};
    rt.Call(setFlags, Value(), hide);
    EXPECT_TRUE(rt.GetMember(Value(o), "p").IsUndefined());
    rt.SetMember(Value(o), "p", Value("b"));
    EXPECT_EQ(rt.ToString(rt.GetMember(Value(o), "p")), "b");
}

// Flash's own digits: 15 significant, the next rounding the last (ties away from zero), fixed
// form from 1e-5 up to 1e15, integers of 32 bits as they are.
TEST(Avm1Rules, NumbersToStrings) {
    struct Case {
        double n;
        const char* text;
    };
    const Case cases[] = {
        {0.1, "0.1"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {-2.5, "-2.5"},
        {-0.0, "0"},
        {2147483647, "2147483647"},
        {4294967296.0, "4294967296"},
        {123456789012345.0, "123456789012345"},
        {100000000000000.5, "100000000000001"}, // a tie, rounded away from zero
        {1e15, "1e+15"},
        {1.5e300, "1.5e+300"},
        {0.0000123, "0.0000123"},
        {0.00000123, "1.23e-6"},
        {1.7976931348623157e308, "1.79769313486231e+308"},
        {4.9406564584124654e-324, "4.94065645841247e-324"},
        {NAN, "NaN"},
        {-INFINITY, "-Infinity"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumberToString(c.n), c.text) << c.text;
}

// toString(radix): a processor's truncation to 32 bits (NaN and out of range give -2^31,
// whose signed remainders print below "0"), decimal for radixes outside 2 to 36.
TEST(Avm1Rules, NumbersInOtherRadixes) {
    struct Case {
        double n;
        int radix;
        const char* text;
    };
    const Case cases[] = {
        {255, 16, "ff"},
        {-255.9, 16, "-ff"},
        {5, 2, "101"},
        {35, 36, "z"},
        {1.5, 37, "1.5"},
        {1.5, 1, "1.5"},
        {NAN, 2, "-/0000000000000000000000000000000"},
        {1e10, 8, "-.0000000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumberToRadix(c.n, c.radix), c.text) << c.n << " in radix " << c.radix;
}

// Strings to numbers by SWF version: hexadecimal and octal integers from SWF 6, nothing after
// the number from SWF 5, what can be read (else 0) in SWF 4.
TEST(Avm1Rules, StringsToNumbers) {
    struct Case {
        const char* text;
        int version;
        double n; // NaN for NaN
    };
    const Case cases[] = {
        {"0x1F", 6, 31},   {"0x1F", 5, NAN},     {"0x-1F", 7, -31},
        {"-0x1F", 7, NAN}, {"017", 6, 15},       {"-017", 6, -15},
        {"017", 5, 17},    {"019", 6, 19},       {"", 5, NAN},
        {"", 4, 0},        {" \t12", 7, 12},     {"12 ", 7, NAN},
        {"12px", 4, 12},   {"12px", 5, NAN},     {"2.5e3", 7, 2500},
        {".5", 6, 0.5},    {"Infinity", 7, NAN}, {"1e400", 7, INFINITY},
    };
    for (const Case& c : cases) {
        double n = StringToNumber(c.text, c.version);
        if (std::isnan(c.n))
            EXPECT_TRUE(std::isnan(n)) << c.text << " in SWF " << c.version;
        else
            EXPECT_EQ(n, c.n) << c.text << " in SWF " << c.version;
    }
}

TEST(Avm1Rules, ParseIntPrefixesAndRadixes) {
    auto movie = EmptyMovie(7);
    ASSERT_TRUE(movie);
    Runtime& rt = movie->Script();
    struct Case {
        const char* text;
        int radix; // 0: none given
        double n;
    };
    const Case cases[] = {
        {"0x1F", 0, 31},      // the prefix gives radix 16
        {"0x10", 10, 10},     // and is dropped whatever the radix
        {"0x-1F", 0, -31},    // a sign may follow it
        {"-0x1F", 0, NAN},    // but not come before it
        {"+0x10", 36, 42804}, // unless the radix has "x" as a digit; the sign is ignored
        {"017", 0, 15},       // octal digits after 0
        {" 017", 0, 17},      // not after white space
        {"018", 0, 18},       {"12abc", 0, 12}, {"z", 36, 35},
        {"10", 1, NAN},       {"10", 37, NAN},  {"", 0, NAN},
    };
    Value parseInt = rt.GetMember(Value(rt.global), "parseInt");
    for (const Case& c : cases) {
        std::vector<Value> args{Value(c.text)};
        if (c.radix)
            args.push_back(Value(c.radix));
        double n = rt.ToNumber(rt.Call(parseInt, Value(), args));
        if (std::isnan(c.n))
            EXPECT_TRUE(std::isnan(n)) << c.text;
        else
            EXPECT_EQ(n, c.n) << c.text << " radix " << c.radix;
    }
}

// escape and unescape work on the movie's bytes: the code page before SWF 6, UTF-8 from it.
TEST(Avm1Rules, EscapeByVersion) {
    struct Case {
        int version;
        const char* function;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {6, "escape", "a b-c", "a%20b%2Dc"},
        {6, "escape", "\xC3\xA9", "%C3%A9"},
        {5, "escape", "\xC3\xA9", "%E9"},
        {5, "escape", "\xE2\x82\xAC", "%80"}, // the euro sign in Windows-1252
        {6, "unescape", "%C3%A9", "\xC3\xA9"},
        {6, "unescape", "%E9", "\xC3\xA9"}, // no UTF-8 sequence: the byte as Latin-1
        {5, "unescape", "%E9", "\xC3\xA9"},
        {5, "unescape", "%C3%A9", "\xC3\x83\xC2\xA9"},
        {6, "unescape", "%3a%26%", ":&"}, // a closing % goes
    };
    for (const Case& c : cases) {
        auto movie = EmptyMovie(uint8_t(c.version));
        ASSERT_TRUE(movie);
        Runtime& rt = movie->Script();
        Value arg(c.in);
        Value out = rt.Call(rt.GetMember(Value(rt.global), c.function), Value(), Args(&arg, 1));
        EXPECT_EQ(rt.ToString(out), c.out) << c.function << "(" << c.in << ") in SWF " << c.version;
    }
}

// An assignment finds a setter along the prototype chain by the next SWF version's bits: a
// setter hidden from this version alone, or shown from the next one, still takes it.
TEST(Avm1Rules, HiddenSettersTakeAssignmentsByTheNextVersionsBits) {
    struct Case {
        int version;
        uint16_t bits;
        bool setterCalled;
    };
    const Case cases[] = {
        {6, 0, true},
        {6, PropFlag::NotSwf6, true},
        {6, PropFlag::Swf7, true},
        {6, PropFlag::Swf8, false},
        {7, PropFlag::Swf8, true},
        {7, PropFlag::Swf9, false},
        {8, PropFlag::Swf10, false},
    };
    for (const Case& c : cases) {
        auto movie = EmptyMovie(uint8_t(c.version));
        ASSERT_TRUE(movie);
        Runtime& rt = movie->Script();
        int calls = 0;
        Object* proto = rt.NewObject();
        Value accessor[] = {
            Value("prop"),
            Value(rt.NewFunction([](Runtime&, const Value&, Args) { return Value(1.0); })),
            Value(rt.NewFunction([&](Runtime&, const Value&, Args) {
                ++calls;
                return Value();
            }))};
        rt.CallMethod(Value(proto), "addProperty", accessor);
        Value flags[] = {Value(proto), Value("prop"), Value(double(c.bits))};
        rt.CallMethod(Value(rt.global), "ASSetPropFlags", flags);
        Object* object = rt.NewObject(proto);
        rt.SetMember(Value(object), "prop", Value(20.0));
        EXPECT_EQ(calls, c.setterCalled ? 1 : 0) << "SWF " << c.version << ", bits " << c.bits;
        // Without the setter the value is the object's own.
        EXPECT_EQ(rt.HasOwnProperty(object, "prop"), !c.setterCalled)
            << "SWF " << c.version << ", bits " << c.bits;
    }
}

// Rectangle's tests read as compiled script: `a >= b` is `!(a < b)`, `<` with a NaN is
// undefined, and `&&` answers with the operand that ends it.
TEST(Avm1Rules, RectangleTestsFollowScriptComparisons) {
    auto movie = EmptyMovie(8);
    Runtime& rt = movie->Script();
    Value rectangle = Path(rt, "flash.geom.Rectangle");
    Value object = rt.Construct(Path(rt, "Object"), {});
    struct Case {
        Value x, y, width, height;
        const char* isEmpty;
        Value px, py;
        const char* contains; // "type:value"
    };
    const Case cases[] = {
        {Value(0.0), Value(0.0), Value(10.0), Value(10.0), "false", Value(0.0), Value(5.0),
         "boolean:true"},
        {Value(0.0), Value(0.0), Value(10.0), Value(10.0), "false", Value(10.0), Value(5.0),
         "boolean:false"},
        {Value(0.0), Value(0.0), Value(10.0), Value(10.0), "false", Value(), Value(5.0),
         "undefined:undefined"},
        {Value(0.0), Value(0.0), Value(10.0), Value(10.0), "false", Value(-1.0), Value(),
         "boolean:false"},
        {Value(1.0), Value(), Value(), Value(), "true", Value(1.0), Value(1.0),
         "undefined:undefined"},
        {Value(1.0), Value(1.0), Value(1.0), Value("h"), "true", Value(1.0), Value(1.0),
         "undefined:undefined"},
        // Strings join: the right edge of ("2", w "10") is "210", compared as strings.
        {Value("2"), Value("2"), Value("10"), Value("10"), "false", Value("3"), Value("3"),
         "boolean:false"},
        {Value("2"), Value("2"), Value("10"), Value("10"), "false", Value(3.0), Value(3.0),
         "boolean:true"},
        // An object whose valueOf gives itself never compares: the rectangle is empty.
        {Value(0.0), Value(0.0), object, Value(5.0), "true", Value(1.0), Value(1.0),
         "undefined:undefined"},
    };
    for (const Case& c : cases) {
        Value args[] = {c.x, c.y, c.width, c.height};
        Value r = rt.Construct(rectangle, args);
        std::string name = rt.ToString(r);
        EXPECT_EQ(rt.ToString(rt.CallMethod(r, "isEmpty", {})), c.isEmpty) << name;
        Value point[] = {c.px, c.py};
        Value in = rt.CallMethod(r, "contains", point);
        EXPECT_EQ(rt.TypeOf(in) + ":" + rt.ToString(in), c.contains)
            << name << " contains " << rt.ToString(c.px) << ", " << rt.ToString(c.py);
    }
    // A missing rectangle gives undefined, not false; an intersection with NaN edges is empty.
    Value args[] = {Value(1.0), Value(3.0), Value(5.0), Value(7.0)};
    Value r = rt.Construct(rectangle, args);
    EXPECT_TRUE(rt.CallMethod(r, "containsRectangle", {}).IsUndefined());
    Value cut = rt.CallMethod(r, "intersection", {});
    EXPECT_EQ(rt.ToString(cut), "(x=0, y=0, w=0, h=0)");
}

// Point and Rectangle members are listed by for..in, as the script classes they are.
TEST(Avm1Rules, GeomMembersAreEnumerable) {
    auto movie = EmptyMovie(8);
    Runtime& rt = movie->Script();
    for (const char* name : {"flash.geom.Point.prototype.length", "flash.geom.Point.distance",
                             "flash.geom.Rectangle.prototype.union",
                             "flash.geom.Rectangle.prototype.bottomRight"}) {
        std::string path = name;
        size_t dot = path.rfind('.');
        Object* owner = Path(rt, path.substr(0, dot)).Obj();
        ASSERT_NE(owner, nullptr) << name;
        const core::avm1::Property* p = owner->Find(path.substr(dot + 1), false);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_FALSE(p->flags & PropFlag::DontEnum) << name;
    }
}

// A broadcaster's list changes through removeListener and the array's own methods; listeners
// match by ==, and adding one again moves it to the end.
TEST(Avm1Rules, BroadcasterListsMatchByEquality) {
    auto movie = EmptyMovie(8);
    Runtime& rt = movie->Script();
    Value b = rt.Construct(Path(rt, "Object"), {});
    Value target[] = {b};
    rt.CallMethod(Path(rt, "AsBroadcaster"), "initialize", target);
    auto list = [&] {
        Value l = rt.GetMember(b, "_listeners");
        return rt.ToString(l) + "/" + rt.ToString(rt.GetMember(l, "length"));
    };
    auto call = [&](const char* method, Value v) {
        return rt.ToString(rt.CallMethod(b, method, {&v, 1}));
    };
    struct Step {
        const char* method;
        Value argument;
        const char* answer;
        const char* listAfter;
    };
    const Step steps[] = {
        {"addListener", Value(), "true", "undefined/1"},
        {"addListener", Value(), "true", "undefined/1"}, // undefined was there already
        {"addListener", Value(2.0), "true", "undefined,2/2"},
        {"addListener", Value("2"), "true", "undefined,2/2"}, // "2" == 2 takes its place
        {"addListener", Value(3.0), "true", "undefined,2,3/3"},
        {"addListener", Value(), "true", "2,3,undefined/3"}, // moved to the end
        {"removeListener", Value(3.0), "true", "2,undefined/2"},
        {"removeListener", Value(7.0), "false", "2,undefined/2"},
        {"removeListener", Value::Null(), "true", "2/1"}, // null == undefined
        {"broadcastMessage", Value("nothing"), "true", "2/1"},
        {"removeListener", Value(2.0), "true", "/0"},
        {"broadcastMessage", Value("nothing"), "undefined", "/0"},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(call(s.method, s.argument), s.answer)
            << s.method << "(" << rt.ToString(s.argument) << ")";
        EXPECT_EQ(list(), s.listAfter) << s.method << "(" << rt.ToString(s.argument) << ")";
    }
}

} // namespace
