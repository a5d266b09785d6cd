// Language rules of the interpreter that the fidelity corpus shows poorly: sorts in Flash's
// worst case (time), array lengths that wrap at 32 bits, and getters, setters and watchers
// that call themselves.

#include "CoreTestSupport.h"

#include "engine/core/Movie.h"
#include "engine/core/avm1/Runtime.h"

#include <cmath>

using namespace coretest;
using core::avm1::Args;
using core::avm1::Object;
using core::avm1::Runtime;
using core::avm1::Value;

namespace {

std::unique_ptr<core::Movie> EmptyMovie(uint8_t version) {
    swftest::MovieOptions options;
    options.version = version;
    return LoadMovie(swftest::Movie(options, {swftest::ShowFrame()}));
}

Object* Array(Runtime& rt, int count, bool descending) {
    std::vector<Value> items;
    for (int i = 0; i < count; ++i)
        items.push_back(Value(double(descending ? count - i : i)));
    return rt.NewArray(std::move(items));
}

TEST(Avm1Language, SortsOfSortedInputFinishOrStopAtTheTimeLimit) {
    auto movie = EmptyMovie(8);
    ASSERT_TRUE(movie);
    Runtime& rt = movie->Script();
    // Flash's quicksort takes the first element as pivot: sorted input is its worst case. The
    // result is checked here, not the speed, so a slow (sanitized, busy) build gets its time.
    rt.maxSecondsPerTick = 600;
    rt.BeginTick();
    for (bool descending : {false, true}) {
        Object* array = Array(rt, 4000, descending);
        Value numeric(16.0);
        Value sorted = rt.CallMethod(Value(array), "sort", Args(&numeric, 1));
        ASSERT_EQ(sorted.Obj(), array);
        EXPECT_EQ(rt.ToNumber(rt.GetMember(Value(array), "0")), descending ? 1 : 0);
        EXPECT_EQ(rt.ToNumber(rt.GetMember(Value(array), "3999")), descending ? 4000 : 3999);
    }
    // A sort too long for the time limit stops the script instead of freezing the player.
    rt.maxSecondsPerTick = 0.05;
    rt.BeginTick();
    Object* huge = Array(rt, 400000, false);
    EXPECT_THROW(rt.CallMethod(Value(huge), "sort", {}), core::avm1::ScriptAbort);
}

TEST(Avm1Language, ArrayLengthFollowsIndexesWrappingAt32Bits) {
    auto movie = EmptyMovie(8);
    ASSERT_TRUE(movie);
    Runtime& rt = movie->Script();
    struct Case {
        const char* index;
        double length; // after the element is set
    };
    Object* array = rt.NewArray();
    const Case cases[] = {
        {"3", 4},                    // past the end: grows
        {"-5", 4},                   // negative: no change
        {"2147483647", -2147483648}, // index + 1 wraps, and the elements below it go
        {"4294967295", 0},           // -1 + 1
        {"4294967296", 1},           // wraps to 0
    };
    for (const Case& c : cases) {
        rt.SetMember(Value(array), c.index, Value("x"));
        EXPECT_EQ(rt.ToNumber(rt.GetMember(Value(array), "length")), c.length) << c.index;
    }
    EXPECT_TRUE(rt.GetMember(Value(array), "3").IsUndefined()); // dropped by the wrap
    rt.SetMember(Value(array), "length", Value(0.0));
    EXPECT_TRUE(rt.GetMember(Value(array), "0").IsUndefined());
}

TEST(Avm1Language, RecursiveSettersAndWatchersStop) {
    // SWF 6: a setter that assigns its own property writes the plain value; SWF 7 and later
    // let it recurse until 65 property calls deep, then skip it. Neither overflows.
    for (uint8_t version : {6, 8}) {
        auto movie = EmptyMovie(version);
        ASSERT_TRUE(movie);
        Runtime& rt = movie->Script();
        Object* o = rt.NewObject();
        int calls = 0;
        Object* setter = rt.NewFunction([&calls](Runtime& rt, const Value& self, Args args) {
            ++calls;
            rt.SetMember(self, "p", args.empty() ? Value() : args[0]);
            return Value();
        });
        Object* getter = rt.NewFunction(
            [](Runtime& rt, const Value& self, Args) { return rt.GetMember(self, "p"); });
        Value addArgs[] = {Value("p"), Value(getter), Value(setter)};
        ASSERT_TRUE(rt.CallMethod(Value(o), "addProperty", addArgs).Bool());
        rt.SetMember(Value(o), "p", Value(5.0));
        EXPECT_EQ(calls, version <= 6 ? 1 : 65) << int(version);
        EXPECT_EQ(rt.ToNumber(rt.GetMember(Value(o), "p")), 5) << int(version);

        // A watcher is not entered again for its own property; its answer is stored.
        Object* w = rt.NewObject();
        int watched = 0;
        Object* watcher = rt.NewFunction([&watched](Runtime& rt, const Value& self, Args args) {
            ++watched;
            rt.SetMember(self, "q", Value("inner"));
            return Value("answer");
        });
        Value watchArgs[] = {Value("q"), Value(watcher)};
        ASSERT_TRUE(rt.CallMethod(Value(w), "watch", watchArgs).Bool());
        rt.SetMember(Value(w), "q", Value("outer"));
        EXPECT_EQ(watched, 1);
        EXPECT_EQ(rt.ToString(rt.GetMember(Value(w), "q")), "answer");
    }
}

} // namespace
