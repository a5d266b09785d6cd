// Loading from scripts: GetURL2's load forms, MovieClip.loadMovie / unloadMovie /
// loadVariables / getURL, MovieClipLoader and LoadVars. The loads themselves run in
// engine/core/Loading.cpp.

#include "engine/core/Loading.h"
#include "engine/core/Movie.h"
#include "engine/core/Timeline.h"
#include "engine/core/Unsupported.h"
#include "engine/core/avm1/Interpreter.h"
#include "engine/core/avm1/Runtime.h"

#include <algorithm>
#include <cmath>

namespace core::avm1 {

// Defined in the input builtins; MovieClipLoader copies its listener methods from AsBroadcaster
// instead of calling it.
void InitializeBroadcaster(Runtime& rt, Object* object, Object* broadcaster);

namespace {

// "_level3" -> 3; nullopt for anything else.
std::optional<int> LevelNumber(std::string_view target) {
    // The prefix match ignores case, and at least one character must follow it. For example,
    // "_Level12" gives 12, while "_level" alone or "_level1a" gives nullopt.
    if (target.size() < 7 || ToLower(target.substr(0, 6)) != "_level")
        return std::nullopt;
    int n = 0;
    for (char c : target.substr(6)) {
        // The bound is checked before each digit is added, so the result stays far below int
        // overflow.
        if (c < '0' || c > '9' || n > 100000)
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// GET and POST as the method argument of the clip methods and LoadVars name them.
uint8_t MethodOf(Runtime& rt, const Value& v) {
    // The returned code (0 none, 1 GET, 2 POST) matches the two low bits of ScriptGetUrl's flags;
    // any other string counts as none.
    if (v.IsUndefined())
        return 0;
    std::string m = ToLower(rt.ToString(v));
    return m == "get" ? 1 : m == "post" ? 2 : 0;
}

// The enumerable variables of an object as form data, newest first as Flash sends them.
std::string FormData(Runtime& rt, Object* object) {
    std::vector<std::string> names = rt.EnumerableNames(object);
    // The enumeration order is reversed before encoding.
    std::reverse(names.begin(), names.end());
    std::string out;
    for (const std::string& name : names) {
        Value v = rt.GetMember(Value(object), name);
        // Functions and clips are left out of the form data; every other value is sent in string
        // form.
        if (Object* o = v.Obj(); o && (o->IsFunction() || o->kind == ObjectKind::Clip))
            continue;
        if (!out.empty())
            out += '&';
        out += UrlEncodePair(name, rt.ToString(v));
    }
    return out;
}

FetchRequest MakeRequest(Runtime& rt, Object* varsFrom, const std::string& url, uint8_t method) {
    FetchRequest request;
    request.url = url;
    request.method = method == 2 ? "POST" : "GET";
    // With method 0, or with no source object, no variables are sent, although the request method
    // string is still "GET".
    if (method == 0 || !varsFrom)
        return request;
    std::string data = FormData(rt, varsFrom);
    if (method == 2) {
        request.contentType = "application/x-www-form-urlencoded";
        request.body = std::move(data);
    } else if (!data.empty()) {
        // For GET, the variables are appended to the query. For example, "a.php?x=1" with "b=2"
        // becomes "a.php?x=1&b=2". Empty data leaves the URL unchanged.
        request.url += (url.find('?') == std::string::npos ? "?" : "&") + data;
    }
    return request;
}

// The object a target path names from a clip (a text field, say, where no clip is).
Object* ResolveObject(Runtime& rt, Timeline& base, std::string_view path) {
    // Builds a throwaway interpreter frame whose scope chain is the clip and then the globals, so
    // the path resolves as if it were run inside that clip.
    Interpreter in(rt);
    Frame f;
    f.version = rt.Version();
    Object* clip = rt.ClipObject(base);
    f.scope = f.baseScope = rt.NewScope(clip, rt.NewScope(rt.global, nullptr));
    f.locals = clip;
    f.thisv = Value(clip);
    f.targetClip = f.baseClip = base.InstanceId();
    // Any error thrown while resolving counts as not found.
    try {
        return in.ResolveTargetValue(f, path).Obj();
    } catch (...) {
        return nullptr;
    }
}

Timeline* ClipSelf(Runtime& rt, const Value& self) {
    return rt.ClipOf(self);
}

// A MovieClipLoader's target: a clip, a path, or a level number. Null when none.
struct LoaderTarget {
    Timeline* clip = nullptr;
    // -1 means the target is not a level.
    int level = -1;
    // Separate from clip: a level number whose level is empty is valid even though clip is null.
    bool valid = false;
};

LoaderTarget ResolveLoaderTarget(Runtime& rt, const Value& v) {
    LoaderTarget out;
    Movie& movie = rt.GetMovie();
    if (v.IsNumber()) {
        double n = v.Number();
        // A number target must fall within 0 to 100000 and is truncated, so 2.7 means level 2.
        if (std::isnan(n) || n < 0 || n > 100000)
            return out;
        out.level = int(n);
        out.clip = movie.Level(out.level);
        out.valid = true;
        return out;
    }
    if (v.IsString()) {
        if (auto level = LevelNumber(v.String())) {
            out.level = *level;
            out.clip = movie.Level(*level);
            out.valid = true;
            return out;
        }
        // A path string that does not start with "_level" is resolved from the root timeline, not
        // from the calling clip.
        out.clip = rt.ResolvePath(rt.RootTimeline(), v.String());
    } else {
        out.clip = rt.ClipOf(v);
    }
    // A clip with no parent is a level root, so its level number is recorded too.
    if (out.clip && !out.clip->Parent())
        out.level = movie.LevelOf(*out.clip);
    out.valid = out.clip != nullptr;
    return out;
}

void StartMovieLoad(Runtime& rt, Timeline* clip, int level, FetchRequest fetch, Object* loader) {
    Loading::Request request;
    request.kind = Loading::Kind::Movie;
    // A load aimed at a level is identified by the level alone, with clipId 0; a clip's id is used
    // only when no level is given.
    request.clipId = clip && level < 0 ? clip->InstanceId() : 0;
    request.level = level;
    request.loader = loader;
    request.fetch = std::move(fetch);
    rt.GetMovie().Loads().Start(std::move(request));
}

void StartDataLoad(Runtime& rt, Object* loader, FetchRequest fetch) {
    Loading::Request request;
    request.kind = Loading::Kind::Data;
    request.loader = loader;
    request.fetch = std::move(fetch);
    // Resetting these fields before starting means getBytesLoaded, getBytesTotal and loaded
    // describe the new load rather than an earlier one.
    loader->Define("_bytesLoaded", Value(0), rt.Caseless(), PropFlag::DontEnum);
    loader->Define("_bytesTotal", Value(), rt.Caseless(), PropFlag::DontEnum);
    rt.SetMember(Value(loader), "loaded", Value(false));
    rt.GetMovie().Loads().Start(std::move(request));
}

void InstallMovieClipLoader(Runtime& rt) {
    Object* broadcaster = rt.GetMember(Value(rt.global), "AsBroadcaster").Obj();
    Object* proto = rt.NewObject();
    Object* ctor = rt.NewClass(
        [broadcaster](Runtime& rt, const Value& self, Args) -> Value {
            if (Object* o = self.Obj()) {
                // The loader is its own first listener, so broadcasts reach handlers defined on
                // the loader itself.
                o->Define("_listeners", Value(rt.NewArray({self})), rt.Caseless(),
                          PropFlag::DontEnum);
            }
            (void)broadcaster;
            return Value();
        },
        proto);
    // If AsBroadcaster is missing, loaders still construct, but they have no addListener,
    // removeListener or broadcastMessage.
    if (broadcaster)
        for (const char* name : {"addListener", "removeListener", "broadcastMessage"})
            rt.DefineBuiltin(proto, name, rt.GetMember(Value(broadcaster), name));
    rt.DefineMethod(proto, "loadClip", [](Runtime& rt, const Value& self, Args args) -> Value {
        // Fewer than two arguments returns undefined, whereas bad argument types return false.
        if (args.size() < 2)
            return Value();
        if (!args[0].IsString() || !self.Obj())
            return Value(false);
        LoaderTarget target = ResolveLoaderTarget(rt, args[1]);
        if (!target.valid)
            return Value(false);
        // A loadClip request never carries variables, because method 0 is passed.
        StartMovieLoad(rt, target.clip, target.level, MakeRequest(rt, nullptr, args[0].String(), 0),
                       self.Obj());
        return Value(true);
    });
    rt.DefineMethod(proto, "unloadClip", [](Runtime& rt, const Value&, Args args) -> Value {
        if (args.empty())
            return Value();
        LoaderTarget target = ResolveLoaderTarget(rt, args[0]);
        if (!target.valid)
            return Value(false);
        // An empty level has no clip to unload, so any load still pending for that level is
        // cancelled instead.
        if (target.clip)
            rt.GetMovie().Loads().Unload(*target.clip);
        else
            rt.GetMovie().Loads().Cancel(0, target.level);
        return Value(true);
    });
    rt.DefineMethod(proto, "getProgress", [](Runtime& rt, const Value&, Args args) -> Value {
        if (args.empty())
            return Value();
        const Value& v = args[0];
        // Null, undefined and non-clip objects give undefined. Numbers and strings are resolved as
        // loadClip targets are.
        if (v.IsNullish() || (v.IsObject() && v.Obj()->kind != ObjectKind::Clip))
            return Value();
        LoaderTarget target = ResolveLoaderTarget(rt, v);
        Object* out = rt.NewObject();
        // If the target has no clip, both fields of the result stay undefined.
        Value loaded, total;
        if (target.clip) {
            loaded = rt.CallMethod(Value(rt.ClipObject(*target.clip)), "getBytesLoaded", {});
            total = rt.CallMethod(Value(rt.ClipObject(*target.clip)), "getBytesTotal", {});
        }
        out->Define("bytesLoaded", loaded, rt.Caseless());
        out->Define("bytesTotal", total, rt.Caseless());
        return Value(out);
    });
    rt.DefineBuiltin(rt.global, "MovieClipLoader", Value(ctor));
}

void InstallLoadVars(Runtime& rt) {
    Object* proto = rt.NewObject();
    Object* ctor = rt.NewClass([](Runtime&, const Value&, Args) -> Value { return Value(); }, proto);
    // This is the prototype's default; sendAndLoad reads contentType through the instance, so an
    // instance can override it.
    rt.DefineBuiltin(proto, "contentType", Value("application/x-www-form-urlencoded"));
    rt.DefineMethod(proto, "load", [](Runtime& rt, const Value& self, Args args) -> Value {
        if (args.empty() || !self.Obj())
            return Value(false);
        StartDataLoad(rt, self.Obj(), MakeRequest(rt, nullptr, rt.ToString(args[0]), 0));
        return Value(true);
    });
    rt.DefineMethod(proto, "sendAndLoad", [](Runtime& rt, const Value& self, Args args) -> Value {
        Object* target = Arg(args, 1).Obj();
        if (args.size() < 2 || !self.Obj() || !target)
            return Value(false);
        uint8_t method = MethodOf(rt, Arg(args, 2));
        // When no method is given, or it is not GET or POST, the request defaults to POST. This
        // instance's variables are sent, and the reply lands in the target object.
        FetchRequest request = MakeRequest(rt, self.Obj(), rt.ToString(args[0]), method ? method : 2);
        request.contentType = rt.ToString(rt.GetMember(self, "contentType"));
        StartDataLoad(rt, target, std::move(request));
        return Value(true);
    });
    rt.DefineMethod(proto, "send", [](Runtime& rt, const Value& self, Args args) -> Value {
        if (args.empty() || !self.Obj())
            return Value(false);
        uint8_t method = MethodOf(rt, Arg(args, 2));
        FetchRequest request = MakeRequest(rt, self.Obj(), rt.ToString(args[0]), method ? method : 2);
        // send does not load anything; it navigates the browser with the encoded variables, to
        // "_self" unless a window is named.
        std::string window = args.size() > 1 ? rt.ToString(args[1]) : "_self";
        rt.GetMovie().Navigate(request, window);
        return Value(true);
    });
    rt.DefineMethod(proto, "decode", [](Runtime& rt, const Value& self, Args args) -> Value {
        if (args.empty())
            return Value(false);
        if (!self.Obj())
            return Value();
        // Each decoded pair is set with SetMember, so existing members are overwritten and setters
        // run.
        for (const auto& [name, value] : DecodeVariables(rt.ToString(args[0])))
            rt.SetMember(self, name, Value(value));
        return Value();
    });
    // Every listed member, functions too, each side through the `escape` the movie sees now.
    rt.DefineMethod(proto, "toString", [](Runtime& rt, const Value& self, Args) -> Value {
        Object* o = self.Obj();
        if (!o)
            return Value("");
        std::vector<std::string> names = rt.EnumerableNames(o);
        std::reverse(names.begin(), names.end());
        std::string out;
        for (const std::string& name : names) {
            // escape is looked up again for each member, so the function the movie currently has
            // under that name is used.
            Value escape = rt.GetMember(Value(rt.global), "escape");
            Value key(name);
            Value value = rt.GetMember(self, name);
            if (!out.empty())
                out += '&';
            out += rt.ToString(rt.Call(escape, Value(), {&key, 1}));
            out += '=';
            out += rt.ToString(rt.Call(escape, Value(), {&value, 1}));
        }
        return Value(out);
    });
    rt.DefineMethod(proto, "getBytesLoaded", [](Runtime& rt, const Value& self, Args) -> Value {
        Object* o = self.Obj();
        // These hidden fields exist only once StartDataLoad has run on the object, so an object
        // that never loaded returns undefined.
        const Property* p = o ? o->Find("_bytesLoaded", rt.Caseless()) : nullptr;
        return p ? p->value : Value();
    });
    rt.DefineMethod(proto, "getBytesTotal", [](Runtime& rt, const Value& self, Args) -> Value {
        Object* o = self.Obj();
        const Property* p = o ? o->Find("_bytesTotal", rt.Caseless()) : nullptr;
        return p ? p->value : Value();
    });
    rt.DefineMethod(proto, "addRequestHeader", [](Runtime&, const Value&, Args) -> Value {
        ReportUnsupported("LoadVars.addRequestHeader");
        return Value();
    });
    rt.DefineMethod(proto, "onData", [](Runtime& rt, const Value& self, Args args) -> Value {
        Value src = Arg(args, 0);
        // An undefined source marks a failed load: onLoad(false) is called, and nothing is decoded
        // or marked as loaded.
        if (src.IsUndefined()) {
            Value failed(false);
            rt.CallMethod(self, "onLoad", std::span<const Value>(&failed, 1));
            return Value();
        }
        // This goes through the members decode, loaded and onLoad, so a script that replaces
        // onData skips all of this default handling.
        rt.CallMethod(self, "decode", std::span<const Value>(&src, 1));
        rt.SetMember(self, "loaded", Value(true));
        Value ok(true);
        rt.CallMethod(self, "onLoad", std::span<const Value>(&ok, 1));
        return Value();
    });
    rt.DefineMethod(proto, "onLoad", [](Runtime&, const Value&, Args) -> Value { return Value(); });
    rt.DefineBuiltin(rt.global, "LoadVars", Value(ctor));
}

// The bytes behind a clip: a movie's file (a level or a loaded movie), or a sprite's tags.
std::pair<double, double> ClipBytes(Runtime& rt, Timeline& clip) {
    Movie& movie = rt.GetMovie();
    // A movie brought in by a load reports its loaded size as both numbers, once the loader has
    // one.
    if (std::optional<size_t> loaded = movie.Loads().LoadedBytes(clip))
        return {double(*loaded), double(*loaded)};
    if (!clip.Parent() && movie.LevelOf(clip) == 0) {
        // A header that claims more than the file holds never finishes loading.
        const swf::Movie& file = movie.File();
        double actual = file.bytes ? double(file.bytes->size()) : 0;
        double total = file.declaredLength ? double(file.declaredLength) : actual;
        // For example, a header declaring 5000 bytes with 3000 present gives {3000, 5000}.
        return {std::min(actual, total), total};
    }
    DisplayObject* object = rt.ObjectOf(clip);
    const Character* c = object ? movie.Characters().Find(object->characterId) : nullptr;
    const auto* sprite = c ? std::get_if<SpriteDefinition>(c) : nullptr;
    if (!sprite)
        return {0, 0};
    // Each tag adds its body plus its header: 2 bytes, or 6 when the body is 63 bytes or more. A
    // 10-byte tag adds 12, and a 100-byte tag adds 106.
    double size = 2; // the End tag that closes it
    for (const swf::Tag& tag : sprite->tags)
        size += double(tag.body.size()) + (tag.body.size() >= 63 ? 6 : 2);
    return {size, size};
}

void InstallClipMethods(Runtime& rt) {
    Object* proto = rt.clipProto;
    rt.DefineMethod(proto, "getBytesLoaded", [](Runtime& rt, const Value& self, Args) -> Value {
        Timeline* t = ClipSelf(rt, self);
        return t ? Value(ClipBytes(rt, *t).first) : Value();
    });
    rt.DefineMethod(proto, "getBytesTotal", [](Runtime& rt, const Value& self, Args) -> Value {
        Timeline* t = ClipSelf(rt, self);
        return t ? Value(ClipBytes(rt, *t).second) : Value();
    });
    rt.DefineMethod(proto, "getSWFVersion", [](Runtime& rt, const Value& self, Args) -> Value {
        Timeline* t = ClipSelf(rt, self);
        // A value that is not a clip gives -1, not undefined.
        return t ? Value(rt.GetMovie().Loads().VersionOf(*t)) : Value(-1);
    });
    rt.DefineMethod(proto, "loadMovie", [](Runtime& rt, const Value& self, Args args) -> Value {
        Timeline* t = ClipSelf(rt, self);
        if (!t || args.empty())
            return Value();
        uint8_t method = MethodOf(rt, Arg(args, 1));
        // 0x40 marks a load into a target, and the target is this clip's own path, so the loaded
        // movie replaces this clip.
        ScriptGetUrl(rt, *t, rt.ToString(args[0]), rt.TargetPath(*t), uint8_t(0x40 | method));
        return Value();
    });
    rt.DefineMethod(proto, "unloadMovie", [](Runtime& rt, const Value& self, Args) -> Value {
        if (Timeline* t = ClipSelf(rt, self))
            rt.GetMovie().Loads().Unload(*t);
        return Value();
    });
    rt.DefineMethod(proto, "loadVariables", [](Runtime& rt, const Value& self, Args args) -> Value {
        Timeline* t = ClipSelf(rt, self);
        if (!t || args.empty())
            return Value();
        uint8_t method = MethodOf(rt, Arg(args, 1));
        // 0xC0 sets both the variables bit and the load-target bit; ScriptGetUrl checks the
        // variables bit first, so this loads variables into the clip.
        ScriptGetUrl(rt, *t, rt.ToString(args[0]), rt.TargetPath(*t), uint8_t(0xC0 | method));
        return Value();
    });
    rt.DefineMethod(proto, "getURL", [](Runtime& rt, const Value& self, Args args) -> Value {
        Timeline* t = ClipSelf(rt, self);
        if (!t || args.empty())
            return Value();
        uint8_t method = MethodOf(rt, Arg(args, 2));
        std::string window = args.size() > 1 ? rt.ToString(args[1]) : "";
        // Without load flags, this navigates the browser, unless the window names "_levelN", in
        // which case ScriptGetUrl loads the movie into that level.
        ScriptGetUrl(rt, *t, rt.ToString(args[0]), window, method);
        return Value();
    });
}

} // namespace

void ScriptGetUrl(Runtime& rt, Timeline& caller, const std::string& url, const std::string& target,
                  uint8_t flags) {
    Movie& movie = rt.GetMovie();
    const uint8_t method = flags & 3;
    const bool variables = flags & 0x80;
    const bool loadTarget = flags & 0x40;
    // The caller's variables are what is sent whenever the method bits ask for them.
    Object* vars = rt.ClipObject(caller);
    std::optional<int> level = LevelNumber(target);
    if (!level && !loadTarget && !variables) {
        movie.Navigate(MakeRequest(rt, vars, url, method), target);
        return;
    }
    Timeline* clip = nullptr;
    if (level) {
        clip = movie.Level(*level);
    } else {
        // A path is resolved relative to the calling clip, unlike MovieClipLoader targets.
        clip = rt.ResolvePath(&caller, target);
        // A variables load may also target a non-clip object such as a text field. If nothing
        // resolves, the call is silently dropped.
        if (!clip && variables && !target.empty()) {
            // Variables may go to any object a path names, a text field for one.
            if (Object* object = ResolveObject(rt, caller, target)) {
                Loading::Request request;
                request.kind = Loading::Kind::Variables;
                request.loader = object;
                request.fetch = MakeRequest(rt, vars, url, method);
                movie.Loads().Start(std::move(request));
            }
            return;
        }
        // A movie load into a path that names nothing does nothing.
        if (!clip)
            return;
        if (!clip->Parent())
            level = movie.LevelOf(*clip);
    }
    if (variables) {
        if (!clip)
            return; // loadVariablesNum into an empty level sets nothing
        Loading::Request request;
        request.kind = Loading::Kind::Variables;
        request.clipId = clip->InstanceId();
        request.fetch = MakeRequest(rt, vars, url, method);
        movie.Loads().Start(std::move(request));
        return;
    }
    // A movie load with an empty URL unloads the target instead; an empty level has nothing to
    // unload.
    if (url.empty()) {
        if (clip)
            movie.Loads().Unload(*clip);
        return;
    }
    // A level with no movie yet has a null clip here, so the load is keyed by level number alone.
    StartMovieLoad(rt, clip, level.value_or(-1), MakeRequest(rt, vars, url, method), nullptr);
}

void InstallLoading(Runtime& rt) {
    InstallMovieClipLoader(rt);
    InstallLoadVars(rt);
    InstallClipMethods(rt);
}

} // namespace core::avm1
