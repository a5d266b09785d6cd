// SharedObject: data a movie keeps between runs (getLocal), written as .sol files through
// the movie's store. Remote shared objects need a media server and are not offered.

#include "engine/core/Movie.h"
#include "engine/core/SharedObjects.h"
#include "engine/core/Unsupported.h"
#include "engine/core/avm1/Amf.h"
#include "engine/core/avm1/Runtime.h"

namespace core::avm1 {

namespace {

struct SharedObjectData : HostData {
    std::string key; // "host/path/name"
};

// Null when the value is no object or carries other host data, so prototype methods called on a
// plain object return undefined.
SharedObjectData* DataOf(const Value& v) {
    Object* o = v.Obj();
    return o ? dynamic_cast<SharedObjectData*>(o->host.get()) : nullptr;
}

// Creates an in-memory store the first time none is set, so Load, Save and Remove always have a
// store to call.
SharedObjectStore& Store(Runtime& rt) {
    Movie& movie = rt.GetMovie();
    if (!movie.SharedObjects())
        movie.SetSharedObjectStore(std::make_shared<MemorySharedObjectStore>());
    return *movie.SharedObjects();
}

// The movie's host and path as shared objects are filed under: a local file's host is
// "localhost". False when the address cannot be read.
bool MovieLocation(const std::string& url, std::string& scheme, std::string& host,
                   std::string& path) {
    size_t colon = url.find("://");
    std::string rest = url;
    if (colon != std::string::npos) {
        scheme = ToLower(url.substr(0, colon));
        rest = url.substr(colon + 3);
        size_t slash = rest.find('/');
        host = scheme == "file" ? "localhost" : ToLower(rest.substr(0, slash));
        rest = slash == std::string::npos ? "" : rest.substr(slash);
    } else {
        // With no "://" the whole text is taken as a local path.
        scheme = "file";
        host = "localhost";
    }
    // The query and fragment are cut off before the slashes are trimmed, so "a/?x" ends as "a".
    size_t cut = rest.find_first_of("?#");
    if (cut != std::string::npos)
        rest.resize(cut);
    while (!rest.empty() && rest.front() == '/')
        rest.erase(rest.begin());
    while (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    path = rest;
    return !host.empty() || scheme == "file";
}

// The object's data as a .sol file; empty when it holds nothing (Flash writes no file then).
std::vector<uint8_t> Serialize(Runtime& rt, const Value& self, const SharedObjectData& so) {
    Object* data = rt.GetMember(self, "data").Obj();
    if (!data)
        return {};
    // Only enumerable members count: data holding only DontEnum members serializes to nothing, so
    // flush reports success without saving.
    bool any = false;
    data->ForEach([&](const Property& p) {
        if (!(p.flags & PropFlag::DontEnum))
            any = true;
    });
    if (!any)
        return {};
    // The last key segment: for a name "x/y", stored under ".../#x/y", the file is named "y".
    std::string name = so.key.substr(so.key.rfind('/') + 1);
    return WriteSol(rt, name, data);
}

Value GetLocal(Runtime& rt, Args args) {
    std::string name = rt.ToString(Arg(args, 0));
    // An empty name or one with any listed character gets null, like a movie at an unreadable
    // address.
    if (name.empty() || name.find_first_of("~%&\\;:\"',<>?# ") != std::string::npos)
        return Value::Null();
    std::string scheme, host, moviePath;
    if (!MovieLocation(rt.GetMovie().Url(), scheme, host, moviePath))
        return Value::Null();
    // The third argument (secure) is refused unless the movie itself came over https.
    if (rt.ToBoolean(Arg(args, 2)) && scheme != "https")
        return Value::Null();
    // Without a given path the key uses the whole movie path, file name included.
    std::string localPath = moviePath;
    if (Arg(args, 1).IsString()) {
        // A path given by the movie must lead to the movie itself.
        localPath = Arg(args, 1).String();
        if (localPath.empty())
            return Value::Null();
        if (localPath.back() == '/')
            localPath.pop_back();
        if (!localPath.empty() && localPath.front() == '/')
            localPath.erase(localPath.begin());
        // The given path must match moviePath up to a '/' or its end. With moviePath
        // "games/a.swf", "games" and "/" (empty after trimming) pass, "gam" fails.
        bool prefix = moviePath.compare(0, localPath.size(), localPath) == 0 &&
                      (localPath.empty() || moviePath.size() == localPath.size() ||
                       moviePath[localPath.size()] == '/');
        if (!prefix)
            return Value::Null();
    }
    // E.g. host "localhost", path "games", name "score" give "localhost/games/score". A name with
    // '/' gets a '#' before it.
    std::string key =
        host + "/" + localPath + "/" + (name.find('/') != std::string::npos ? "#" : "") + name;
    // No part may climb out of the movie's folder of shared objects.
    for (size_t start = 0; start <= key.size();) {
        // Each segment runs from start to the next '/' or the end, so the last one is checked too.
        // Empty segments such as the one in "localhost//score" pass.
        size_t slash = std::min(key.find('/', start), key.size());
        // Any segment starting with '.' is refused, which covers both "." and "..".
        if (slash > start && key[start] == '.')
            return Value::Null();
        start = slash + 1;
    }

    // Every object made here is cached by key: a second getLocal with the same key returns the
    // same object, and FlushSharedObjects walks this cache.
    Object* cache = rt.nativeRoots["SharedObject.open"];
    if (!cache)
        cache = rt.nativeRoots["SharedObject.open"] = rt.NewObject(nullptr);
    if (Property* open = cache->Find(key, false))
        return open->value;

    // The prototype is read from the global SharedObject at each call, falling back to Object's
    // prototype if a script replaced it with something lacking one.
    Value ctor = rt.GetMember(Value(rt.global), "SharedObject");
    Object* proto = rt.GetMember(ctor, "prototype").Obj();
    Object* so = rt.NewObject(proto ? proto : rt.objectProto);
    auto state = std::make_unique<SharedObjectData>();
    state->key = key;
    so->host = std::move(state);
    Object* data = rt.NewObject();
    // Saved data is read into data before the object is first returned, so the movie sees it at
    // once.
    if (auto saved = Store(rt).Load(key))
        ReadSol(rt, *saved, data); // a damaged file gives what could be read
    so->Define("data", Value(data), rt.Caseless(), PropFlag::DontDelete);
    cache->Define(key, Value(so), false);
    return Value(so);
}

} // namespace

void InstallSharedObject(Runtime& rt) {
    Object* proto = rt.NewObject();
    // The constructor does nothing, so `new SharedObject()` gets no SharedObjectData and its
    // methods return undefined.
    Object* ctor = rt.NewClass([](Runtime&, const Value&, Args) { return Value(); }, proto);
    rt.DefineBuiltin(rt.global, "SharedObject", Value(ctor));
    constexpr uint8_t kMethod = PropFlag::DontEnum | PropFlag::DontDelete;

    rt.DefineMethod(ctor, "getLocal",
                    [](Runtime& rt, const Value&, Args args) { return GetLocal(rt, args); });
    // getLocal and getRemote are made enumerable by clearing their flags; deleteAll and
    // getDiskUsage keep the flags DefineMethod gave them.
    ctor->Find("getLocal", rt.Caseless())->flags = 0;
    rt.DefineMethod(ctor, "getRemote", [](Runtime&, const Value&, Args) {
        ReportUnsupported("SharedObject.getRemote");
        return Value::Null();
    });
    ctor->Find("getRemote", rt.Caseless())->flags = 0;
    rt.DefineMethod(ctor, "deleteAll", [](Runtime&, const Value&, Args) { return Value(false); });
    rt.DefineMethod(ctor, "getDiskUsage", [](Runtime&, const Value&, Args) { return Value(0); });

    // Undefined on a non-shared object, true when nothing needs writing, otherwise whatever the
    // store's Save reports.
    rt.DefineMethod(proto, "flush", [](Runtime& rt, const Value& self, Args) -> Value {
        SharedObjectData* so = DataOf(self);
        if (!so)
            return Value();
        std::vector<uint8_t> bytes = Serialize(rt, self, *so);
        if (bytes.empty())
            return Value(true);
        return Value(Store(rt).Save(so->key, bytes));
    });
    rt.DefineMethod(proto, "getSize", [](Runtime& rt, const Value& self, Args) -> Value {
        SharedObjectData* so = DataOf(self);
        if (!so)
            return Value();
        // The byte size of the file flush would write, 0 when data holds nothing enumerable.
        return Value(double(Serialize(rt, self, *so).size()));
    });
    rt.DefineMethod(proto, "clear", [](Runtime& rt, const Value& self, Args) -> Value {
        SharedObjectData* so = DataOf(self);
        if (!so)
            return Value();
        if (Object* data = rt.GetMember(self, "data").Obj()) {
            // Names are collected first so members are removed after the walk, not during it.
            std::vector<std::string> names;
            data->ForEach([&](const Property& p) { names.push_back(p.name); });
            for (const std::string& name : names)
                data->Remove(name, rt.Caseless());
        }
        // The saved file goes too, so a later getLocal in a new run starts empty.
        Store(rt).Remove(so->key);
        return Value();
    });
    for (const char* name : {"close", "send", "onStatus", "onSync"})
        rt.DefineMethod(proto, name, [](Runtime&, const Value&, Args) { return Value(); });
    // Connections and frame rates are for remote objects on a media server.
    for (const char* name : {"connect", "setFps"})
        rt.DefineMethod(proto, name, [](Runtime&, const Value&, Args) { return Value(false); });
    // Every prototype member, those defined in the loops above included, ends up DontEnum and
    // DontDelete.
    proto->ForEachMutable([&](Property& p) { p.flags = kMethod; });
}

void FlushSharedObjects(Runtime& rt) {
    auto it = rt.nativeRoots.find("SharedObject.open");
    if (it == rt.nativeRoots.end() || !it->second)
        return;
    // The cached objects are copied out before serializing. An object whose data is now empty is
    // not saved, and its earlier file is left as it was.
    std::vector<Value> open;
    it->second->ForEach([&](const Property& p) { open.push_back(p.value); });
    for (const Value& so : open) {
        // Flash Player writes every shared object when the movie goes away.
        if (SharedObjectData* data = DataOf(so)) {
            std::vector<uint8_t> bytes = Serialize(rt, so, *data);
            if (!bytes.empty())
                Store(rt).Save(data->key, bytes);
        }
    }
}

} // namespace core::avm1
