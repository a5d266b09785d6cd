// The ActionScript interpreter: number formatting and conversions by SWF version, actions
// run from small action blocks, built-ins through the runtime, and the limits that stop
// runaway scripts. The fidelity corpus (corpus-runner --avm1) is the broad measure; these
// cases pin the rules it depends on.

#include "CoreTestSupport.h"

#include "engine/core/EditText.h"
#include "engine/core/MemoryUse.h"
#include "engine/core/avm1/Runtime.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

using namespace coretest;
using core::avm1::Value;
using swftest::ShowFrame;

namespace {

// A small assembler for action blocks.
struct Asm {
    Bytes b;
    Asm& Raw(const Bytes& bytes) {
        b.insert(b.end(), bytes.begin(), bytes.end());
        return *this;
    }
    Asm& Op(uint8_t code) {
        b.push_back(code);
        return *this;
    }
    Asm& Record(uint8_t code, const Bytes& payload) {
        b.push_back(code);
        b.push_back(uint8_t(payload.size()));
        b.push_back(uint8_t(payload.size() >> 8));
        return Raw(payload);
    }
    static void Str(Bytes& p, const std::string& s) {
        p.insert(p.end(), s.begin(), s.end());
        p.push_back(0);
    }
    Asm& Push(const std::string& s) {
        Bytes p{0};
        Str(p, s);
        return Record(0x96, p);
    }
    Asm& Push(int n) {
        auto u = uint32_t(n);
        return Record(0x96, {7, uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)});
    }
    Asm& Push(double d) {
        uint64_t u;
        std::memcpy(&u, &d, sizeof u);
        Bytes p{6};
        for (uint64_t word : {u >> 32, u & 0xFFFFFFFFu})
            for (int i = 0; i < 4; ++i)
                p.push_back(uint8_t(word >> (8 * i)));
        return Record(0x96, p);
    }
    Asm& PushBool(bool v) { return Record(0x96, {5, uint8_t(v)}); }
    Asm& PushUndefined() { return Record(0x96, {3}); }
    Asm& Trace() { return Op(0x26); }
    // function name(params) { body }
    Asm& Function(const std::string& name, const std::vector<std::string>& params,
                  const Bytes& body) {
        Bytes p;
        Str(p, name);
        p.push_back(uint8_t(params.size()));
        p.push_back(0);
        for (const auto& param : params)
            Str(p, param);
        p.push_back(uint8_t(body.size()));
        p.push_back(uint8_t(body.size() >> 8));
        Record(0x9B, p);
        return Raw(body);
    }
    // name(args...) with the arguments already pushed last to first.
    Asm& Call(const std::string& name, int argc) { return Push(argc).Push(name).Op(0x3D); }
};

std::vector<std::string> RunTrace(const Bytes& actions, uint8_t version = 7, int frames = 1) {
    swftest::MovieOptions options;
    options.version = version;
    auto movie = LoadMovie(swftest::Movie(options, {swftest::DoAction(actions), ShowFrame()}));
    std::vector<std::string> lines;
    if (!movie)
        return lines;
    movie->SetTraceHandler([&](const std::string& line) { lines.push_back(line); });
    for (int i = 1; i < frames; ++i)
        movie->NextFrame();
    return lines;
}

TEST(Avm1, NumbersPrintAsFlashPrintsThem) {
    struct Case {
        double n;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {42, "42"},
        {-7.5, "-7.5"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {1e21, "1e+21"},
        {1e15, "1e+15"},
        {123456789012345.0, "123456789012345"},
        {1.5e-7, "1.5e-7"},
        {0.0001, "0.0001"},
        {NAN, "NaN"},
        {INFINITY, "Infinity"},
        {-INFINITY, "-Infinity"},
        {2147483648.0, "2147483648"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::avm1::NumberToString(c.n), c.text) << c.n;
}

TEST(Avm1, StringsReadAsNumbersByVersion) {
    struct Case {
        const char* text;
        int version;
        double n; // NaN where none
    };
    const Case cases[] = {
        {" 12", 7, 12},   {" 12 ", 7, NAN},  {"0x1F", 6, 31},   {"0x1F", 5, NAN}, {"010", 6, 8}, {"010", 5, 10},
        {"1e3", 7, 1000}, {"12abc", 7, NAN}, {"", 7, NAN},     {"", 4, 0},    {"-3.5", 6, -3.5},
    };
    for (const Case& c : cases) {
        double n = core::avm1::StringToNumber(c.text, c.version);
        if (std::isnan(c.n))
            EXPECT_TRUE(std::isnan(n)) << c.text << " v" << c.version;
        else
            EXPECT_EQ(n, c.n) << c.text << " v" << c.version;
    }
}

TEST(Avm1, UndefinedConvertsByVersion) {
    // trace("x" + undefined) and trace(undefined + 1): "" and 0 up to SWF 6, then
    // "undefined" and NaN.
    Bytes script =
        Asm().Push("x").PushUndefined().Op(0x47).Trace().PushUndefined().Push(1).Op(0x47).Trace().b;
    EXPECT_EQ(RunTrace(script, 6), (std::vector<std::string>{"x", "1"}));
    EXPECT_EQ(RunTrace(script, 7), (std::vector<std::string>{"xundefined", "NaN"}));
}

TEST(Avm1, ScriptsRunWithFunctionsClosuresAndExceptions) {
    struct Case {
        const char* what;
        Bytes actions;
        std::vector<std::string> lines;
    };
    // function add(a, b) { return a + b; } trace(add(2, 3));
    Bytes add = Asm()
                    .Function("add", {"a", "b"},
                              Asm().Push("a").Op(0x1C).Push("b").Op(0x1C).Op(0x47).Op(0x3E).b)
                    .Push(3)
                    .Push(2)
                    .Call("add", 2)
                    .Trace()
                    .b;
    // function make() { var n = 0; return function () { n = n + 1; return n; }; }
    // c = make(); c(); trace(c());
    Bytes inner =
        Asm().Push("n").Push("n").Op(0x1C).Push(1).Op(0x47).Op(0x1D).Push("n").Op(0x1C).Op(0x3E).b;
    Bytes make = Asm().Push("n").Push(0).Op(0x3C).Function("", {}, inner).Op(0x3E).b;
    Bytes closure = Asm()
                        .Function("make", {}, make)
                        .Push("c")
                        .Call("make", 0)
                        .Op(0x1D)
                        .Call("c", 0)
                        .Op(0x17)
                        .Call("c", 0)
                        .Trace()
                        .b;
    // try { throw "x"; } catch (e) { trace("caught " + e); } finally { trace("finally"); }
    Bytes tryBlock = Asm().Push("x").Op(0x2A).b;
    Bytes catchBlock = Asm().Push("caught ").Push("e").Op(0x1C).Op(0x47).Trace().b;
    Bytes finallyBlock = Asm().Push("finally").Trace().b;
    Bytes tryPayload{3, uint8_t(tryBlock.size()),     0, uint8_t(catchBlock.size()),
                     0, uint8_t(finallyBlock.size()), 0, 'e',
                     0};
    Bytes exceptions = Asm()
                           .Record(0x8F, tryPayload)
                           .Raw(tryBlock)
                           .Raw(catchBlock)
                           .Raw(finallyBlock)
                           .Push("after")
                           .Trace()
                           .b;
    const Case cases[] = {
        {"a function's result", add, {"5"}},
        {"a closure keeps its variable", closure, {"2"}},
        {"throw, catch and finally", exceptions, {"caught x", "finally", "after"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunTrace(c.actions), c.lines) << c.what;
}

TEST(Avm1, RunawayScriptsStopWithAMessageAndTheMovieGoesOn) {
    // Frame 2 loops for ever: the movie's scripts stay off from then on, as in Flash
    // Player, but its frames go on.
    Bytes loop = Asm().Raw({0x99, 2, 0, 0xFB, 0xFF}).Push("never").Trace().b;
    Bytes later = Asm().Push("frame 3").Trace().b;
    auto movie = MakeMovie(
        {ShowFrame(), swftest::DoAction(loop), ShowFrame(), swftest::DoAction(later), ShowFrame()});
    ASSERT_TRUE(movie);
    movie->Script().maxSecondsPerTick = 0.2;
    std::vector<std::string> lines;
    movie->SetTraceHandler([&](const std::string& line) { lines.push_back(line); });
    movie->NextFrame();
    EXPECT_FALSE(movie->TakeScriptError().empty());
    EXPECT_TRUE(movie->TakeScriptError().empty()); // told once
    movie->NextFrame();
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(movie->CurrentFrame(), 2u);

    // function f() { f(); } f(); trace("after"): the recursion limit ends the block.
    Bytes recurse =
        Asm().Function("f", {}, Asm().Call("f", 0).b).Call("f", 0).Push("after").Trace().b;
    auto deep = MakeMovie({swftest::DoAction(recurse), ShowFrame()});
    ASSERT_TRUE(deep);
    const std::string error = deep->TakeScriptError();
#ifndef __SANITIZE_ADDRESS__ // sanitizer builds have far larger frames and stop sooner
    EXPECT_NE(error.find("256 levels of recursion"), std::string::npos);
#endif
    EXPECT_NE(error.find("levels of recursion"), std::string::npos);

    // ScriptLimits (tag 65) may raise the depth to 65535; the thread's stack still ends
    // the recursion with the same message instead of overflowing.
    auto limitless = MakeMovie(
        {swftest::Tag(65, {0xFF, 0xFF, 15, 0}), swftest::DoAction(recurse), ShowFrame()});
    ASSERT_TRUE(limitless);
    EXPECT_NE(limitless->TakeScriptError().find("levels of recursion"), std::string::npos);
}

TEST(Avm1, ScriptsPastTheMemoryBudgetStopLikeARunawayScript) {
    // function f(s) { f(s + chunk); } f(""): every level holds a longer string; the
    // recursion limit would come only after gigabytes.
    const std::string chunk(60000, 'x');
    Bytes body = Asm().Push("s").Op(0x1C).Push(chunk).Op(0x47).Call("f", 1).b;
    Bytes grow = Asm().Function("f", {"s"}, body).Push("").Call("f", 1).Push("after").Trace().b;
    auto movie = MakeMovie({ShowFrame(), swftest::DoAction(grow), ShowFrame()}, 2);
    ASSERT_TRUE(movie);
    core::SetMemoryBudget(48u << 20);
    movie->Script().maxSecondsPerTick = 60;
    std::vector<std::string> lines;
    movie->SetTraceHandler([&](const std::string& line) { lines.push_back(line); });
    movie->NextFrame();
    core::SetMemoryBudget(core::kMovieMemoryBudget);
    EXPECT_NE(movie->TakeScriptError().find("running too long"), std::string::npos);
    EXPECT_TRUE(lines.empty());
}

TEST(Avm1, ArraySortFlags) {
    auto movie = MakeMovie({ShowFrame()});
    ASSERT_TRUE(movie);
    auto& rt = movie->Script();
    struct Case {
        std::vector<Value> items;
        int flags;
        const char* sorted;   // the array afterwards
        const char* returned; // what sort returned
    };
    const Case cases[] = {
        {{Value("b"), Value("A"), Value(10), Value(9)}, 0, "10,9,A,b", "10,9,A,b"},
        {{Value("b"), Value("A"), Value("c")}, 1, "A,b,c", "A,b,c"},
        {{Value(10), Value(9), Value(100)}, 16, "9,10,100", "9,10,100"},
        {{Value(10), Value(9), Value(100)}, 16 | 2, "100,10,9", "100,10,9"},
        {{Value(3), Value(1), Value(2)}, 16 | 8, "3,1,2", "1,2,0"},
        {{Value(1), Value(1)}, 4, "1,1", "0"},
    };
    for (const Case& c : cases) {
        Value array(rt.NewArray(c.items));
        Value flags(c.flags);
        Value result = rt.CallMethod(array, "sort", std::span<const Value>(&flags, 1));
        EXPECT_EQ(rt.ToString(array), c.sorted) << c.flags;
        EXPECT_EQ(rt.ToString(result), c.returned) << c.flags;
    }
}

TEST(Avm1, ScriptClipsLiveAtScriptDepthsAndDieSafely) {
    auto movie = MakeMovie({ShowFrame(), ShowFrame()});
    ASSERT_TRUE(movie);
    auto& rt = movie->Script();
    Value root(rt.ClipObject(movie->Root()));
    Value args[] = {Value("box"), Value(5)};
    Value box = rt.CallMethod(root, "createEmptyMovieClip", args);
    ASSERT_TRUE(box.IsObject());
    rt.SetMember(box, "_x", Value(12.5));
    const core::DisplayObject* object = At(movie->Root(), 16384 + 5);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->name, "box");
    EXPECT_EQ(object->matrix.tx, 250);
    EXPECT_EQ(rt.ToNumber(rt.CallMethod(box, "getDepth", {})), 5);
    EXPECT_EQ(rt.ToString(rt.GetMember(root, "box")), "_level0.box");
    movie->NextFrame(); // gotos and ticks keep script clips
    EXPECT_TRUE(At(movie->Root(), 16384 + 5));

    rt.CallMethod(box, "removeMovieClip", {});
    EXPECT_FALSE(At(movie->Root(), 16384 + 5));
    // The old reference reads as an empty clip and its methods do nothing.
    EXPECT_TRUE(rt.GetMember(box, "_x").IsUndefined());
    rt.CallMethod(box, "gotoAndPlay", args);
    EXPECT_FALSE(movie->ClipWantsMouse(movie->Root()));
    rt.SetMember(root, "onPress", Value(rt.NewFunction({})));
    EXPECT_TRUE(movie->ClipWantsMouse(movie->Root()));
}

TEST(Avm1, CreateTextFieldSizes) {
    // The field's origin is (x, y); a negative width or height reaches back from it.
    const struct {
        int w, h;
        swf::Rect bounds; // twips, in the field's own space
    } cases[] = {
        {40, 30, {0, 800, 0, 600}},
        {-40, -30, {-800, 0, -600, 0}},
        {-40, 30, {-800, 0, 0, 600}},
        {0, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        auto movie = MakeMovie({ShowFrame()});
        ASSERT_TRUE(movie);
        auto& rt = movie->Script();
        Value root(rt.ClipObject(movie->Root()));
        Value args[] = {Value("t"), Value(1), Value(50), Value(60), Value(c.w), Value(c.h)};
        rt.CallMethod(root, "createTextField", args);
        const core::DisplayObject* object = At(movie->Root(), 16384 + 1);
        ASSERT_TRUE(object && object->editText) << c.w << " " << c.h;
        EXPECT_EQ(object->matrix.tx, 1000);
        EXPECT_EQ(object->matrix.ty, 1200);
        const swf::Rect& b = object->editText->bounds;
        EXPECT_EQ(b.xMin, c.bounds.xMin) << c.w;
        EXPECT_EQ(b.xMax, c.bounds.xMax) << c.w;
        EXPECT_EQ(b.yMin, c.bounds.yMin) << c.h;
        EXPECT_EQ(b.yMax, c.bounds.yMax) << c.h;
        Value field = rt.GetMember(root, "t");
        EXPECT_EQ(rt.ToNumber(rt.GetMember(field, "_x")), 50);
        EXPECT_EQ(rt.ToNumber(rt.GetMember(field, "_width")), std::abs(c.w));
    }
}

// A DefineFunction2 that preloads or suppresses `this` or `super` keeps no variable of that
// name: the name is looked up in the scope the function was defined in, like any other.
TEST(Avm1, PreloadedOrSuppressedThisIsLookedUpByName) {
    struct Case {
        uint16_t flags;
        const char* name;   // looked up by name in the function
        uint8_t version;
        const char* byName; // what the name gives
        const char* inR1;   // what register 1 holds
    };
    const Case cases[] = {
        {0x00, "this", 7, "[object Object]", "undefined"},
        {0x01, "this", 7, "_level0", "[object Object]"}, // preloaded
        {0x02, "this", 7, "_level0", "undefined"},       // suppressed
        {0x03, "this", 7, "_level0", "undefined"},       // suppressing wins
        {0x01, "THIS", 6, "_level0", "[object Object]"},
        {0x01, "this", 5, "undefined", "[object Object]"}, // SWF 5 functions close over nothing
        {0x00, "super", 7, "[object Object]", "undefined"},
        {0x10, "super", 7, "undefined", "[object Object]"},
        {0x20, "super", 7, "undefined", "undefined"},
        {0x30, "super", 7, "undefined", "undefined"},
    };
    for (const Case& c : cases) {
        for (bool byRegister : {false, true}) {
            Asm body;
            if (byRegister)
                body.Record(0x96, {4, 1});
            else
                body.Push(c.name).Op(0x1C);
            body.Op(0x3E); // return
            Bytes f{0}; // anonymous DefineFunction2 without parameters, two registers
            for (uint8_t v : {uint8_t(0), uint8_t(0), uint8_t(2), uint8_t(c.flags),
                              uint8_t(c.flags >> 8), uint8_t(body.b.size()),
                              uint8_t(body.b.size() >> 8)})
                f.push_back(v);
            // o = {}; o.__proto__ = {}; o.f = function ...; trace(o.f());
            Asm a;
            a.Push("o").Push(0).Op(0x43).Op(0x1D);
            a.Push("o").Op(0x1C).Push("__proto__").Push(0).Op(0x43).Op(0x4F);
            a.Push("o").Op(0x1C).Push("f").Record(0x8E, f).Raw(body.b).Op(0x4F);
            a.Push(0).Push("o").Op(0x1C).Push("f").Op(0x52).Trace();
            auto lines = RunTrace(a.b, c.version);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], byRegister ? c.inR1 : c.byName)
                << "flags " << c.flags << " " << c.name << " SWF " << int(c.version)
                << (byRegister ? " register" : " name");
        }
    }
}

// Target paths: slash syntax ("/a", "a/..", "a/:v") and dot syntax ("a.v"), and the
// variables a path names ("path:variable", "path.variable").
TEST(Avm1, TargetPathsInEverySpelling) {
    const char* warning =
        "Parameters of primitive types are no longer coerced into the required type - Object.";
    struct Case {
        const char* path;
        const char* evaluated; // typeof eval(path)
        std::vector<std::string> name; // what getProperty(path, _name) traces
    };
    const std::vector<Case> cases = {
        {"/", "movieclip", {""}},
        {"//", "undefined", {"undefined"}},
        {"//a", "undefined", {"undefined"}},
        {"/a", "movieclip", {"a"}},
        {"/a/", "movieclip", {"a"}},
        {"a", "movieclip", {"a"}},
        {"a/..", "undefined", {""}}, // a variable "" of "a/." when evaluated
        {"a/..:a", "movieclip", {"a"}},
        {"../a", "undefined", {"undefined"}}, // the root has no parent
        {"a/../a/:v", "string", {warning, "undefined"}},
        {"_level0/a", "movieclip", {"a"}},
        {"_flash0", "movieclip", {""}},
        {"_level0/::a", "undefined", {"a"}},
        {"/:rootVar", "number", {warning, "undefined"}},
        {":rootVar", "undefined", {warning, "undefined"}},
        {"/a:v", "string", {warning, "undefined"}},
        {"a/:v", "string", {warning, "undefined"}},
        {"a.v", "string", {warning, "undefined"}},
        {"/a.v", "string", {"undefined"}}, // after a slash a dot is part of a name
        {"this", "movieclip", {"undefined"}},
        {"_level0.a/child", "undefined", {"undefined"}},
    };
    swftest::MovieOptions options;
    options.version = 6;
    for (const Case& c : cases) {
        Asm a;
        a.Push("rootVar").Push(5).Op(0x1D).Push("a:v").Push("x").Op(0x1D);
        a.Push(c.path).Op(0x1C).Op(0x44).Trace();
        a.Push(c.path).Push(13).Op(0x22).Trace();
        auto movie = LoadMovie(swftest::Movie(
            options, {swftest::DefineSprite(1, 1, {ShowFrame()}), PlaceAt(1, 1, 0, "a"),
                      swftest::DoAction(a.b), ShowFrame()}));
        ASSERT_TRUE(movie);
        std::vector<std::string> lines;
        movie->SetTraceHandler([&](const std::string& line) { lines.push_back(line); });
        ASSERT_FALSE(lines.empty()) << c.path;
        EXPECT_EQ(lines[0], c.evaluated) << c.path;
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), c.name) << c.path;
    }
}

// int() is the player's 32-bit integer: larger values wrap, infinities and NaN give 0.
TEST(Avm1, IntegerActionWrapsAt32Bits) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"7.9", "7"},          {"-7.9", "-7"},         {"2147483648", "-2147483648"},
        {"4294967295", "-1"},  {"4294967296", "0"},    {"-2147483649", "2147483647"},
        {"1e+10", "1410065408"}, {"Infinity", "0"},    {"x", "0"},
    };
    for (const Case& c : cases) {
        Asm a;
        a.Push(c.in).Op(0x4A).Op(0x18).Trace(); // Number(in), then int()
        EXPECT_EQ(RunTrace(a.b, 6), std::vector<std::string>{c.out}) << c.in;
    }
}

// tellTarget of a clip that is not there: variables are the root's until the block ends.
TEST(Avm1, TellTargetOfNoClipReadsTheRootsVariables) {
    Asm inClip;
    inClip.Push("n").Push("clip").Op(0x1D);
    inClip.Raw(ActSetTarget("nothing")).Push("n").Op(0x1C).Trace();
    inClip.Raw(ActSetTarget("")).Push("n").Op(0x1C).Trace();
    Asm inRoot;
    inRoot.Push("n").Push("root").Op(0x1D);
    swftest::MovieOptions options;
    options.version = 6;
    auto movie = LoadMovie(swftest::Movie(
        options, {swftest::DoAction(inRoot.b),
                  swftest::DefineSprite(1, 1, {swftest::DoAction(inClip.b), ShowFrame()}),
                  PlaceAt(1, 1, 0, "c"), ShowFrame()}));
    ASSERT_TRUE(movie);
    std::vector<std::string> lines;
    movie->SetTraceHandler([&](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(lines, (std::vector<std::string>{"root", "clip"}));
}

// Instance names follow the movie's case rules: any case up to SWF 6, exact from SWF 7.
TEST(Avm1, ChildClipNamesByTheMoviesCaseRules) {
    for (uint8_t version : {6, 7}) {
        Asm a;
        a.Push("clip").Op(0x1C).Op(0x44).Trace();
        a.Push("CLIP").Op(0x1C).Op(0x44).Trace();
        swftest::MovieOptions options;
        options.version = version;
        auto movie = LoadMovie(swftest::Movie(
            options, {swftest::DefineSprite(1, 1, {ShowFrame()}), PlaceAt(1, 1, 0, "clip"),
                      swftest::DoAction(a.b), ShowFrame()}));
        ASSERT_TRUE(movie);
        std::vector<std::string> lines;
        movie->SetTraceHandler([&](const std::string& line) { lines.push_back(line); });
        EXPECT_EQ(lines, (std::vector<std::string>{
                             "movieclip", version < 7 ? "movieclip" : "undefined"}))
            << "SWF " << int(version);
    }
}

// A string, number or boolean whose member is read or whose method is called stands as an
// object made by the class _global names at that moment; with no class there is none.
TEST(Avm1, PrimitivesStandAsObjectsOfTheCurrentGlobalClass) {
    // function f() { return typeof this; }  String.prototype.f = Number.prototype.f = f;
    Asm setup;
    setup.Function("f", {}, Asm().Push("this").Op(0x1C).Op(0x44).Op(0x3E).b);
    for (const char* cls : {"String", "Number"})
        setup.Push(cls).Op(0x1C).Push("prototype").Op(0x4E).Push("f").Push("f").Op(0x1C).Op(0x4F);
    struct Case {
        const char* what;
        Bytes actions;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"method of a string", Asm().Push(0).Push("abc").Push("f").Op(0x52).Trace().b, {"object"}},
        {"f.call(5)", Asm().Push(5).Push(1).Push("f").Op(0x1C).Push("call").Op(0x52).Trace().b,
         {"object"}},
        {"f.call(null) runs on _global",
         Asm().Record(0x96, {2}).Push(1).Push("f").Op(0x1C).Push("call").Op(0x52).Trace().b,
         {"object"}},
        {"length and __proto__ of a string",
         Asm().Push("abc").Push("length").Op(0x4E).Trace()
             .Push("abc").Push("__proto__").Op(0x4E).Push("String").Op(0x1C).Push("prototype")
             .Op(0x4E).Op(0x66).Trace().b,
         {"3", "true"}},
        {"a replaced class makes the object",
         Asm().Push("_global").Op(0x1C).Push("String")
             .Function("", {}, Asm().Push("this").Op(0x1C).Push("id").Push("mine").Op(0x4F).b)
             .Op(0x4F).Push("abc").Push("id").Op(0x4E).Trace().b,
         {"mine"}},
        {"no class, no members",
         Asm().Push("_global").Op(0x1C).Push("Number").Push("gone").Op(0x4F)
             .Push(0).Push(5).Push("toString").Op(0x52).Trace().b,
         {"undefined"}},
    };
    for (const Case& c : cases) {
        Bytes script = setup.b;
        script.insert(script.end(), c.actions.begin(), c.actions.end());
        EXPECT_EQ(RunTrace(script, 7), c.lines) << c.what;
    }
}

// String actions: lengths and substrings in characters (a SWF 5 movie's bytes are each one
// character of its code page, later movies' strings are UTF-8); character codes
// are 16-bit; ord of nothing is 0; an empty string split at a separator is one empty part.
TEST(Avm1, StringActionsAndSplitByVersion) {
    const std::string word = "He\xC3\xB6llo"; // "Heöllo"
    struct Case {
        const char* what;
        uint8_t version;
        Bytes actions;
        std::string out;
    };
    const Case cases[] = {
        {"length, SWF 5", 5, Asm().Push(word).Op(0x14).Trace().b, "7"},
        {"length, SWF 6", 6, Asm().Push(word).Op(0x14).Trace().b, "6"},
        {"substring, SWF 5", 5, Asm().Push(word).Push(1).Push(3).Op(0x15).Trace().b,
         "He\xC3\x83"}, // "HeÃ": the first byte of the pair is a character
        {"substring, SWF 6", 6, Asm().Push(word).Push(1).Push(3).Op(0x15).Trace().b,
         "He\xC3\xB6"},
        {"ord of empty, SWF 6", 6, Asm().Push("").Op(0x32).Trace().b, "0"},
        {"ord of empty, SWF 8", 8, Asm().Push("").Op(0x36).Trace().b, "0"},
        {"mbchr wraps", 8, Asm().Push(90000).Op(0x37).Trace().b, "\xE5\xBE\x90"},
        {"\"\".split(\"x\", 0), SWF 8", 8,
         Asm().Push(0).Push("x").Push(2).Push("").Push("split").Op(0x52).Push("length").Op(0x4E)
             .Trace().b,
         "1"},
        {"\"\".split(\"\", 0), SWF 8", 8,
         Asm().Push(0).Push("").Push(2).Push("").Push("split").Op(0x52).Push("length").Op(0x4E)
             .Trace().b,
         "0"},
        {"\"f\".split(\"x\", 0), SWF 8", 8,
         Asm().Push(0).Push("x").Push(2).Push("f").Push("split").Op(0x52).Push("length").Op(0x4E)
             .Trace().b,
         "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunTrace(c.actions, c.version), std::vector<std::string>{c.out}) << c.what;
}

// Math's natives: arguments convert left to right, a missing one is NaN (so 1 to a missing
// power is 1, as in C), and a number of the Math group that names nothing gives NaN.
TEST(Avm1, MathArgumentsAndMissingOnes) {
    // o = {valueOf: function() { trace(name); return n; }}
    auto noisy = [](const std::string& name, int n) {
        return Asm().Push("valueOf")
            .Function("", {}, Asm().Push(name).Trace().Push(n).Op(0x3E).b)
            .Push(1).Op(0x43).b;
    };
    auto math = [](const std::string& fn, int argc) {
        return Asm().Push(argc).Push("Math").Op(0x1C).Push(fn).Op(0x52).Trace().b;
    };
    struct Case {
        const char* what;
        Bytes actions;
        std::vector<std::string> lines;
    };
    Bytes atan2 = Asm().Raw(noisy("x", 1)).Raw(noisy("y", 0)).Raw(math("atan2", 2)).b;
    Bytes pow = Asm().Push(1).Raw(math("pow", 1)).b;
    Bytes powZero = Asm().Push(0).Raw(math("pow", 1)).b;
    Bytes isNaN = Asm().Call("isNaN", 0).Trace().Call("isFinite", 0).Trace().b;
    // ASnative(200, 50)(a, b)
    Bytes unknown = Asm().Raw(noisy("b", 2)).Raw(noisy("a", 1)).Push(2).Push(50).Push(200).Push(2)
                  .Push("ASnative").Op(0x3D).PushUndefined().Op(0x52).Trace().b;
    const Case cases[] = {
        {"atan2(y, x)", atan2, {"y", "x", "0"}},
        {"pow(1)", pow, {"1"}},
        {"pow(0)", powZero, {"NaN"}},
        {"isNaN(), isFinite()", isNaN, {"true", "false"}},
        {"ASnative(200, 50)(a, b)", unknown, {"a", "b", "NaN"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunTrace(c.actions, 7), c.lines) << c.what;
    // Before SWF 7 a NaN exponent gives NaN, 1 as the base too.
    EXPECT_EQ(RunTrace(pow, 6), std::vector<std::string>{"NaN"});
}

// delete and var: before SWF 7 a Delete with no object deletes the variable its name says; a
// function's var is kept from delete; addProperty keeps the plain value behind the
// accessors; InitArray with a count past the stack makes nothing; a SWF 5 function converts
// to undefined.
TEST(Avm1, DeleteVarAndConversionCorners) {
    struct Case {
        const char* what;
        uint8_t version;
        Bytes actions;
        std::vector<std::string> lines;
    };
    // o = 5; (delete with only the name on the stack); trace(o)
    Bytes deleteAlone = Asm().Push("o").Push(5).Op(0x1D).Push("o").Op(0x3A).Trace()
                            .Push("o").Op(0x1C).Trace().b;
    // function f() { var e = "in"; trace(delete e); trace(e); }  e = "out"; f(); trace(e)
    Bytes keptVar = Asm().Function("f", {}, Asm().Push("e").Push("in").Op(0x3C).Push("e")
                                                .Op(0x3B).Trace().Push("e").Op(0x1C).Trace().b)
                        .Push("e").Push("out").Op(0x1D).Call("f", 0).Op(0x17)
                        .Push("e").Op(0x1C).Trace().b;
    // o = {x: 3}; o.addProperty("x", getter, null); o.watch("x", w) where w traces the old value
    Bytes addProperty =
        Asm().Push("o").Push("x").Push(3).Push(1).Op(0x43).Op(0x1D)
            .Record(0x96, {2}).Function("", {}, Asm().Push(1).Op(0x3E).b).Push("x").Push(3)
            .Push("o").Op(0x1C).Push("addProperty").Op(0x52).Op(0x17)
            .Function("", {"n", "old"}, Asm().Push("old").Op(0x1C).Trace().Push(0).Op(0x3E).b)
            .Push("x").Push(2).Push("o").Op(0x1C).Push("watch").Op(0x52).Op(0x17)
            .Push("o").Op(0x1C).Push("x").Push(4).Op(0x4F).b;
    Bytes initArray = Asm().Push("a").Push("b").Push(5).Op(0x42).Trace().Trace().Trace().b;
    // function f() {}  trace(f == undefined)
    Bytes functionEq = Asm().Function("f", {}, {}).Push("f").Op(0x1C).PushUndefined()
                           .Op(0x49).Trace().b;
    const Case cases[] = {
        {"delete alone, SWF 6", 6, deleteAlone, {"true", "undefined"}},
        {"delete alone, SWF 7", 7, deleteAlone, {"false", "5"}},
        {"a function's var", 7, keptVar, {"false", "in", "out"}},
        {"addProperty over a value", 7, addProperty, {"3"}},
        {"InitArray past the stack", 7, initArray, {"undefined", "b", "a"}},
        {"function == undefined, SWF 5", 5, functionEq, {"true"}},
        {"function == undefined, SWF 6", 6, functionEq, {"false"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunTrace(c.actions, c.version), c.lines) << c.what;
}


// ASSetNative: a leading 6 to 9 (or 10) of a name is the version bit the property carries,
// a lone leading 1 is dropped, other digits stay in the name. ASnew tells a function called
// by new from one called plainly.
TEST(Avm1, SetNativeVersionDigitsAndAsNew) {
    auto typeOf = [](const std::string& name) {
        return Asm().Push("o").Op(0x1C).Push(name).Op(0x4E).Op(0x44).Trace().b;
    };
    Bytes setNative = Asm().Push("o").Push(0).Op(0x43).Op(0x1D)
                          .Push("1a,2b,6c,10d,3").Push(200).Push("o").Op(0x1C).Push(3)
                          .Push("ASSetNative").Op(0x3D).Op(0x17)
                          .Raw(typeOf("a")).Raw(typeOf("2b")).Raw(typeOf("b"))
                          .Raw(typeOf("c")).Raw(typeOf("d")).Raw(typeOf("3")).b;
    // function f() { var g = ASnative(2, 0); trace(g()); } f(); new f();
    Bytes body = Asm().Push("g").Push(0).Push(2).Push(2).Push("ASnative").Op(0x3D).Op(0x3C)
                     .Call("g", 0).Trace().b;
    Bytes asNew = Asm().Function("f", {}, body).Call("f", 0).Op(0x17)
                      .Push(0).Push("f").Op(0x40).Op(0x17).b;
    struct Case {
        const char* what;
        uint8_t version;
        Bytes actions;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"names in SWF 6", 6, setNative,
         {"function", "function", "undefined", "function", "undefined", "function"}},
        {"names in SWF 5", 5, setNative,
         {"function", "function", "undefined", "undefined", "undefined", "function"}},
        {"names in SWF 10", 10, setNative,
         {"function", "function", "undefined", "function", "function", "function"}},
        {"ASnew", 7, asNew, {"false", "true"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunTrace(c.actions, c.version), c.lines) << c.what;
}

// GetProperty names its target by the target's string when it is no clip (toString runs); a
// member of a primitive reads as its object's would, length by the movie's case rules;
// String's valueOf and toString lent to another object give that object's string.
TEST(Avm1, ObjectTargetsAndPrimitiveMembers) {
    // t = {toString: function() { trace("toString"); return ""; }}; trace(getProperty(t, _x))
    Bytes target = Asm().Push("t").Push("toString")
                       .Function("", {}, Asm().Push("toString").Trace().Push("").Op(0x3E).b)
                       .Push(1).Op(0x43).Op(0x1D)
                       .Push("t").Op(0x1C).Push(0).Op(0x22).Trace().b;
    // String.prototype.x = 5; trace("abc".x); trace("abc".LENGTH); trace((7).x)
    Bytes members = Asm().Push("String").Op(0x1C).Push("prototype").Op(0x4E).Push("x").Push(5)
                        .Op(0x4F).Push("abc").Push("x").Op(0x4E).Trace()
                        .Push("abc").Push("LENGTH").Op(0x4E).Trace()
                        .Push(7).Push("x").Op(0x4E).Trace().b;
    struct Case {
        const char* what;
        uint8_t version;
        Bytes actions;
        std::vector<std::string> lines;
    };
    // b = new Boolean(false); b.vo = String.prototype.valueOf; trace(b.vo());
    // o = {}; o.toString = String.prototype.toString; trace(o.toString())
    auto lend = [](const Bytes& make, const std::string& as) {
        return Asm().Push("x").Raw(make).Op(0x1D).Push("x").Op(0x1C).Push(as).Push("String")
            .Op(0x1C).Push("prototype").Op(0x4E).Push(as == "vo" ? "valueOf" : as).Op(0x4E)
            .Op(0x4F).Push(0).Push("x").Op(0x1C).Push(as).Op(0x52).Trace().b;
    };
    Bytes boolean = lend(Asm().Push(1).Op(0x12).Push(1).Push("Boolean").Op(0x40).b, "vo");
    Bytes loop = lend(Asm().Push(0).Op(0x43).b, "toString");
    const Case cases[] = {
        {"String's valueOf lent to a Boolean", 7, boolean, {"false"}},
        {"String's toString lent to itself", 7, loop, {"[type Object]"}},
        {"object target", 7, target, {"toString", "0"}},
        {"members, SWF 6", 6, members, {"5", "3", "undefined"}},
        {"members, SWF 7", 7, members, {"5", "undefined", "undefined"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunTrace(c.actions, c.version), c.lines) << c.what;
}

} // namespace

TEST(Avm1, TabIndexConversionOfClipsAndFields) {
    // Clips and buttons keep a signed index (what is no 32-bit integer becomes the lowest);
    // fields keep the 32-bit pattern unsigned. Undefined unsets it.
    struct Case {
        const char* value;
        const char* clip;
        const char* field;
    };
    const Case cases[] = {
        {"4", "4", "4"},
        {"-4", "-4", "4294967292"},
        {"1.9", "1", "1"},
        {"2147483648", "-2147483648", "2147483648"},
        {"x", "-2147483648", "0"},
    };
    for (const Case& c : cases) {
        Asm a;
        // _root.createTextField("t", 1, 0, 0, 50, 20)
        a.Push(20).Push(50).Push(0).Push(0).Push(1).Push("t").Push(6).Push("_root").Op(0x1C);
        a.Push("createTextField").Op(0x52).Op(0x17);
        for (const char* target : {"_root", "t"}) {
            a.Push(target).Op(0x1C).Push("tabIndex").Push(c.value).Op(0x4F);
            a.Push(target).Op(0x1C).Push("tabIndex").Op(0x4E).Trace();
        }
        a.Push("_root").Op(0x1C).Push("tabIndex").PushUndefined().Op(0x4F);
        a.Push("_root").Op(0x1C).Push("tabIndex").Op(0x4E).Trace();
        EXPECT_EQ(RunTrace(a.b), (std::vector<std::string>{c.clip, c.field, "undefined"}))
            << c.value;
    }
    // A clip's index stays out of for..in.
    Asm e;
    e.Push("_root").Op(0x1C).Push("tabIndex").Push("3").Op(0x4F);
    e.Push("_root").Op(0x1C).Op(0x55); // Enumerate2 leaves the names above a null
    for (int i = 0; i < 8; ++i)
        e.Trace();
    std::vector<std::string> names = RunTrace(e.b);
    EXPECT_EQ(std::count(names.begin(), names.end(), "tabIndex"), 0);
}

namespace {

Bytes InitAction(uint16_t sprite, const Bytes& actions) {
    Bytes body{uint8_t(sprite), uint8_t(sprite >> 8)};
    body.insert(body.end(), actions.begin(), actions.end());
    body.push_back(0);
    return swftest::Tag(59, body);
}

Bytes Export(uint16_t id, const std::string& name) {
    Bytes body{1, 0, uint8_t(id), uint8_t(id >> 8)};
    body.insert(body.end(), name.begin(), name.end());
    body.push_back(0);
    return swftest::Tag(56, body);
}

Bytes TraceText(const std::string& text) {
    Asm a;
    a.Push(text).Trace();
    a.b.push_back(0);
    return a.b;
}

} // namespace

// Init actions run in the order of the frame's tags, and only for a sprite defined by then;
// a clip the frame places becomes an instance of the class a later init action of the same
// frame registers, before the frame's actions run.
TEST(Avm1, InitActionsAndRegisteredClassesInFrameOrder) {
    // _global.C = function() { trace("ctor " + this._name); };
    // Object.registerClass("sym", C);
    Asm ctorBody;
    ctorBody.Push("ctor ").Push("this").Op(0x1C).Push("_name").Op(0x4E).Op(0x47).Trace();
    Asm reg;
    reg.Push("_global").Op(0x1C).Push("C").Function("", {}, ctorBody.b).Op(0x4F);
    reg.Push("C").Op(0x1C).Push("sym").Push(2).Push("Object").Op(0x1C).Push("registerClass");
    reg.Op(0x52).Op(0x17);
    auto movie = LoadMovie(swftest::Movie(
        {}, {swftest::DefineSprite(10, 1, {ShowFrame()}), Export(10, "sym"),
             swftest::DoAction(TraceText("frame")),
             swftest::PlaceObject2({.depth = 1, .characterId = 10, .name = "a"}),
             InitAction(10, reg.b), InitAction(11, TraceText("init 11 before its sprite")),
             InitAction(99, TraceText("init of no sprite")),
             swftest::DefineSprite(11, 1, {ShowFrame()}), ShowFrame(),
             InitAction(12, TraceText("init 12")), swftest::DefineSprite(12, 1, {ShowFrame()}),
             InitAction(12, TraceText("init 12 again")), ShowFrame()}));
    ASSERT_TRUE(movie);
    std::vector<std::string> lines;
    movie->SetTraceHandler([&](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(lines, (std::vector<std::string>{"ctor a", "frame"}));
    lines.clear();
    movie->NextFrame();
    EXPECT_EQ(lines, std::vector<std::string>{"init 12 again"}) << "once, after its definition";
}

// A frame is named by a number (a 32-bit integer; the 0-based frame one below it wraps and a
// negative one goes nowhere) or, for any other value, by its text: a label or a number.
TEST(Avm1, GotoFrameNumbersWrapAndOtherValuesNameFrames) {
    struct Case {
        const char* what;
        std::function<void(Asm&)> push;
        const char* frame;
    };
    const Case cases[] = {
        {"0", [](Asm& a) { a.Push(0); }, "1"},
        {"-1", [](Asm& a) { a.Push(-1); }, "1"},
        {"3", [](Asm& a) { a.Push(3); }, "3"},
        {"-2^31 wraps past the last", [](Asm& a) { a.Push(-2147483647 - 1); }, "4"},
        {"2^32 + 2", [](Asm& a) { a.Push(4294967298.0); }, "2"},
        // Below SWF 7 undefined reads as "", which names no frame.
        {"undefined", [](Asm& a) { a.PushUndefined(); }, "1"},
        {"true", [](Asm& a) { a.PushBool(true); }, "2"},
        {"'2'", [](Asm& a) { a.Push(std::string("2")); }, "2"},
    };
    for (const Case& c : cases) {
        for (bool method : {true, false}) {
            Asm a;
            a.Op(0x07); // stop
            c.push(a);
            if (method)
                a.Push(1).Push("_root").Op(0x1C).Push("gotoAndStop").Op(0x52).Op(0x17);
            else
                a.Record(0x9F, {0}); // GotoFrame2
            a.Push("").Push(4).Op(0x22).Trace(); // _currentframe
            auto movie = LoadMovie(swftest::Movie(
                {}, {swftest::DoAction(a.b), ShowFrame(), swftest::FrameLabel("true"),
                     ShowFrame(), swftest::FrameLabel("undefined"), ShowFrame(), ShowFrame()}));
            ASSERT_TRUE(movie);
            std::vector<std::string> lines;
            movie->SetTraceHandler([&](const std::string& line) { lines.push_back(line); });
            // The method stops at the last frame; the action goes nowhere past it.
            bool pastEnd = std::string(c.what).find("past") != std::string::npos;
            EXPECT_EQ(lines, std::vector<std::string>{method || !pastEnd ? c.frame : "1"})
                << c.what << (method ? " (gotoAndStop)" : " (GotoFrame2)");
        }
    }
}

// for..in over a clip lists its named children, of every kind, before its own properties
// (a loop sees them last), and a clip placed with an empty name keeps it.
TEST(Avm1, ClipChildrenAreEnumeratedBeforeProperties) {
    Asm a;
    a.Push("p").Push(1).Op(0x1D); // p = 1
    // for (k in this) trace(k);
    a.Push("this").Op(0x1C).Op(0x55);
    Asm loop;
    loop.Op(0x4C).Record(0x96, {2}).Op(0x49); // the next name == null: done
    loop.Record(0x9D, {6, 0});                // past the trace and the jump back
    loop.Trace();
    const auto back = int16_t(-int(loop.b.size() + 5));
    loop.Record(0x99, {uint8_t(back), uint8_t(uint16_t(back) >> 8)});
    a.Raw(loop.b).Op(0x17);
    auto movie = LoadMovie(swftest::Movie(
        {}, {swftest::DefineSprite(10, 1, {ShowFrame()}), Square(1),
             swftest::PlaceObject2({.depth = 1, .characterId = 10, .name = "clip"}),
             swftest::PlaceObject2({.depth = 2, .characterId = 1, .name = "shape"}),
             swftest::PlaceObject2({.depth = 3, .characterId = 10, .name = ""}),
             swftest::PlaceObject2({.depth = 4, .characterId = 10}), swftest::DoAction(a.b),
             ShowFrame()}));
    ASSERT_TRUE(movie);
    std::vector<std::string> lines;
    movie->SetTraceHandler([&](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(lines, (std::vector<std::string>{"p", "$version", "instance1", "shape", "clip"}));
}
