// The property rules that run script code: getters and setters of addProperty, watchers of
// Object.watch, __resolve, and the length of arrays.

#include "engine/core/avm1/Runtime.h"

#include <algorithm>
#include <cmath>

namespace core::avm1 {

namespace {

// Getters, setters and watchers may nest this deep; further ones are skipped, as in Flash.
constexpr size_t kMaxPropertyCalls = 65;

// An array index as Flash reads a property name: optional white space and minus sign, then
// digits only, wrapping at 32 bits.
std::optional<int32_t> ArrayIndex(std::string_view name) {
    size_t i = 0;
    while (i < name.size() && IsWhite(name[i]))
        ++i;
    bool negative = i < name.size() && name[i] == '-';
    if (negative)
        ++i;
    uint32_t index = 0;
    for (; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return std::nullopt;
        index = index * 10 + uint32_t(name[i] - '0');
    }
    return static_cast<int32_t>(negative ? 0u - index : index);
}

// The index a name stands for when it is written the way an index prints ("12", "-3").
std::optional<int32_t> CanonicalIndex(const std::string& name) {
    if (name.empty() || name.size() > 11)
        return std::nullopt;
    auto index = ArrayIndex(name);
    if (!index || std::to_string(*index) != name)
        return std::nullopt;
    return index;
}

} // namespace

bool Runtime::EnterProperty(Object* holder, std::string_view name, bool watcher) {
    if (busyProperties_.size() >= kMaxPropertyCalls)
        return false;
    // Up to SWF 6 a property whose getter, setter or watcher runs reads and writes its plain
    // value meanwhile; a watcher is never entered again for its own property.
    bool caseless = Caseless();
    for (const BusyProperty& busy : busyProperties_) {
        if (busy.holder != holder)
            continue;
        if (caseless ? ToLower(busy.name) == ToLower(name) : busy.name == name)
            if (busy.watcher || watcher || version_ <= 6)
                return false;
    }
    busyProperties_.push_back({holder, std::string(name), watcher});
    return true;
}

void Runtime::LeaveProperty() {
    busyProperties_.pop_back();
}

namespace {
struct LeaveGuard {
    std::function<void()> leave;
    ~LeaveGuard() { leave(); }
};
} // namespace

Value Runtime::CallGetter(Object* holder, const Value& self, std::string_view name) {
    Property* p = holder->Find(name, Caseless());
    if (!p)
        return Value();
    if (!p->getter)
        return Value();
    if (!EnterProperty(holder, name, false))
        return p->value;
    LeaveGuard guard{[this] { LeaveProperty(); }};
    return Call(Value(p->getter), self, {});
}

void Runtime::CallSetter(Object* holder, const Value& self, std::string_view name,
                         const Value& value) {
    Property* p = holder->Find(name, Caseless());
    if (!p || !p->setter)
        return;
    if (!EnterProperty(holder, name, false))
        return;
    LeaveGuard guard{[this] { LeaveProperty(); }};
    Call(Value(p->setter), self, std::span<const Value>(&value, 1));
}

Value Runtime::CallWatcher(Object* object, const Value& self, std::string_view name,
                           const Value& value) {
    bool caseless = Caseless();
    auto it = std::find_if(object->watches.begin(), object->watches.end(), [&](const auto& w) {
        return caseless ? ToLower(w.name) == ToLower(name) : w.name == name;
    });
    if (it == object->watches.end() || !it->callback || !it->callback->IsFunction())
        return value;
    Object* callback = it->callback;
    Value userData = it->userData;
    if (!EnterProperty(object, name, true))
        return value;
    LeaveGuard guard{[this] { LeaveProperty(); }};
    // The old value is the plain one, never a getter's.
    Value old;
    int depth = 0;
    for (Object* o = object; o && depth < 256; o = o->proto, ++depth)
        if (Property* p = o->Find(name, caseless)) {
            old = p->value;
            break;
        }
    Value args[] = {Value(std::string(name)), old, value, userData};
    try {
        return Call(Value(callback), self, args);
    } catch (const ScriptThrow&) {
        // A throw from the watcher stores undefined and goes on unwinding.
        if (Property* p = object->Find(name, caseless); p && !p->IsAccessor())
            p->value = Value();
        throw;
    }
}

Value Runtime::Resolve(Object* object, const Value& self, std::string_view name) {
    if (name == "__resolve")
        return Value();
    // The nearest __resolve that holds an object (clips and primitives are passed over).
    bool caseless = Caseless();
    int depth = 0;
    for (Object* o = object; o && depth < 256; o = o->proto, ++depth) {
        Property* p = o->Find("__resolve", caseless);
        if (!p || p->IsAccessor())
            continue;
        Object* handler = p->value.Obj();
        if (!handler || handler->kind == ObjectKind::Clip)
            continue;
        Value arg{std::string(name)};
        return Call(p->value, self, std::span<const Value>(&arg, 1));
    }
    return Value();
}

int32_t Runtime::ArrayLength(Object* array) {
    Property* p = array->Find("length", Caseless());
    return p && !p->IsAccessor() ? ToInt32(ToNumber(p->value)) : 0;
}

void Runtime::SetArrayLength(Object* array, int32_t length) {
    Property* p = array->Find("length", Caseless());
    if (p && p->value.IsNumber()) {
        // Elements at and past the new length go.
        int32_t old = ToInt32(p->value.Number());
        int32_t from = std::max(length, 0);
        if (from < old) {
            std::vector<std::string> drop;
            array->ForEach([&](const Property& e) {
                if (auto i = CanonicalIndex(e.name); i && *i >= from && *i < old)
                    drop.push_back(e.name);
            });
            for (const std::string& name : drop)
                array->Remove(name, false);
        }
    }
    p = array->Find("length", Caseless());
    if (p)
        p->value = Value(double(length));
    else
        array->Define("length", Value(double(length)), Caseless(),
                      PropFlag::DontEnum | PropFlag::DontDelete);
}

// Called by SetMember before an array's property is stored.
void ArrayPropertySet(Runtime& rt, Object* array, std::string_view name, const Value& value) {
    if (name == "length") {
        rt.SetArrayLength(array, ToInt32(rt.ToNumber(value)));
        return;
    }
    if (auto index = ArrayIndex(name); index && *index >= rt.ArrayLength(array))
        rt.SetArrayLength(array, static_cast<int32_t>(uint32_t(*index) + 1u));
}

} // namespace core::avm1
