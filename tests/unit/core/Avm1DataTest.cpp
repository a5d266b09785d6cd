// The data classes through the runtime: XML parsing (status codes, printing back), shared
// objects surviving a movie through the store, the file store refusing keys that leave its
// folder, and LocalConnection messages arriving at the end of the frame.

#include "CoreTestSupport.h"

#include "engine/core/SharedObjects.h"
#include "engine/core/avm1/Amf.h"
#include "engine/core/avm1/Runtime.h"

#include <filesystem>

using namespace coretest;
using core::avm1::Args;
using core::avm1::Object;
using core::avm1::Runtime;
using core::avm1::Value;

namespace {

// Loads a one-frame movie of the given SWF version; the url goes to Movie::Load, and the
// shared-object tests rely on it to build store keys.
std::unique_ptr<core::Movie> EmptyMovie(uint8_t version = 8, std::string url = {}) {
    swftest::MovieOptions options;
    options.version = version;
    std::string error;
    auto movie =
        core::Movie::Load(swftest::Movie(options, {swftest::ShowFrame()}), error, std::move(url));
    EXPECT_TRUE(movie) << error;
    return movie;
}

Value Global(Runtime& rt, const char* name) {
    return rt.GetMember(Value(rt.global), name);
}

// Calls the global XML constructor with the text as its only argument, so the result is a parsed
// document whose status tells how parsing ended.
Value NewXml(Runtime& rt, const std::string& text) {
    Value source(text);
    return rt.Construct(Global(rt, "XML"), {&source, 1});
}

TEST(Avm1Data, XmlParsesAndPrintsBack) {
    struct Case {
        const char* source;
        int status;
        const char* printed;
    };
    // A status below 0 still keeps what was read before the fault, as "<a>" prints "<a />", while
    // the attribute faults leave nothing; comments are dropped, CDATA prints as escaped text,
    // "&#65;" becomes "A" and an unknown entity stays as text with its "&" escaped again.
    const Case cases[] = {
        {"<a><b x=\"1\" y='2'>t &amp; u</b><c/></a>", 0,
         "<a><b x=\"1\" y=\"2\">t &amp; u</b><c /></a>"},
        {"<?xml version=\"1.0\"?><!DOCTYPE a><a/>", 0, "<?xml version=\"1.0\"?><!DOCTYPE a><a />"},
        {"<a><![CDATA[<raw>]]><!-- note --></a>", 0, "<a>&lt;raw&gt;</a>"},
        {"<a>", -9, "<a />"},
        {"<a></b>", -10, "<a />"},
        {"<a x=1/>", -8, ""},
        {"<a x></a>", -6, ""},
        {"<a><!-- open", -5, "<a />"},
        {"<a><![CDATA[open", -2, "<a />"},
        {"<?xml open", -3, ""},
        {"&lt;&#65;&bogus;", 0, "&lt;A&amp;bogus;"},
    };
    auto movie = EmptyMovie();
    Runtime& rt = movie->Script();
    for (const Case& c : cases) {
        Value xml = NewXml(rt, c.source);
        EXPECT_EQ(rt.ToNumber(rt.GetMember(xml, "status")), c.status) << c.source;
        EXPECT_EQ(rt.ToString(xml), c.printed) << c.source;
    }
}

TEST(Avm1Data, XmlNodesMoveBetweenParentsAndKeepChildNodesInStep) {
    auto movie = EmptyMovie();
    Runtime& rt = movie->Script();
    // The document has two top-level nodes, a and c, with b inside a.
    Value doc = NewXml(rt, "<a><b/></a><c/>");
    Value a = rt.GetMember(doc, "firstChild");
    Value b = rt.GetMember(a, "firstChild");
    Value c = rt.GetMember(doc, "lastChild");
    Value children = rt.GetMember(doc, "childNodes");
    rt.CallMethod(c, "appendChild", {&b, 1}); // b moves from a to c
    EXPECT_EQ(rt.ToString(doc), "<a /><c><b /></c>");
    // Obj() pointers compare identity, so parentNode must be the very object c.
    EXPECT_TRUE(rt.GetMember(b, "parentNode").Obj() == c.Obj());
    // A node never becomes its own ancestor.
    rt.CallMethod(b, "appendChild", {&c, 1});
    // c is already b's parent, so adding c under b is refused and the printout is unchanged.
    EXPECT_EQ(rt.ToString(doc), "<a /><c><b /></c>");
    rt.CallMethod(a, "removeNode", {});
    // children was read before removeNode and its length drops from 2 to 1, so childNodes is one
    // array updated in place.
    EXPECT_EQ(rt.ToNumber(rt.GetMember(children, "length")), 1);
    EXPECT_TRUE(rt.GetMember(a, "parentNode").IsNull());
}

TEST(Avm1Data, SharedObjectDataSurvivesTheMovie) {
    // One store outlives both movies, so the second movie can only see what the first left in it.
    auto store = std::make_shared<core::MemorySharedObjectStore>();
    auto write = [&](const std::function<void(Runtime&, Value data)>& fill) {
        // Each call makes its own movie and drops it when the lambda returns, which is when the
        // data gets written.
        auto movie = EmptyMovie(8, "/games/cat.swf");
        movie->SetSharedObjectStore(store);
        Runtime& rt = movie->Script();
        Value name("scores");
        Value so = rt.CallMethod(Global(rt, "SharedObject"), "getLocal", {&name, 1});
        fill(rt, rt.GetMember(so, "data"));
    };
    write([](Runtime& rt, Value data) {
        Value list(rt.NewArray({Value(3), Value("x")}));
        rt.SetMember(data, "list", list);
        rt.SetMember(data, "same", list); // one object twice: written as a reference
        rt.SetMember(data, "xml", NewXml(rt, "<r k=\"v\" />"));
        rt.SetMember(data, "name", Value("Tom"));
    }); // written when the movie goes, without flush()
    // The key joins "localhost", the url path "/games/cat.swf" and the name "scores"; finding it
    // after the first movie is gone shows the write happened on teardown.
    ASSERT_TRUE(store->Load("localhost/games/cat.swf/scores"));
    write([](Runtime& rt, Value data) {
        Value list = rt.GetMember(data, "list");
        EXPECT_EQ(rt.ToString(list), "3,x");
        // Both members come back as one object, so the reference written for "same" is resolved on
        // reading.
        EXPECT_TRUE(list.Obj() == rt.GetMember(data, "same").Obj());
        EXPECT_EQ(rt.ToString(rt.GetMember(data, "xml")), "<r k=\"v\" />");
        EXPECT_EQ(rt.ToString(rt.GetMember(data, "name")), "Tom");
    });
}

TEST(Avm1Data, SharedObjectNamesThatLeaveTheirFolderAreRefused) {
    auto movie = EmptyMovie(8, "/games/cat.swf");
    Runtime& rt = movie->Script();
    // Names with a space, a colon, ".." or "." segments, a percent escape, and the empty name each
    // make getLocal answer null.
    for (const char* name : {"a b", "x:y", "a/../../b", "a/./b", "", "a%2e"}) {
        Value v(name);
        EXPECT_TRUE(rt.CallMethod(Global(rt, "SharedObject"), "getLocal", {&v, 1}).IsNull())
            << name;
    }
    // Even a valid name is refused when the second argument is "/elsewhere", a path the movie
    // "/games/cat.swf" does not sit under.
    Value name("ok"), other("/elsewhere");
    Value args[2] = {name, other};
    EXPECT_TRUE(rt.CallMethod(Global(rt, "SharedObject"), "getLocal", args).IsNull());

    // PathOf maps a key to a file under the folder with ".sol" appended, and gives "" for the two
    // keys below that use ".." segments or backslashes.
    core::FolderSharedObjectStore folder("/tmp/zentrope-so");
    EXPECT_EQ(folder.PathOf("localhost/games/cat.swf/ok"),
              "/tmp/zentrope-so/localhost/games/cat.swf/ok.sol");
    EXPECT_EQ(folder.PathOf("localhost/../../etc/passwd"), "");
    EXPECT_EQ(folder.PathOf("localhost/a\\..\\b"), "");
}

TEST(Avm1Data, LocalConnectionMessagesArriveAtTheEndOfTheFrame) {
    auto movie = EmptyMovie();
    Runtime& rt = movie->Script();
    std::vector<std::string> calls;
    movie->SetTraceHandler([&](const std::string& line) { calls.push_back(line); });
    Value receiver = rt.Construct(Global(rt, "LocalConnection"), {});
    Value sender = rt.Construct(Global(rt, "LocalConnection"), {});
    Value channel("game");
    // The first connect takes the name "game", so a second connect on the same name fails.
    EXPECT_TRUE(rt.ToBoolean(rt.CallMethod(receiver, "connect", {&channel, 1})));
    EXPECT_FALSE(rt.ToBoolean(rt.CallMethod(sender, "connect", {&channel, 1})));
    rt.SetMember(receiver, "hit",
                 Value(rt.NewFunction([](Runtime& rt, const Value&, Args args) -> Value {
                     rt.Trace("hit " + rt.ToString(core::avm1::Arg(args, 0)));
                     return Value();
                 })));
    // The message goes to "GAME" yet reaches the receiver connected as "game", so channel names
    // match without case; "hit" is called with 42.
    Value args[3] = {Value("GAME"), Value("hit"), Value(42)};
    EXPECT_TRUE(rt.ToBoolean(rt.CallMethod(sender, "send", args)));
    // send answers true at once, but the call waits until the frame ends, so nothing is traced
    // yet.
    EXPECT_TRUE(calls.empty());
    movie->NextFrame();
    EXPECT_EQ(calls, (std::vector<std::string>{"hit 42"}));
}

// LoadVars as text: every listed member in for..in order (functions too), each side through
// the `escape` the movie sees at that moment.
TEST(Avm1Data, LoadVarsTextUsesTheCurrentEscape) {
    auto movie = EmptyMovie(8);
    Runtime& rt = movie->Script();
    Value vars = rt.Construct(Global(rt, "LoadVars"), {});
    // Each call runs LoadVars.toString afresh, so a change to the global escape between calls
    // shows up in the next text.
    auto text = [&] { return rt.ToString(rt.CallMethod(vars, "toString", {})); };
    EXPECT_EQ(text(), "");
    rt.SetMember(vars, "a", Value(3.0));
    rt.SetMember(vars, "b", Value("two words&more"));
    rt.SetMember(vars, "c", Global(rt, "isNaN"));
    // Members set as a, b, c are listed c, b, a; the function prints as "[type Function]" and is
    // escaped like any string, spaces as %20 and "&" as %26.
    EXPECT_EQ(text(), "c=%5Btype%20Function%5D&b=two%20words%26more&a=3");
    Value saved = Global(rt, "escape");
    // An escape that always answers "x" turns the name and the value of all three pairs into "x",
    // so both sides go through the current global.
    rt.SetMember(Value(rt.global), "escape",
                 Value(rt.NewFunction([](Runtime&, const Value&, Args) { return Value("x"); })));
    EXPECT_EQ(text(), "x=x&x=x&x=x");
    // Putting the saved function back restores the first text.
    rt.SetMember(Value(rt.global), "escape", saved);
    EXPECT_EQ(text(), "c=%5Btype%20Function%5D&b=two%20words%26more&a=3");
}

// sendAndLoad marks its target as not loaded yet: an own member of most objects, the
// document's own state for XML, nothing for a primitive.
TEST(Avm1Data, SendAndLoadMarksItsTarget) {
    auto movie = EmptyMovie(8);
    Runtime& rt = movie->Script();
    struct Case {
        const char* sender;
        Value target;
        const char* answer;
        bool ownLoaded;
        const char* loaded;
    };
    // Plain objects and LoadVars targets get an own "loaded" member set to false; an XML target
    // has no own member yet still reads false; a number target makes sendAndLoad answer false and
    // reads undefined.
    const Case cases[] = {
        {"LoadVars", rt.Construct(Global(rt, "Object"), {}), "true", true, "false"},
        {"LoadVars", rt.Construct(Global(rt, "LoadVars"), {}), "true", true, "false"},
        {"LoadVars", rt.Construct(Global(rt, "XML"), {}), "true", false, "false"},
        {"LoadVars", Value(3.0), "false", false, "undefined"},
        {"XML", rt.Construct(Global(rt, "Object"), {}), "true", true, "false"},
        {"XML", rt.Construct(Global(rt, "XML"), {}), "true", false, "false"},
    };
    for (const Case& c : cases) {
        Value sender = rt.Construct(Global(rt, c.sender), {});
        Value args[] = {Value("http://example.invalid/answer"), c.target};
        EXPECT_EQ(rt.ToString(rt.CallMethod(sender, "sendAndLoad", args)), c.answer)
            << c.sender << " to " << rt.ToString(c.target);
        // Obj() is null for the number target, so the own-member check is guarded and reads false
        // there.
        Object* o = c.target.Obj();
        EXPECT_EQ(o && o->Find("loaded", false), c.ownLoaded) << c.sender;
        EXPECT_EQ(rt.ToString(rt.GetMember(c.target, "loaded")), c.loaded) << c.sender;
    }
}

// Script values as AMF0: arrays of indices alone go as strict arrays (holes undefined),
// others as ECMA arrays; objects of a class named by Object.registerClass go typed; dates
// and XML take places in the reference table.
TEST(Avm1Data, AmfWritesArraysAndClassesAsFlashDoes) {
    auto movie = EmptyMovie(8);
    Runtime& rt = movie->Script();
    // Every member, index or not, is set by name through SetMember, so the writer sees the same
    // arrays a script would build.
    auto array = [&](std::vector<std::pair<std::string, Value>> members) {
        Value a(rt.NewArray());
        for (auto& [name, value] : members)
            rt.SetMember(a, name, value);
        return a;
    };
    // Any function serves as a class.
    Value registered(rt.NewFunction([](Runtime&, const Value&, Args) { return Value(); }));
    Value args[] = {Value("my.Class"), registered};
    // After registerClass, instances made by this function are written as typed objects carrying
    // the name "my.Class".
    rt.CallMethod(Global(rt, "Object"), "registerClass", args);
    Value instance = rt.Construct(registered, {});
    rt.SetMember(instance, "k", Value(true));
    Value plain = rt.Construct(Global(rt, "Object"), {});
    Value epoch(0.0);
    Value date = rt.Construct(Global(rt, "Date"), {&epoch, 1});
    struct Case {
        const char* name;
        Value value;
        std::vector<uint8_t> bytes;
    };
    // In "hole" the two missing indices go as undefined; "k" and "-1" are not indices, so those
    // arrays go as ECMA arrays; in "date counted" the date takes a reference slot, so the second
    // "plain" refers back with an index that counts it.
    const Case cases[] = {
        {"dense", array({{"0", Value("a")}, {"1", Value(true)}}),
         {0x0A, 0, 0, 0, 2, 0x02, 0, 1, 'a', 0x01, 1}},
        {"hole", array({{"2", Value(true)}}), {0x0A, 0, 0, 0, 3, 0x06, 0x06, 0x01, 1}},
        {"named member", array({{"0", Value(false)}, {"k", Value(true)}}),
         {0x08, 0, 0, 0, 1, 0, 1, '0', 0x01, 0, 0, 1, 'k', 0x01, 1, 0, 0, 0x09}},
        {"negative key", array({{"0", Value(false)}, {"-1", Value(true)}}),
         {0x08, 0, 0, 0, 1, 0, 1, '0', 0x01, 0, 0, 2, '-', '1', 0x01, 1, 0, 0, 0x09}},
        {"registered class", instance,
         {0x10, 0, 8, 'm', 'y', '.', 'C', 'l', 'a', 's', 's', 0, 1, 'k', 0x01, 1, 0, 0, 0x09}},
        {"date counted", array({{"0", date}, {"1", plain}, {"2", plain}}),
         {0x0A, 0, 0, 0, 3, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x03, 0, 0, 0x09, 0x07, 0, 2}},
    };
    for (const Case& c : cases) {
        // Each case gets its own writer, so references from one case do not carry into the next.
        core::avm1::Amf0Writer writer(rt);
        writer.Value(c.value);
        EXPECT_EQ(writer.Bytes(), c.bytes) << c.name;
    }
    // The reader counts the date too, so the reference finds the object.
    const std::vector<uint8_t> bytes = cases[5].bytes;
    core::avm1::Amf0Reader reader(rt, bytes);
    std::optional<Value> back = reader.Value();
    ASSERT_TRUE(back && back->Obj());
    // Members "1" and "2" must come back as one object, and the check below rules out both simply
    // being null.
    EXPECT_EQ(rt.GetMember(*back, "1").Obj(), rt.GetMember(*back, "2").Obj());
    EXPECT_NE(rt.GetMember(*back, "1").Obj(), nullptr);
}

} // namespace
