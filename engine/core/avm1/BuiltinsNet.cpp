// LocalConnection (between the movies of this player), NetConnection (NetStream has a file
// of its own), XMLSocket, FileReference and FileReferenceList. Calls that Flash Player
// answers later (LocalConnection messages, a socket's failure, a dialog's answer) wait for
// the end of the frame in a queue the collector sees.

#include "engine/core/Loading.h"
#include "engine/core/Movie.h"
#include "engine/core/Unsupported.h"
#include "engine/core/avm1/Amf.h"
#include "engine/core/avm1/BuiltinsXml.h"
#include "engine/core/avm1/Runtime.h"

namespace core::avm1 {

void InitializeBroadcaster(Runtime& rt, Object* object, Object* broadcaster);
Object* Package(Runtime& rt, std::string_view path);
void InstallNetStream(Runtime& rt); // BuiltinsNetStream.cpp

namespace {

// Applied to every member of each prototype at the end of its install function, so built-in
// methods stay out of for-in and can't be deleted.
constexpr uint8_t kHidden = PropFlag::DontEnum | PropFlag::DontDelete;

// The reference into nativeRoots lets a newly made holder be stored in place; later calls with the
// same name get the same object until the entry is cleared. No prototype, so key lookups see only
// its own entries.
Object* Holder(Runtime& rt, const char* name) {
    Object*& holder = rt.nativeRoots[name];
    if (!holder)
        holder = rt.NewObject(nullptr);
    return holder;
}

// A call made at the end of the frame: function, this, arguments.
void Later(Runtime& rt, Value function, Value self, std::vector<Value> args) {
    // Fetched on every call: after RunFrameEnd has detached the running queue, this makes a new
    // one, so calls queued while the queue runs wait for the next frame.
    Object* queue = Holder(rt, "frameEnd");
    // Packed as a three-element array [function, this, arguments array], which RunFrameEnd unpacks
    // by the indexes "0", "1" and "2".
    Object* call =
        rt.NewArray({std::move(function), std::move(self), Value(rt.NewArray(std::move(args)))});
    // The count lives in "n"; on a new queue it is undefined and converts to 0. Two calls give
    // entries "0" and "1" and n = 2.
    int n = rt.ToInt(rt.GetMember(Value(queue), "n"));
    queue->Define(std::to_string(n), Value(call), false);
    queue->Define("n", Value(n + 1), false);
}

// Calls `method` of `target` at the end of the frame, if it has one then.
void LaterMethod(Runtime& rt, Value target, std::string method, std::vector<Value> args) {
    // The method is found by name on this when the frame ends, not now, so a handler assigned
    // after the call still receives it.
    Object* fn = rt.NewFunction([method](Runtime& rt, const Value& self, Args args) -> Value {
        return rt.CallMethod(self, method, args);
    });
    Later(rt, Value(fn), std::move(target), std::move(args));
}

// Without a code the event carries only its level.
Object* StatusEvent(Runtime& rt, const char* level, const char* code = nullptr) {
    Object* event = rt.NewObject();
    if (code)
        event->Define("code", Value(code), rt.Caseless());
    event->Define("level", Value(level), rt.Caseless());
    return event;
}

// The movie's domain as LocalConnection names it: "localhost" for local files.
std::string MovieDomain(Runtime& rt) {
    const std::string& url = rt.GetMovie().Url();
    // The text before "://" is the scheme; no scheme, or the file scheme, means a local movie.
    size_t scheme = url.find("://");
    if (scheme == std::string::npos || ToLower(url.substr(0, scheme)) == "file")
        return "localhost";
    std::string rest = url.substr(scheme + 3);
    // The host ends at the first '/', ':', '?' or '#', and anything up to the last '@' is dropped,
    // so an authority of user@Host:8080 gives "host".
    rest = rest.substr(0, rest.find_first_of("/:?#"));
    size_t at = rest.rfind('@');
    if (at != std::string::npos)
        rest = rest.substr(at + 1);
    // An empty host also counts as local.
    return rest.empty() ? "localhost" : ToLower(rest);
}

// ---- LocalConnection -----------------------------------------------------------------------

struct LocalConnectionData : HostData {
    std::string channel; // the full lowered name while connected
};

// Null for non-objects and for objects whose host data is of another kind, such as a plain object
// passed as this.
LocalConnectionData* ConnectionOf(const Value& v) {
    Object* o = v.Obj();
    return o ? dynamic_cast<LocalConnectionData*>(o->host.get()) : nullptr;
}

// "name" -> "domain:name"; names starting with '_' and names with a domain stay.
std::string FullChannel(Runtime& rt, const std::string& name) {
    // Precondition: name is non-empty, since name[0] is read; connect and send both reject empty
    // names first. From a local movie "Foo" becomes "localhost:foo" and "_Foo" becomes "_foo".
    // Lowering makes channels match whatever their case.
    if (name.find(':') != std::string::npos || name[0] == '_')
        return ToLower(name);
    return ToLower(MovieDomain(rt) + ":" + name);
}

// Removes the channel from the registry and clears it, so the object can connect again and senders
// no longer reach it.
void Disconnect(Runtime& rt, const Value& self) {
    LocalConnectionData* lc = ConnectionOf(self);
    if (!lc || lc->channel.empty())
        return;
    Holder(rt, "LocalConnection.channels")->Remove(lc->channel, false);
    lc->channel.clear();
}

void InstallLocalConnection(Runtime& rt) {
    Object* proto = rt.NewObject();
    Object* ctor = rt.NewClass(
        [](Runtime&, const Value& self, Args) -> Value {
            // Only plain objects get connection data; on anything else connect finds none and
            // returns undefined.
            if (Object* o = self.Obj(); o && o->kind == ObjectKind::Plain)
                o->host = std::make_unique<LocalConnectionData>();
            return Value();
        },
        proto);
    rt.DefineBuiltin(rt.global, "LocalConnection", Value(ctor));
    rt.DefineMethod(proto, "domain", [](Runtime& rt, const Value&, Args) -> Value {
        return Value(MovieDomain(rt));
    });
    rt.DefineMethod(proto, "connect", [](Runtime& rt, const Value& self, Args args) -> Value {
        // The name is not converted: anything but a string is refused.
        Value name = Arg(args, 0);
        // A colon is refused here, so a receiver names only itself and gets its domain from
        // FullChannel.
        if (!name.IsString() || name.String().empty() ||
            name.String().find(':') != std::string::npos)
            return Value(false);
        LocalConnectionData* lc = ConnectionOf(self);
        if (!lc)
            return Value();
        // One channel per object: close first to connect under another name.
        if (!lc->channel.empty())
            return Value(false);
        std::string channel = FullChannel(rt, name.String());
        Object* channels = Holder(rt, "LocalConnection.channels");
        // A channel held by any connection can't be taken by another; the registry maps each
        // channel to its LocalConnection object.
        if (channels->Find(channel, false))
            return Value(false);
        channels->Define(channel, self, false);
        lc->channel = channel;
        return Value(true);
    });
    rt.DefineMethod(proto, "close", [](Runtime& rt, const Value& self, Args) -> Value {
        Disconnect(rt, self);
        return Value();
    });
    rt.DefineMethod(proto, "send", [](Runtime& rt, const Value& self, Args args) -> Value {
        Value name = Arg(args, 0), method = Arg(args, 1);
        // Name and method must be non-empty strings; nothing is converted.
        if (!name.IsString() || !method.IsString() || name.String().empty() ||
            method.String().empty())
            return Value(false);
        // Compared lowercased, so "Send" or "onStatus" in any case is refused as well.
        for (const char* reserved : {"send", "connect", "close", "allowdomain",
                                     "allowinsecuredomain", "domain", "onstatus"})
            if (ToLower(method.String()) == reserved)
                return Value(false);
        // The arguments travel as AMF, so the receiver gets copies.
        Amf0Writer writer(rt);
        // The arguments after name and method are written now, so changes made to them before the
        // frame ends don't reach the receiver.
        for (size_t i = 2; i < args.size(); ++i)
            writer.Value(args[i]);
        std::vector<uint8_t> bytes = std::move(writer.Bytes());
        // Kept so the reader decodes exactly as many values as were written.
        size_t count = args.size() > 2 ? args.size() - 2 : 0;
        std::string channel = FullChannel(rt, name.String());
        std::string methodName = method.String();
        // Nobody listening when it was sent, or when the frame ends: the message is lost.
        bool heard = Holder(rt, "LocalConnection.channels")->Find(channel, false) != nullptr;
        // heard was taken at send time, so a receiver that connects later in the same frame still
        // misses the message.
        Object* deliver = rt.NewFunction([channel, methodName, bytes, count,
                                          heard](Runtime& rt, const Value& sender, Args) -> Value {
            // Looked up again at delivery, so a receiver closed before the frame ends misses it as
            // well.
            Property* listener = Holder(rt, "LocalConnection.channels")->Find(channel, false);
            Value target = listener && heard ? listener->value : Value();
            // The sender's onStatus runs before the receiver's method, with level "status" when
            // the message will be delivered and "error" when not.
            Value status(StatusEvent(rt, target.IsObject() ? "status" : "error"));
            rt.CallMethod(sender, "onStatus", {&status, 1});
            if (!target.IsObject())
                return Value();
            Amf0Reader reader(rt, bytes);
            std::vector<Value> values;
            // A value that fails to decode arrives as undefined, which keeps the argument
            // positions.
            for (size_t i = 0; i < count; ++i)
                values.push_back(reader.Value().value_or(Value()));
            try {
                // The receiver's method runs with the receiver as this.
                rt.CallMethod(target, methodName, values);
            } catch (const ScriptThrow&) {
                // The receiver's error stays with the receiver.
            }
            return Value();
        });
        // The sender is this of the delivery, which is how onStatus above reaches it.
        Later(rt, Value(deliver), self, {});
        // True means queued; whether anyone heard it arrives later through onStatus.
        return Value(true);
    });
    // Runs after all methods are defined so each of them is hidden.
    proto->ForEachMutable([](Property& p) { p.flags = kHidden; });
}

// ---- NetConnection and NetStream -----------------------------------------------------------

struct NetConnectionData : HostData {
    // Set only by connecting with null; close clears it.
    bool connected = false;
    // The gateway that call posts to; empty after connecting with null or before any connect, and
    // then call does nothing.
    std::string url;
    // Numbers the response URIs "/1", "/2" and so on, one per call.
    int nextResponse = 1;
};

NetConnectionData* NetConnectionOf(const Value& v) {
    Object* o = v.Obj();
    return o ? dynamic_cast<NetConnectionData*>(o->host.get()) : nullptr;
}

void InstallNetConnection(Runtime& rt) {
    Object* proto = rt.NewObject();
    Object* ctor = rt.NewClass(
        [](Runtime&, const Value& self, Args) -> Value {
            if (Object* o = self.Obj(); o && o->kind == ObjectKind::Plain)
                o->host = std::make_unique<NetConnectionData>();
            return Value();
        },
        proto);
    rt.DefineBuiltin(rt.global, "NetConnection", Value(ctor));
    rt.DefineMethod(proto, "connect", [](Runtime& rt, const Value& self, Args args) -> Value {
        NetConnectionData* nc = NetConnectionOf(self);
        if (!nc || args.empty())
            return Value(false);
        // Null means no server; the connection counts as open at once.
        if (args[0].IsNull()) {
            // Progressive download: no server, always "connected".
            nc->connected = true;
            nc->url.clear();
            // isConnected mirrors the connection state for scripts as a plain property.
            rt.SetMember(self, "isConnected", Value(true));
            Value event(StatusEvent(rt, "status", "NetConnection.Connect.Success"));
            // The status event is queued, so an onStatus set after connect still hears it.
            LaterMethod(rt, self, "onStatus", {event});
            return Value(true);
        }
        std::string url = rt.ToString(args[0]);
        // The scheme is the lowered text before the first colon; a URL with no colon is taken
        // whole.
        std::string scheme = ToLower(url.substr(0, url.find(':')));
        nc->url = url;
        nc->connected = false;
        rt.SetMember(self, "isConnected", Value(false));
        // For http and https the gateway URL is kept and no status event is sent; isConnected
        // stays false.
        if (scheme == "http" || scheme == "https")
            return Value(true); // remoting: calls go out as web requests
        // Media servers (rtmp) are out of reach of this player.
        Value event(StatusEvent(rt, "error", "NetConnection.Connect.Failed"));
        // Every other scheme fails through onStatus at the frame's end, and connect returns false.
        LaterMethod(rt, self, "onStatus", {event});
        return Value(false);
    });
    rt.DefineMethod(proto, "close", [](Runtime& rt, const Value& self, Args) -> Value {
        if (NetConnectionData* nc = NetConnectionOf(self)) {
            nc->connected = false;
            rt.SetMember(self, "isConnected", Value(false));
        }
        return Value();
    });
    rt.DefineMethod(proto, "call", [](Runtime& rt, const Value& self, Args args) -> Value {
        // Flash Remoting: an AMF0 request posted to the gateway; the answer goes to the
        // responder's onResult or onStatus.
        NetConnectionData* nc = NetConnectionOf(self);
        // Needs a gateway URL and a method name; otherwise nothing is sent.
        if (!nc || nc->url.empty() || args.empty())
            return Value();
        Amf0Writer w(rt);
        // The envelope: version, header count, message count, then the message's target (the
        // method name) and its response URI.
        w.U16(0); // AMF0
        w.U16(0); // no headers
        w.U16(1); // one message
        w.ShortString(rt.ToString(args[0]));
        w.ShortString("/" + std::to_string(nc->nextResponse++));
        // The body is written apart so its byte length can precede it in the message.
        Amf0Writer body(rt);
        body.U8(10); // the arguments as a strict array
        // Arguments start after the method name and responder: call("m", r, 1, 2) sends an array
        // of 2.
        body.U32(uint32_t(args.size() > 2 ? args.size() - 2 : 0));
        for (size_t i = 2; i < args.size(); ++i)
            body.Value(args[i]);
        w.U32(uint32_t(body.Bytes().size()));
        // Length first, then the body bytes appended to the envelope.
        w.Bytes().insert(w.Bytes().end(), body.Bytes().begin(), body.Bytes().end());
        FetchRequest fetch;
        fetch.url = nc->url;
        fetch.method = "POST";
        fetch.contentType = "application/x-amf";
        fetch.body.assign(w.Bytes().begin(), w.Bytes().end());
        // The responder may be absent; then the answer is read by no one.
        Object* responder = Arg(args, 1).Obj();
        Object* loader = rt.NewObject();
        // Kept on the loader so onData can find it when the answer arrives.
        loader->Define("responder", responder ? Value(responder) : Value(), false);
        rt.DefineMethod(loader, "onData", [](Runtime& rt, const Value& self, Args args) {
            // Without a responder the answer is dropped unparsed.
            Value responder = rt.GetMember(self, "responder");
            if (!responder.IsObject())
                return Value();
            Value src = Arg(args, 0);
            // Anything but a string from the load is reported as NetConnection.Call.Failed.
            if (!src.IsString()) {
                Value event(StatusEvent(rt, "error", "NetConnection.Call.Failed"));
                rt.CallMethod(responder, "onStatus", {&event, 1});
                return Value();
            }
            // The first message's body; its target ends in /onResult or /onStatus.
            const std::string& s = src.String();
            // The answer text is read back one char per byte.
            std::vector<uint8_t> bytes(s.begin(), s.end());
            Amf0Reader r(rt, bytes);
            // Skips the two version bytes, then reads the header count.
            auto headers = r.Skip(2) ? r.U16() : std::nullopt;
            // Each header is a name, one flag byte, a length and a value; any short read clears
            // headers, which skips everything after and ends in BadVersion.
            for (int i = 0; headers && i < *headers; ++i) {
                auto length = r.ShortString() && r.Skip(1) ? r.U32() : std::nullopt;
                if (!length || !r.Value())
                    headers.reset();
            }
            auto messages = headers ? r.U16() : std::nullopt;
            std::optional<std::string> target;
            std::optional<Value> value;
            // Only the first message is read: target, response URI (skipped), length, then the
            // value.
            if (messages && *messages > 0) {
                target = r.ShortString();
                if (target && r.ShortString() && r.U32())
                    value = r.Value();
            }
            // Any truncated or unreadable answer ends here as NetConnection.Call.BadVersion.
            if (!value) {
                Value event(StatusEvent(rt, "error", "NetConnection.Call.BadVersion"));
                rt.CallMethod(responder, "onStatus", {&event, 1});
                return Value();
            }
            // A target ending in "/onStatus" (9 characters), such as "/1/onStatus", goes to
            // onStatus; any other, such as "/1/onResult", goes to onResult, with the decoded value
            // as the only argument.
            bool status = target->size() >= 9 && target->substr(target->size() - 9) == "/onStatus";
            rt.CallMethod(responder, status ? "onStatus" : "onResult", {&*value, 1});
            return Value();
        });
        Loading::Request request;
        // A data load, so the answer comes back to the loader's onData as text.
        request.kind = Loading::Kind::Data;
        request.loader = loader;
        request.fetch = std::move(fetch);
        rt.GetMovie().Loads().Start(std::move(request));
        // call itself always returns undefined; results arrive only through the responder.
        return Value();
    });
    // Headers are accepted and ignored; call always sends none.
    rt.DefineMethod(proto, "addHeader", [](Runtime&, const Value&, Args) { return Value(); });
    proto->ForEachMutable([](Property& p) { p.flags = kHidden; });
}

// ---- XMLSocket -----------------------------------------------------------------------------

void InstallXmlSocket(Runtime& rt) {
    Object* proto = rt.NewObject();
    // Instances get no host data; every method works from this and its arguments alone.
    Object* ctor = rt.NewClass([](Runtime&, const Value&, Args) { return Value(); }, proto);
    rt.DefineBuiltin(rt.global, "XMLSocket", Value(ctor));
    rt.DefineMethod(proto, "connect", [](Runtime& rt, const Value& self, Args args) -> Value {
        // Flash Player refuses ports below 1024 and beyond 65535.
        double port = rt.ToNumber(Arg(args, 1));
        if (!(port >= 1024 && port <= 65535))
            return Value(false);
        // This player opens no sockets: the attempt fails as an unreachable server does.
        ReportUnsupported("XMLSocket.connect");
        // onConnect(false) is queued for the frame's end; the true returned only means the attempt
        // started.
        LaterMethod(rt, self, "onConnect", {Value(false)});
        return Value(true);
    });
    // With no socket open, send and close have nothing to act on.
    rt.DefineMethod(proto, "send", [](Runtime&, const Value&, Args) { return Value(); });
    rt.DefineMethod(proto, "close", [](Runtime&, const Value&, Args) { return Value(); });
    // The default handler parses the text with whatever _global.XML is at call time and passes the
    // result to onXML.
    rt.DefineMethod(proto, "onData", [](Runtime& rt, const Value& self, Args args) -> Value {
        Value text(rt.ToString(Arg(args, 0)));
        Value xml = rt.Construct(rt.GetMember(Value(rt.global), "XML"), {&text, 1});
        rt.CallMethod(self, "onXML", {&xml, 1});
        return Value();
    });
    proto->ForEachMutable([](Property& p) { p.flags = kHidden; });
}

// ---- FileReference and FileReferenceList ---------------------------------------------------

// A browse() file type list: an array of objects with their own non-empty description and
// extension. A getter that throws makes the list invalid; a toString that throws is the
// script's own error.
bool ValidFileTypes(Runtime& rt, const Value& list) {
    Object* array = list.Obj();
    // Only a real array counts; an array-like plain object is refused.
    if (!array || array->kind != ObjectKind::Array)
        return false;
    int n = rt.ToInt(rt.GetMember(list, "length"));
    // An empty list is invalid.
    if (n <= 0)
        return false;
    for (int i = 0; i < n; ++i) {
        Value filter = rt.GetMember(list, std::to_string(i));
        Object* f = filter.Obj();
        if (!f)
            return false;
        for (const char* name : {"description", "extension"}) {
            // Each field must exist on the filter itself, not only somewhere up its prototype
            // chain.
            if (!f->Find(name, rt.Caseless()))
                return false;
            Value v;
            try {
                // A throwing getter makes the list invalid instead of reaching the script.
                v = rt.GetMember(filter, name);
            } catch (const ScriptThrow&) {
                return false;
            }
            // Null, undefined or a value that converts to empty text is invalid; a throw from that
            // conversion goes on to the script.
            if (v.IsNullish() || rt.ToString(v).empty())
                return false;
        }
        // macType is optional; when present it is read and converted only so its getter or
        // toString may run, with the same throw rules as above.
        if (f->Find("macType", rt.Caseless())) {
            Value mac;
            try {
                mac = rt.GetMember(filter, "macType");
            } catch (const ScriptThrow&) {
                return false;
            }
            rt.ToString(mac);
        }
    }
    return true;
}

void InstallFileReference(Runtime& rt) {
    // Looked up once at install, so AsBroadcaster must already be on _global; every instance is
    // set up with this object.
    Object* broadcaster = rt.GetMember(Value(rt.global), "AsBroadcaster").Obj();
    // Both classes live under flash.net, not on _global.
    Object* net = Package(rt, "flash.net");
    // No dialog is shown by the engine: a browse or download is cancelled as a closed dialog
    // would be, and nothing is ever uploaded.
    auto cancel = [](Runtime& rt, const Value& self) {
        // Broadcasts onCancel with the FileReference itself as the argument, so each listener gets
        // the object.
        Object* fn = rt.NewFunction([](Runtime& rt, const Value& self, Args) -> Value {
            Value event("onCancel");
            Value args[2] = {event, self};
            rt.CallMethod(self, "broadcastMessage", args);
            return Value();
        });
        // Queued for the frame's end, so listeners added after browse or download still get it.
        Later(rt, Value(fn), self, {});
    };

    Object* proto = rt.NewObject();
    Object* ctor = rt.NewClass(
        [broadcaster](Runtime& rt, const Value& self, Args) -> Value {
            // Each instance is made a broadcaster before any of its methods runs.
            if (Object* o = self.Obj())
                InitializeBroadcaster(rt, o, broadcaster);
            return Value();
        },
        proto);
    rt.DefineBuiltin(net, "FileReference", Value(ctor));
    // Read-only accessors that always give undefined: no file is ever selected.
    for (const char* name : {"creationDate", "creator", "modificationDate", "name", "size", "type"})
        rt.DefineAccessor(proto, name, [](Runtime&, const Value&, Args) { return Value(); }, {});
    rt.DefineMethod(proto, "browse", [cancel](Runtime& rt, const Value& self, Args args) -> Value {
        // With no list any file is allowed; an invalid list returns false and queues nothing.
        if (!args.empty() && !ValidFileTypes(rt, args[0]))
            return Value(false);
        cancel(rt, self);
        return Value(true);
    });
    rt.DefineMethod(proto, "download",
                    [cancel](Runtime& rt, const Value& self, Args args) -> Value {
                        // A missing or empty URL returns false without an event.
                        if (args.empty() || rt.ToString(args[0]).empty())
                            return Value(false);
                        cancel(rt, self);
                        return Value(true);
                    });
    // upload always fails, and cancel has nothing to stop.
    rt.DefineMethod(proto, "upload", [](Runtime&, const Value&, Args) { return Value(false); });
    rt.DefineMethod(proto, "cancel", [](Runtime&, const Value&, Args) { return Value(); });

    Object* listProto = rt.NewObject();
    Object* list = rt.NewClass(
        [broadcaster](Runtime& rt, const Value& self, Args) -> Value {
            // As with FileReference, list instances are broadcasters too.
            if (Object* o = self.Obj())
                InitializeBroadcaster(rt, o, broadcaster);
            return Value();
        },
        listProto);
    rt.DefineBuiltin(net, "FileReferenceList", Value(list));
    rt.DefineMethod(listProto, "browse",
                    [cancel](Runtime& rt, const Value& self, Args args) -> Value {
                        // The same checks as FileReference.browse, and the same queued onCancel.
                        if (!args.empty() && !ValidFileTypes(rt, args[0]))
                            return Value(false);
                        cancel(rt, self);
                        return Value(true);
                    });
}

} // namespace

void RunFrameEnd(Runtime& rt) {
    auto it = rt.nativeRoots.find("frameEnd");
    if (it == rt.nativeRoots.end())
        return;
    Object* queue = it->second;
    // The count is read once; calls added while these run go to a new queue.
    int n = rt.ToInt(rt.GetMember(Value(queue), "n"));
    if (n <= 0)
        return;
    // What these calls queue waits for the next frame.
    rt.nativeRoots["frameEnd"] = nullptr;
    // Keeps the running queue reachable from nativeRoots while its calls run, since it is no
    // longer under "frameEnd".
    rt.nativeRoots["frameEnd.running"] = queue;
    rt.BeginTick();
    for (int i = 0; i < n; ++i) {
        Value call = rt.GetMember(Value(queue), std::to_string(i));
        // Unpacks the [function, this, arguments] arrays that Later built.
        Value function = rt.GetMember(call, "0"), self = rt.GetMember(call, "1");
        std::vector<Value> args;
        Value list = rt.GetMember(call, "2");
        int count = rt.ToInt(rt.GetMember(list, "length"));
        for (int a = 0; a < count; ++a)
            args.push_back(rt.GetMember(list, std::to_string(a)));
        // A script throw ends only that call; an abort is reported and the remaining calls still
        // run.
        try {
            rt.Call(function, self, args);
        } catch (const ScriptThrow&) {
        } catch (const ScriptAbort& abort) {
            rt.ReportError(abort.reason);
        }
    }
    // Drops the last root; nativeRoots no longer keeps the finished queue.
    rt.nativeRoots.erase("frameEnd.running");
}

void InstallNet(Runtime& rt) {
    InstallLocalConnection(rt);
    InstallNetConnection(rt);
    InstallNetStream(rt);
    InstallXmlSocket(rt);
    InstallFileReference(rt);
}

} // namespace core::avm1
