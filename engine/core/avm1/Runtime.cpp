/*
 * The script runtime builds the built-in objects and owns every heap cell, freeing unreachable
 * ones by mark and sweep. It converts values by the movie's SWF version, and reads, writes and
 * deletes members of objects, clips, text fields, buttons and videos. Member access walks
 * prototype chains capped at 256 links and runs getters, setters, watchers and __resolve on the
 * way. Calls go through Call, which counts recursion depth and checks native stack room.
 * CountAction and CheckStack throw ScriptAbort on overruns, and on time or memory overruns they
 * also turn the movie's scripts off.
 */
#include "engine/core/avm1/Runtime.h"

#include "engine/core/Loading.h"
#include "engine/core/MemoryUse.h"
#include "engine/core/Movie.h"
#include "engine/core/Timeline.h"
#include "engine/swf/Decode.h"

#include <algorithm>
#include <pthread.h>
#include <cmath>

namespace core::avm1 {

// Counts UTF-16 code units of UTF-8 text. Continuation bytes (10xxxxxx) count nothing, a four-byte
// lead (top five bits 11110) counts 2 for its surrogate pair, and every other byte counts 1. A
// two-byte "é" gives 1, and any four-byte character gives 2.
size_t Utf16Length(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80 ? ((c >> 3) == 30 ? 2 : 1) : 0;
    return n;
}

Runtime::Runtime(Movie& movie) : movie_(movie), version_(movie.Version()) {
    StartMemoryBudget();
    for (const swf::Tag& tag : movie.File().tags) {
        // A ScriptLimits body holds two little-endian 16-bit values: the recursion limit, then the
        // timeout in seconds. A zero limit becomes 1, and a timeout can only lower
        // maxSecondsPerTick.
        if (tag.code == swf::TagCode::ScriptLimits && tag.body.size() >= 4) {
            maxCallDepth = std::max(1, tag.body[0] | tag.body[1] << 8);
            int seconds = tag.body[2] | tag.body[3] << 8;
            if (seconds > 0)
                maxSecondsPerTick = std::min<double>(seconds, maxSecondsPerTick);
        }
        std::vector<swf::ExportedAsset> assets;
        // Export names are keyed in lower case, and try_emplace keeps the first character id
        // exported under a name.
        if (tag.code == swf::TagCode::ExportAssets && swf::DecodeExportAssets(tag, assets))
            for (auto& asset : assets)
                exports_.try_emplace(ToLower(asset.name), asset.characterId);
    }
    tickStart_ = std::chrono::steady_clock::now();
    InstallBuiltins();
    // The first Collect waits until the heap is twice the size left by the built-ins, and at least
    // 20000 cells.
    lastLive_ = heap_.size();
}

Runtime::~Runtime() = default;

void Runtime::InstallBuiltins() {
    objectProto = NewObject(nullptr);
    functionProto = NewObject(objectProto);
    global = NewObject(nullptr); // _global has no prototype: no toString, no valueOf
    InstallObjectAndFunction(*this);
    InstallArray(*this);
    InstallString(*this);
    InstallNumberBooleanMath(*this);
    InstallDate(*this);
    InstallGlobals(*this);
    InstallMovieClip(*this);
    InstallInputObjects(*this);
    InstallLoading(*this);
    InstallXml(*this);
    InstallSystem(*this);
    InstallExternalInterface(*this);
    InstallSharedObject(*this);
    InstallNet(*this);
    InstallGeom(*this);
    InstallColor(*this);
    InstallSound(*this);
    InstallBitmapData(*this);
    InstallFilters(*this);
    InstallDisplay(*this);
    InstallTextFormat(*this);
    InstallTextField(*this);
    InstallButton(*this);
    InstallSelection(*this);
    InstallVideo(*this);
    InstallNative(*this); // last: it numbers the built-ins installed above
    // Version bits are applied once every built-in exists. The loop after them saves _global's
    // String, Number and Boolean in nativeRoots under "builtin " names. PrimitiveMember compares
    // _global's current classes against these, and the collector marks them.
    ApplyBuiltinVersions(*this);
    // The built-in String, Number and Boolean, kept to know when a primitive's member can
    // be read without making its object.
    for (const char* name : {"String", "Number", "Boolean"})
        if (Property* p = global->Find(name, false))
            if (Object* f = p->value.Obj())
                nativeRoots[std::string("builtin ") + name] = f;
}

// ---- Heap ----------------------------------------------------------------------------------

Object* Runtime::NewObject(Object* proto) {
    // The heap owns each cell through a unique_ptr. The raw pointer handed out stays valid until a
    // Collect finds the cell unreachable.
    auto object = std::make_unique<Object>(proto);
    Object* raw = object.get();
    heap_.push_back(std::move(object));
    return raw;
}

// Elements are named "0" to "n-1" and get a DontEnum, DontDelete length. For example, {a, b}
// defines "0", "1" and length 2.
Object* Runtime::NewArray(std::vector<Value> items) {
    Object* array = NewObject(arrayProto);
    array->kind = ObjectKind::Array;
    for (size_t i = 0; i < items.size(); ++i)
        array->Define(std::to_string(i), std::move(items[i]), false);
    array->Define("length", Value(double(items.size())), false,
                  PropFlag::DontEnum | PropFlag::DontDelete);
    return array;
}

// The length argument is discarded; no length property is defined here.
Object* Runtime::NewFunction(NativeFn fn, int length) {
    (void)length;
    Object* function = NewObject(functionProto);
    function->kind = ObjectKind::Function;
    function->native = std::move(fn);
    return function;
}

// Links constructor and prototype both ways. The class gets its own constructor property only once
// "Function" is in nativeRoots, so classes made before that lack it.
Object* Runtime::NewClass(NativeFn call, Object* prototype, NativeFn construct) {
    Object* ctor = NewFunction(std::move(call));
    ctor->nativeConstructor = std::move(construct);
    ctor->Define("prototype", Value(prototype), Caseless(),
                 PropFlag::DontEnum | PropFlag::DontDelete);
    prototype->Define("constructor", Value(ctor), Caseless(), PropFlag::DontEnum);
    // A built-in class is itself made by Function, and says so in a property of its own.
    if (auto function = nativeRoots.find("Function"); function != nativeRoots.end())
        ctor->Define("constructor", Value(function->second), Caseless(), PropFlag::DontEnum);
    return ctor;
}

// Scopes live in the same heap as objects and are freed by the same collector.
Scope* Runtime::NewScope(Object* object, Scope* parent) {
    auto scope = std::make_unique<Scope>();
    scope->object = object;
    scope->parent = parent;
    Scope* raw = scope.get();
    heap_.push_back(std::move(scope));
    return raw;
}

void Runtime::Mark(const Value& v) {
    if (Object* o = v.Obj())
        Mark(o);
}

// The mark bit is set when a cell is first seen, and only then is the cell pushed. Each cell is
// traced once, and reference cycles end.
void Runtime::Mark(Cell* cell) {
    if (cell && !cell->marked) {
        cell->marked = true;
        markStack_.push_back(cell);
    }
}

// Runs only at 20000 cells or more and at least twice the cells kept last time. If 15000 were
// kept, the next collection waits for 30000.
void Runtime::Collect() {
    if (heap_.size() < 20000 || heap_.size() < lastLive_ * 2)
        return;
    for (auto& cell : heap_)
        cell->marked = false;
    Mark(global);
    for (Object* o : {objectProto, functionProto, arrayProto, stringProto, numberProto,
                      booleanProto, dateProto, errorProto, clipProto, textFieldProto, keyObject,
                      mouseObject, stageObject, arrayCtor, objectCtor, textFormatCtor})
        Mark(o);
    // A clip object whose timeline is gone is dropped from the roots. It survives only if some
    // other root reaches it.
    for (auto it = clipObjects_.begin(); it != clipObjects_.end();) {
        // Objects of removed clips live on only while scripts refer to them.
        if (!movie_.FindTimeline(it->first)) {
            it = clipObjects_.erase(it);
            continue;
        }
        Mark(it->second);
        ++it;
    }
    for (auto& [id, object] : registeredClasses_)
        Mark(object);
    for (auto& alias : classAliases_)
        Mark(alias.second);
    for (Object* object : movie_.Loads().Roots())
        Mark(object);
    for (auto& [name, object] : nativeRoots)
        Mark(object);
    for (Object* object : activeSounds)
        Mark(object);
    for (Object* object : activeStreams)
        Mark(object);
    for (auto& [id, entry] : videos)
        Mark(entry.object);
    MarkTextFields();
    MarkButtons();
    for (const Interval& interval : intervals_) {
        Mark(interval.target);
        for (const Value& v : interval.args)
            Mark(v);
    }
    for (const Value& v : pinned_)
        Mark(v);
    for (const Value& v : globalRegisters)
        Mark(v);
    // Draining the stack traces everything reachable. A Scope is told apart by dynamic_cast, and
    // every other cell is treated as an Object.
    while (!markStack_.empty()) {
        Cell* cell = markStack_.back();
        markStack_.pop_back();
        if (auto* scope = dynamic_cast<Scope*>(cell)) {
            Mark(scope->object);
            Mark(scope->parent);
            continue;
        }
        auto* object = static_cast<Object*>(cell);
        Mark(object->proto);
        Mark(object->primitive);
        for (Object* i : object->interfaces)
            Mark(i);
        if (object->script) {
            Mark(object->script->scope);
            if (object->script->definerThis.IsObject())
                Mark(object->script->definerThis.Obj());
        }
        // A built-in class's native state hands over the cells it holds, which no property shows.
        if (object->host)
            object->host->Trace([this](Cell* c) { Mark(c); });
        for (const Object::Watch& w : object->watches) {
            Mark(w.callback);
            Mark(w.userData);
        }
        object->ForEach([&](const Property& p) {
            Mark(p.value);
            Mark(p.getter);
            Mark(p.setter);
        });
    }
    // Sweeps in place and keeps the survivors' order. An unmarked cell is destroyed when a later
    // live cell is moved onto its slot, or by the resize.
    size_t kept = 0;
    for (auto& cell : heap_)
        if (cell->marked)
            heap_[kept++] = std::move(cell);
    heap_.resize(kept);
    // The count kept sets the doubling threshold for the next collection.
    lastLive_ = kept;
}

// ---- Conversions ---------------------------------------------------------------------------

Value Runtime::ToPrimitive(const Value& v, bool preferString) {
    // As Add2 converts: valueOf (toString for a Date from SWF 6, or when asked), and the
    // object itself when that gives no primitive; no fallback to the other method.
    Object* o = v.Obj();
    // Clips and text fields stay objects; ToString turns them into paths instead.
    if (!o)
        return v;
    if (o->kind == ObjectKind::Clip || o->kind == ObjectKind::TextField)
        return v;
    if (o->kind == ObjectKind::Date && version_ > 5)
        preferString = true;
    Value result = CallMethod(v, preferString ? "toString" : "valueOf", {});
    // When the method gives an object back, a SWF 5 function reads as undefined. Any other object
    // yields itself, still an object.
    if (result.IsObject())
        return FunctionAsSwf5Primitive(o) ? Value() : v;
    return result;
}

bool Runtime::FunctionAsSwf5Primitive(Object* o) const {
    // A SWF 5 movie knows no function values: one that converts to itself reads as
    // undefined ("" as a string, 0 as a number, equal to undefined).
    return version_ <= 5 && o->IsFunction();
}

// Uses valueOf only, even for a Date, and has the same SWF 5 function rule.
Value Runtime::ToPrimitiveNumber(const Value& v) {
    Object* o = v.Obj();
    if (!o || o->kind == ObjectKind::Clip || o->kind == ObjectKind::TextField)
        return v;
    Value result = CallMethod(v, "valueOf", {});
    if (result.IsObject() && FunctionAsSwf5Primitive(o))
        return Value();
    return result;
}

double Runtime::ToNumber(const Value& v) {
    // Undefined and null give 0 before SWF 7 and NaN from SWF 7 on.
    switch (v.GetType()) {
    case Value::Type::Undefined:
        return version_ >= 7 ? NAN : 0;
    case Value::Type::Null:
        return version_ >= 7 ? NAN : 0;
    case Value::Type::Boolean:
        return v.Bool() ? 1 : 0;
    case Value::Type::Number:
        return v.Number();
    case Value::Type::String:
        return StringToNumber(v.String(), version_);
    case Value::Type::Object: {
        // valueOf alone; an object it gives back reads as NaN (0 in SWF 4).
        Value p = ToPrimitiveNumber(v);
        // An object that valueOf leaves as an object gives 0 below SWF 5 and NaN otherwise.
        if (p.IsObject())
            return version_ < 5 ? 0 : NAN;
        return ToNumber(p);
    }
    }
    return NAN;
}

std::string Runtime::ToString(const Value& v) {
    switch (v.GetType()) {
    // Undefined prints as "" before SWF 7, and booleans print as "1" and "0" below SWF 5.
    case Value::Type::Undefined:
        return version_ >= 7 ? "undefined" : "";
    case Value::Type::Null:
        return "null";
    case Value::Type::Boolean:
        if (version_ < 5)
            return v.Bool() ? "1" : "0";
        return v.Bool() ? "true" : "false";
    case Value::Type::Number:
        return NumberToString(v.Number());
    case Value::Type::String:
        return v.String();
    case Value::Type::Object: {
        Object* o = v.Obj();
        // A clip prints its target path, or "" once its timeline is gone. A video prints its
        // parent's path, a dot and its own name.
        if (o->kind == ObjectKind::Clip) {
            if (Timeline* t = ClipOf(o))
                return TargetPath(*t);
            return "";
        }
        if (o->kind == ObjectKind::TextField)
            return TextFieldPath(o);
        if (o->kind == ObjectKind::Button)
            return ButtonPath(o);
        if (o->kind == ObjectKind::Video) {
            Timeline* parent = nullptr;
            DisplayObject* object = VideoOf(v, &parent);
            return object && parent ? TargetPath(*parent) + "." + object->name : "";
        }
        // A String object converts to its text without asking its toString.
        if (o->kind == ObjectKind::String && o->primitive.IsString())
            return o->primitive.String();
        // toString alone; anything but a string from it gives the type name.
        Value p = CallMethod(v, "toString", {});
        if (p.IsString())
            return p.String();
        return o->IsFunction() ? "[type Function]" : "[type Object]";
    }
    }
    return "";
}

bool Runtime::ToBoolean(const Value& v) {
    switch (v.GetType()) {
    case Value::Type::Undefined:
    case Value::Type::Null:
        return false;
    case Value::Type::Boolean:
        return v.Bool();
    case Value::Type::Number:
        return !std::isnan(v.Number()) && v.Number() != 0;
    case Value::Type::String:
        // Before SWF 7 a string is true only if it reads as a nonzero number, so "0" is false in
        // SWF 6. From SWF 7 any non-empty string is true, "0" included.
        if (version_ >= 7)
            return !v.String().empty();
        else {
            double n = StringToNumber(v.String(), version_);
            return !std::isnan(n) && n != 0;
        }
    case Value::Type::Object:
        return true;
    }
    return false;
}

// Each call makes a new wrapper. A string's wrapper gets a length in UTF-16 units, and undefined
// and null give nullptr.
Object* Runtime::ToObject(const Value& v) {
    switch (v.GetType()) {
    case Value::Type::Object:
        return v.Obj();
    case Value::Type::String: {
        Object* o = NewObject(stringProto);
        o->kind = ObjectKind::String;
        o->primitive = v;
        o->Define("length", Value(double(Utf16Length(v.String()))), false,
                  PropFlag::DontEnum | PropFlag::DontDelete);
        return o;
    }
    case Value::Type::Number: {
        Object* o = NewObject(numberProto);
        o->kind = ObjectKind::Number;
        o->primitive = v;
        return o;
    }
    case Value::Type::Boolean: {
        Object* o = NewObject(booleanProto);
        o->kind = ObjectKind::Boolean;
        o->primitive = v;
        return o;
    }
    default:
        return nullptr;
    }
}

// Uses whatever _global holds now, so a script that replaces String changes what wrapping makes. A
// non-function there gives nullptr.
Object* Runtime::WrapPrimitive(const Value& v) {
    const char* className = v.IsString()    ? "String"
                            : v.IsNumber()  ? "Number"
                            : v.IsBoolean() ? "Boolean"
                                            : nullptr;
    if (!className)
        return nullptr;
    // The class is read as a property of _global (a getter runs, __resolve does not).
    Object* holder = nullptr;
    Property* p = FindProperty(global, className, &holder);
    if (!p)
        return nullptr;
    // An accessor's getter runs with _global as `this`.
    Value ctor = p->IsAccessor() ? CallGetter(holder, Value(global), className) : p->value;
    Object* f = ctor.Obj();
    if (!f || !f->IsFunction())
        return nullptr;
    Value args[] = {v};
    return Construct(ctor, args).Obj();
}

// nullopt means the caller must build the wrapper object; a value means that object would give the
// same answer.
std::optional<Value> Runtime::PrimitiveMember(const Value& v, std::string_view name) {
    // While _global's class is the built-in one, the object it would make is ToObject's:
    // a plain value found along the built-in prototype's chain (or a string's length) is
    // what that object would give. Accessors, misses (__resolve) and own names that
    // construction adds take the object.
    const char* className = nullptr;
    Object* proto = nullptr;
    if (v.IsString()) {
        className = "String";
        proto = stringProto;
    } else if (v.IsNumber()) {
        className = "Number";
        proto = numberProto;
    } else if (v.IsBoolean()) {
        className = "Boolean";
        proto = booleanProto;
    } else {
        return std::nullopt;
    }
    auto builtin = nativeRoots.find(std::string("builtin ") + className);
    if (builtin == nativeRoots.end())
        return std::nullopt;
    bool caseless = Caseless();
    Property* cls = global->Find(className, caseless);
    // The fast path holds only while _global's visible, plain property is still the saved built-in
    // class.
    if (!cls || !Visible(*cls) || cls->IsAccessor() || cls->value.Obj() != builtin->second)
        return std::nullopt;
    auto is = [&](std::string_view word) {
        return caseless ? ToLower(name) == word : name == word;
    };
    // For example, "abc".length answers 3 here without any allocation.
    if (v.IsString() && is("length"))
        return Value(double(Utf16Length(v.String())));
    // __proto__ goes through the real wrapper.
    if (is("__proto__"))
        return std::nullopt;
    int depth = 0;
    for (Object* o = proto; o && depth < 256; o = o->proto, ++depth) {
        if (Property* p = o->Find(name, caseless); p && Visible(*p)) {
            if (p->IsAccessor())
                return std::nullopt;
            return p->value;
        }
    }
    return std::nullopt;
}

// Text fields, buttons and videos report "object"; only clips report "movieclip".
std::string Runtime::TypeOf(const Value& v) {
    switch (v.GetType()) {
    case Value::Type::Undefined:
        return "undefined";
    case Value::Type::Null:
        return "null";
    case Value::Type::Boolean:
        return "boolean";
    case Value::Type::Number:
        return "number";
    case Value::Type::String:
        return "string";
    case Value::Type::Object:
        if (v.Obj()->kind == ObjectKind::Clip)
            return "movieclip";
        return v.Obj()->IsFunction() ? "function" : "object";
    }
    return "undefined";
}

// ---- Properties ----------------------------------------------------------------------------

Property* Runtime::FindProperty(Object* object, std::string_view name, Object** holder) {
    // Walks at most 256 links. A property this version does not see is passed over, so the walk
    // goes on to the prototypes. holder receives the object where the property was found.
    bool caseless = Caseless();
    int guard = 0;
    for (Object* o = object; o && guard < 256; o = o->proto, ++guard) {
        if (Property* p = o->Find(name, caseless); p && Visible(*p)) {
            if (holder)
                *holder = o;
            return p;
        }
    }
    return nullptr;
}

Timeline* Runtime::ChildNamed(Timeline& t, std::string_view name) {
    // Exact equality is tried first, so names that already match skip the lowering.
    if (Caseless())
        return t.FindChild(name, [](std::string_view a, std::string_view b) {
            return a == b || ToLower(a) == ToLower(b);
        });
    return t.FindChild(name, [](std::string_view a, std::string_view b) { return a == b; });
}

// A clip's named children count as own, but its built-in properties such as _x do not; HasProperty
// counts those.
bool Runtime::HasOwnProperty(Object* object, std::string_view name) {
    if (object->Find(name, Caseless()))
        return true;
    if (object->kind == ObjectKind::Clip)
        if (Timeline* t = ClipOf(object))
            return ChildNamed(*t, name) != nullptr || TextFieldChild(*t, name) ||
                   ButtonChild(*t, name) || VideoChild(*t, name);
    return false;
}

bool Runtime::HasProperty(Object* object, std::string_view name) {
    if (object->kind == ObjectKind::Clip) {
        if (Timeline* t = ClipOf(object)) {
            if (ChildNamed(*t, name) || TextFieldChild(*t, name) || ButtonChild(*t, name) ||
                VideoChild(*t, name))
                return true;
            if (GetClipProperty(*t, name))
                return true;
        }
    }
    // __proto__ is answered by the link itself, not by a stored property.
    if (name == "__proto__")
        return object->proto != nullptr;
    return FindProperty(object, name) != nullptr;
}

Value Runtime::GetMember(const Value& target, std::string_view name) {
    Object* object = target.Obj();
    // Primitives try the fast path, then a freshly built wrapper.
    if (!object) {
        if (auto v = PrimitiveMember(target, name))
            return *v;
        // A member of a string, number or boolean is read from the object made for it;
        // with no class to make one there is none.
        if (Object* wrapper = WrapPrimitive(target))
            return GetMember(Value(wrapper), name);
        return Value();
    }
    if (name == "__proto__")
        return object->proto ? Value(object->proto) : Value();
    // For a clip, the order is its own visible property, then its children (clip, text field,
    // button, video), then its built-in clip property, then the _lockroot default.
    if (object->kind == ObjectKind::Clip) {
        if (Property* p = object->Find(name, Caseless()); p && Visible(*p)) {
            if (p->IsAccessor())
                return CallGetter(object, target, name);
            return p->value;
        }
        if (Timeline* t = ClipOf(object)) {
            if (Timeline* child = ChildNamed(*t, name))
                return Value(ClipObject(*child));
            if (Object* field = TextFieldChild(*t, name))
                return Value(field);
            if (Object* button = ButtonChild(*t, name))
                return Value(button);
            if (Object* video = VideoChild(*t, name))
                return Value(video);
            if (auto v = GetClipProperty(*t, name))
                return *v;
            // Unset, a clip's _lockroot reads false, not undefined.
            if (Caseless() ? ToLower(name) == "_lockroot" : name == "_lockroot")
                return Value(false);
        }
    }
    if (object->kind == ObjectKind::TextField)
        if (auto v = GetTextFieldProperty(object, name))
            return *v;
    if (object->kind == ObjectKind::Button)
        if (auto v = GetButtonProperty(object, name))
            return *v;
    if (object->kind == ObjectKind::Video)
        if (auto v = GetVideoProperty(object, name))
            return *v;
    // Along the prototype chain; one that loops (256 deep) stops the script, as in Flash.
    Object* holder = nullptr;
    Property* p = nullptr;
    bool caseless = Caseless();
    int depth = 0;
    for (Object* o = object; o; o = o->proto, ++depth) {
        if (depth == 256) {
            if (InScript())
                throw ScriptAbort{"A prototype chain in this movie loops."};
            return Value();
        }
        if ((p = o->Find(name, caseless)) && Visible(*p)) {
            holder = o;
            break;
        }
        p = nullptr;
    }
    // A miss goes to __resolve, starting from the original object with the original `this`.
    if (!p)
        return Resolve(object, target, name);
    if (p->IsAccessor())
        return CallGetter(holder, target, name);
    return p->value;
}

void Runtime::SetMember(const Value& target, std::string_view name, const Value& value) {
    Object* object = target.Obj();
    // Assigning to a primitive does nothing, and no wrapper is made.
    if (!object)
        return;
    if (name == "__proto__") {
        // Any non-object value clears the link.
        object->proto = value.Obj();
        return;
    }
    if (object->kind == ObjectKind::Clip) {
        // Built-in clip, text field, button and video properties take the assignment first, before
        // watchers and own properties.
        if (Timeline* t = ClipOf(object))
            if (SetClipProperty(*t, name, value))
                return;
    }
    if (object->kind == ObjectKind::TextField && SetTextFieldProperty(object, name, value))
        return;
    if (object->kind == ObjectKind::Button && SetButtonProperty(object, name, value))
        return;
    if (object->kind == ObjectKind::Video && SetVideoProperty(object, name, value))
        return;
    bool caseless = Caseless();
    // A watcher sees the assignment first and decides what is stored.
    Value stored = object->watches.empty() ? value : CallWatcher(object, target, name, value);
    Property* own = object->Find(name, caseless);
    if (own && !Visible(*own)) {
        // A property this version does not see is replaced, as if it were not there.
        own->getter = own->setter = nullptr;
        own->flags = 0;
    }
    if (own && own->IsAccessor()) {
        own->value = stored; // the plain value, what a watcher sees as the old one
        // The plain value is stored first, so the setter, and a watcher later, can read it.
        CallSetter(object, target, name, stored);
        return;
    }
    if (!own) {
        // A setter along the prototype chain takes the assignment. The player looks for it
        // with the bits of the next SWF version: one hidden from this version alone (or
        // shown from the next) still takes it, one shown only later does not.
        Object* holder = object->proto;
        Property* inherited = nullptr;
        for (int depth = 0; holder && depth < 256; holder = holder->proto, ++depth) {
            inherited = holder->Find(name, caseless);
            if (inherited && VisibleIn(inherited->flags, version_ + 1))
                break;
            inherited = nullptr;
        }
        if (inherited && inherited->IsAccessor()) {
            CallSetter(holder, target, name, stored);
            return;
        }
    } else if (own->flags & PropFlag::ReadOnly) {
        return;
    }
    // Growing or shrinking an array happens before the store. For example, setting "7" on an array
    // of length 3 first raises its length to 8. The property is then found again, because
    // shrinking can remove and compact slots, leaving `own` dangling.
    if (object->kind == ObjectKind::Array)
        ArrayPropertySet(*this, object, name, stored);
    if ((own = object->Find(name, caseless)))
        own->value = stored;
    else
        object->Define(name, stored, caseless);
}

bool Runtime::DeleteMember(Object* object, std::string_view name) {
    if (!object)
        return false;
    // __proto__ behaves as an own property that a script may delete.
    if ((Caseless() ? ToLower(name) == "__proto__" : name == "__proto__") &&
        !object->Find(name, Caseless())) {
        bool had = object->proto != nullptr;
        object->proto = nullptr;
        return had;
    }
    // Remove refuses DontDelete properties, returning false.
    return object->Remove(name, Caseless());
}

// Clip children come first, then the object's own properties, then the prototypes' properties. A
// name already listed from a nearer object is skipped, compared in lower case when the movie is
// caseless.
std::vector<std::string> Runtime::EnumerableNames(Object* object) {
    std::vector<std::string> names;
    std::vector<std::string> seen;
    bool caseless = Caseless();
    int guard = 0;
    // A clip lists its named children (of every kind) before its properties.
    if (object && object->kind == ObjectKind::Clip)
        if (Timeline* t = ClipOf(object))
            for (auto& [depth, child] : t->Objects())
                if (!child.name.empty())
                    names.push_back(child.name);
    for (Object* o = object; o && guard < 256; o = o->proto, ++guard) {
        o->ForEach([&](const Property& p) {
            if (p.flags & PropFlag::DontEnum)
                return;
            std::string key = caseless ? ToLower(p.name) : p.name;
            for (auto& s : seen)
                if (s == key)
                    return;
            seen.push_back(key);
            names.push_back(p.name);
        });
    }
    return names;
}

void Runtime::DefineBuiltin(Object* on, std::string_view name, Value value, uint16_t flags) {
    on->Define(name, std::move(value), Caseless(), flags);
}

Object* Runtime::DefineMethod(Object* on, std::string_view name, NativeFn fn, int length) {
    Object* f = NewFunction(std::move(fn), length);
    // Methods are DontEnum, so for-in does not list them.
    on->Define(name, Value(f), Caseless(), PropFlag::DontEnum);
    return f;
}

void Runtime::DefineAccessor(Object* on, std::string_view name, NativeFn getter, NativeFn setter) {
    // The plain value starts undefined. A null NativeFn leaves that side of the accessor empty.
    Property& p = on->Define(name, Value(), Caseless(), PropFlag::DontEnum);
    p.getter = getter ? NewFunction(std::move(getter)) : nullptr;
    p.setter = setter ? NewFunction(std::move(setter)) : nullptr;
}

// ---- Calls ---------------------------------------------------------------------------------

void Runtime::CheckStack() {
    // Room kept for the deepest single step below a call (a native sort, a conversion).
    constexpr uintptr_t kReserve = 1024 * 1024;
    // The stack floor is worked out once per thread and cached in this thread_local variable.
    thread_local uintptr_t lowest = 0;
    if (lowest == 0) {
        void* low = nullptr;
        size_t size = 0;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstack(&attr, &low, &size);
            pthread_attr_destroy(&attr);
        }
        // The floor is the stack's low end plus a 1 MiB reserve. If the thread attributes cannot
        // be read, it is 1, and the recursion check never fires.
        lowest = low ? reinterpret_cast<uintptr_t>(low) + kReserve : 1;
    }
    if (reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < lowest)
        throw ScriptAbort{std::to_string(callDepth_) +
                          " levels of recursion were exceeded in one action list."};
    // A call may cost much memory in few actions (a recursion building large strings).
    if (MemoryBudgetExceeded()) {
        // A memory overrun turns the movie's scripts off, like a timeout does in CountAction.
        scriptsDisabled_ = true;
        throw ScriptAbort{"A script in this movie was running too long; its scripts were "
                          "stopped."};
    }
}

// Scripted functions go to ScriptCall. A non-function, or a function with neither script nor
// native code, gives undefined.
Value Runtime::Call(const Value& function, const Value& self, Args args, Object* home) {
    Object* f = function.Obj();
    if (!f || !f->IsFunction())
        return Value();
    if (f->script)
        return ScriptCall(f, self, args, home);
    if (f->native) {
        CheckStack();
        // The depth is undone before throwing. On success the Leave guard undoes it on return or
        // exception.
        if (++callDepth_ > maxCallDepth) {
            --callDepth_;
            throw ScriptAbort{std::to_string(maxCallDepth) +
                              " levels of recursion were exceeded in one action list."};
        }
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{callDepth_};
        return f->native(*this, self, args);
    }
    return Value();
}

Value Runtime::CallMethod(const Value& target, std::string_view name, Args args) {
    Value method = GetMember(target, name);
    // The object holding the method is where its `super` starts, as for a scripted call.
    Object* holder = nullptr;
    // The holder becomes `super`'s starting point. For a clip whose member gives an object, no
    // holder is looked up and null is passed.
    if (Object* obj = target.Obj(); obj && (obj->kind != ObjectKind::Clip || !method.IsObject()))
        FindProperty(obj, name, &holder);
    return Call(method, target, args, holder);
}

Value Runtime::Construct(const Value& constructor, Args args) {
    Object* ctor = constructor.Obj();
    if (!ctor || !ctor->IsFunction())
        return Value();
    // A native constructor gets undefined as `this` and returns the object it made.
    if (ctor->nativeConstructor)
        return ctor->nativeConstructor(*this, Value(), args);
    Value proto = GetMember(constructor, "prototype");
    // A function without a prototype (a native method) makes an object without one.
    Object* object = NewObject(proto.Obj());
    object->Define("__constructor__", constructor, Caseless(), PropFlag::DontEnum);
    // Objects constructed below SWF 7 also get an own constructor property; __constructor__ is set
    // in every version.
    if (version_ < 7)
        object->Define("constructor", constructor, Caseless(), PropFlag::DontEnum);
    Value self(object);
    constructNext_ = ctor->script != nullptr;
    Value result = Call(constructor, self, args, proto.Obj());
    // Native constructors of built-in classes may hand back the object they made.
    if (!ctor->script && result.IsObject())
        return result;
    return self;
}

// A depth-first walk over an explicit stack, capped at 4096 visits so cyclic chains end. An
// interface matches when it is the constructor itself, or when its prototype is reached.
bool Runtime::InstanceOf(const Value& value, Object* constructor) {
    Object* object = value.Obj();
    if (!object || !constructor)
        return false;
    Value protoValue = GetMember(Value(constructor), "prototype");
    Object* proto = protoValue.Obj();
    if (!proto)
        return false;
    // The prototype chain, and the interfaces a prototype implements (and theirs, through the
    // interfaces' prototypes).
    std::vector<Object*> pending;
    if (object->proto)
        pending.push_back(object->proto);
    for (int guard = 0; !pending.empty() && guard < 4096; ++guard) {
        Object* o = pending.back();
        pending.pop_back();
        if (o == proto)
            return true;
        if (o->proto)
            pending.push_back(o->proto);
        for (Object* i : o->interfaces) {
            if (i == constructor)
                return true;
            if (Object* p = GetMember(Value(i), "prototype").Obj())
                pending.push_back(p);
        }
    }
    return false;
}

void Runtime::Trace(const std::string& line) {
    // Without a handler, lines are buffered up to 100000; lines past that are dropped.
    if (trace_)
        trace_(line);
    else if (pendingTrace_.size() < 100000)
        pendingTrace_.push_back(line);
}

void Runtime::SetTraceHandler(std::function<void(const std::string&)> handler) {
    trace_ = std::move(handler);
    // Buffered lines reach the new handler first, in the order they were traced.
    if (trace_)
        for (const std::string& line : std::exchange(pendingTrace_, {}))
            trace_(line);
}

void Runtime::ReportError(std::string message) {
    error_ = std::move(message);
}

void Runtime::CountAction() {
    // The clock is read only on every 1024th action, when the low 10 bits of the count are zero.
    if ((++actionCount_ & 0x3FF) != 0)
        return;
    auto elapsed = std::chrono::steady_clock::now() - tickStart_;
    // Past the memory budget a script stops as a runaway one does (a string or array
    // growing without end).
    if (elapsed > std::chrono::duration<double>(maxSecondsPerTick) || MemoryBudgetExceeded()) {
        // As in Flash Player once a runaway script is aborted, the movie's scripts stay off:
        // an endless onEnterFrame would otherwise hold every later frame for the full limit.
        scriptsDisabled_ = true;
        throw ScriptAbort{"A script in this movie was running too long; its scripts were "
                          "stopped."};
    }
}

void Runtime::AdvanceClock(double ms) {
    // Time offered by the host accumulates until the next TickClock; zero or negative amounts are
    // ignored.
    if (ms > 0)
        hostTime_ += ms;
}

void Runtime::TickClock(double frameRate) {
    // The host's elapsed time when it says; else one frame at the movie's rate.
    clockMs_ += hostTime_ > 0 ? hostTime_ : 1000.0 / std::max(frameRate, 1.0);
    hostTime_ = 0;
}

} // namespace core::avm1
