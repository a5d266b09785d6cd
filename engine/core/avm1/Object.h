#pragma once
// ActionScript objects: properties in creation order with their flags, the prototype link,
// and what makes an object special (a function, an array, a clip, a wrapped primitive).
// Objects live in the runtime's heap and are freed by its mark-and-sweep collector.

#include "engine/core/avm1/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace core::avm1 {

class Runtime;
class Object;
struct Scope;

// Property attributes of ASSetPropFlags: the three access bits, and the version bits that
// hide a property from movies of older SWF versions (read through VisibleIn, Versions.h).
namespace PropFlag {
enum : uint16_t {
    DontEnum = 1,
    DontDelete = 2,
    ReadOnly = 4,
    Swf6 = 0x80,     // SWF 6 and later
    NotSwf6 = 0x100, // hidden from SWF 6 alone
    Swf7 = 0x400,
    Swf8 = 0x1000,
    Swf9 = 0x2000,
    Swf10 = 0x4000,
    Versions = Swf6 | NotSwf6 | Swf7 | Swf8 | Swf9 | Swf10,
    All = DontEnum | DontDelete | ReadOnly | Versions,
};
}

struct Property {
    std::string name;
    Value value;
    Object* getter = nullptr; // addProperty: both may be set
    Object* setter = nullptr;
    uint16_t flags = 0;
    bool deleted = false;
    bool IsAccessor() const { return getter || setter; }
};

// The heap cell base: everything the collector can reach.
class Cell {
public:
    virtual ~Cell() = default;
    bool marked = false;
};

// A lexical scope: the object whose properties are its variables, and the scope around it.
struct Scope : Cell {
    Object* object = nullptr;
    Scope* parent = nullptr;
    bool with = false; // made by a With block
};

using Args = std::span<const Value>;
using NativeFn = std::function<Value(Runtime&, const Value& self, Args args)>;

// The code of a function defined by DefineFunction or DefineFunction2.
struct ScriptFunction {
    std::string name;
    std::span<const uint8_t> code;
    std::vector<std::string> params;
    std::vector<uint8_t> paramRegisters; // DefineFunction2: 0 means a named variable
    uint8_t registerCount = 0;
    uint16_t flags = 0; // DefineFunction2's preload and suppress flags
    bool v2 = false;
    Scope* scope = nullptr;
    std::shared_ptr<const std::vector<std::string>> constants;
    uint64_t baseClip = 0; // the timeline it was defined on
    // `this` of the code that defined it: a DefineFunction2 that keeps its own `this` out of
    // its variables finds this one by name.
    Value definerThis;
    int version = 0;
    std::shared_ptr<const void> keepAlive; // owns the code when it is not the movie's
};

// Native state of an instance of a built-in class (an XML node, a shared object...).
struct HostData {
    virtual ~HostData() = default;
    // Hands every heap cell the state holds to `mark`, for the collector.
    virtual void Trace(const std::function<void(Cell*)>& mark) const { (void)mark; }
};

enum class ObjectKind : uint8_t {
    Plain,
    Function,
    Array,
    String,
    Number,
    Boolean,
    Date,
    Clip,
    Error,
    Arguments,
    TextField,
    Button,
    Video
};

class Object : public Cell {
public:
    explicit Object(Object* proto) : proto(proto) {}

    ObjectKind kind = ObjectKind::Plain;
    Object* proto = nullptr; // __proto__
    Value primitive;         // String, Number, Boolean wrappers; Date's time
    uint64_t clipId = 0;     // Clip: the timeline's instance id (0 when gone)
    std::string clipPath;    // Clip: the target path when last seen, for a removed clip
    // Functions.
    NativeFn native;
    NativeFn nativeConstructor; // when called with new, if different
    std::unique_ptr<ScriptFunction> script;
    std::vector<Object*> interfaces; // ImplementsOp
    std::unique_ptr<HostData> host;  // built-in classes' native state
    // Object.watch: a callback that sees each assignment to the named property first.
    struct Watch {
        std::string name;
        Object* callback = nullptr;
        Value userData;
    };
    std::vector<Watch> watches;

    bool IsFunction() const { return kind == ObjectKind::Function; }

    // Own properties. Names compare without case when the runtime says so.
    Property* Find(std::string_view name, bool caseless);
    const Property* Find(std::string_view name, bool caseless) const {
        return const_cast<Object*>(this)->Find(name, caseless);
    }
    // Sets (or creates) a plain own property's value; false when read-only.
    Property& Define(std::string_view name, Value value, bool caseless, uint16_t flags = 0);
    bool Remove(std::string_view name, bool caseless);
    // Own properties in creation order, deleted ones skipped.
    template <typename Fn> void ForEach(Fn fn) const {
        for (const Property& p : props_)
            if (!p.deleted)
                fn(p);
    }
    template <typename Fn> void ForEachMutable(Fn fn) {
        for (Property& p : props_)
            if (!p.deleted)
                fn(p);
    }
    size_t PropertyCount() const { return props_.size() - deletedCount_; }

private:
    static std::string Key(std::string_view name, bool caseless);
    void Compact();

    std::vector<Property> props_;
    std::unordered_map<std::string, size_t> index_; // key (lowered when caseless) -> slot
    bool indexCaseless_ = false;
    size_t deletedCount_ = 0;
};

} // namespace core::avm1
