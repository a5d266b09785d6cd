// flash.external.ExternalInterface: a desktop player has no page scripts to talk to, so the
// interface is never available; its value-to-XML helpers work as in Flash Player.

#include "engine/core/avm1/BuiltinsXml.h"
#include "engine/core/avm1/Runtime.h"

#include <algorithm>

namespace core::avm1 {

Object* Package(Runtime& rt, std::string_view path);

namespace {

// The flags every member of ExternalInterface gets at the end of InstallExternalInterface, so none
// of them shows in for..in, can be deleted or can be overwritten.
constexpr uint8_t kStatic = PropFlag::DontEnum | PropFlag::DontDelete | PropFlag::ReadOnly;
// Array-like lengths beyond this are cut rather than looped through for ever.
constexpr double kMaxLength = 1 << 20;

// Scans left to right and, at each position, tries the pairs in list order, appending the first
// match's replacement and jumping past it. Output is never rescanned, so unescaping "&amp;lt;"
// yields "&lt;", not "<". An empty input gives an empty string.
std::string ReplaceAll(std::string_view text,
                       std::initializer_list<std::pair<std::string_view, std::string_view>> map) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [from, to] : map) {
            if (text.substr(i, from.size()) == from) {
                out += to;
                i += from.size();
                replaced = true;
                break;
            }
        }
        // No pair matched here, so the character is copied as is and the scan moves on by one.
        if (!replaced)
            out += text[i++];
    }
    return out;
}

// The string helpers answer null when given nothing or the empty string.
std::optional<std::string> TextArgument(Runtime& rt, Args args) {
    // Both a missing argument and a value whose string form is empty end up as nullopt, so each
    // caller answers null for either.
    if (args.empty())
        return std::nullopt;
    std::string text = rt.ToString(args[0]);
    if (text.empty())
        return std::nullopt;
    return text;
}

// "&" is matched only in the input, so text that already holds "&lt;" comes out as "&amp;lt;".
std::string EscapeXml(std::string_view text) {
    return ReplaceAll(
        text, {{"&", "&amp;"}, {"<", "&lt;"}, {">", "&gt;"}, {"'", "&apos;"}, {"\"", "&quot;"}});
}

std::string ToXml(Runtime& rt, const Value& v, int depth);

// Walks indices 0 to length-1 through ordinary member reads. Holes and array-like objects alike
// give one property element per index, and each value is converted one level deeper.
std::string ArrayToXml(Runtime& rt, const Value& array, int depth) {
    std::string out = "<array>";
    // A length that converts to NaN fails the loop test at once, giving "<array></array>". A
    // length of 3.5 visits 0, 1, 2 and 3.
    double length = rt.ToNumber(rt.GetMember(array, "length"));
    for (double i = 0; i < length && i < kMaxLength; ++i) {
        rt.CountAction();
        // NumberToString gives "0", "1", ..., used both as the id attribute and as the member name
        // read.
        std::string index = NumberToString(i);
        out += "<property id=\"" + index + "\">" +
               ToXml(rt, rt.GetMember(array, index), depth + 1) + "</property>";
    }
    return out + "</array>";
}

std::string ObjectToXml(Runtime& rt, const Value& object, int depth) {
    std::string out = "<object>";
    // A value that holds no object yields just "<object></object>".
    if (Object* o = object.Obj()) {
        std::vector<std::string> names = rt.EnumerableNames(o);
        std::reverse(names.begin(), names.end()); // as for..in lists them
        for (const std::string& name : names)
            out += "<property id=\"" + name + "\">" +
                   ToXml(rt, rt.GetMember(object, name), depth + 1) + "</property>";
    }
    return out + "</object>";
}

// Converts any value to the XML form. Depth grows by one per nesting level, and past 256 the value
// is written as null, so self-referencing structures end.
std::string ToXml(Runtime& rt, const Value& v, int depth) {
    if (depth > 256)
        return "<null/>"; // a cycle
    switch (v.GetType()) {
    case Value::Type::Undefined:
        return "<undefined/>";
    case Value::Type::Null:
        return "<null/>";
    case Value::Type::Boolean:
        return v.Bool() ? "<true/>" : "<false/>";
    case Value::Type::Number:
        return "<number>" + rt.ToString(v) + "</number>";
    case Value::Type::String:
        // The empty string escapes to null, which prints as "null".
        return "<string>" + (v.String().empty() ? std::string("null") : EscapeXml(v.String())) +
               "</string>";
    case Value::Type::Object:
        break;
    }
    Value length("length");
    // Arrays are recognised by an own "length" property, not by class, so {length: 2} is written
    // as an <array> with indices 0 and 1.
    if (rt.ToBoolean(rt.CallMethod(v, "hasOwnProperty", {&length, 1})))
        return ArrayToXml(rt, v, depth);
    // Objects outside Object's family (an XML node's attributes) count as null.
    if (rt.TypeOf(v) == "object" && rt.InstanceOf(v, rt.objectCtor))
        return ObjectToXml(rt, v, depth);
    // Functions (typeof "function") and objects that are not instances of Object fall through to
    // here.
    return "<null/>";
}

Value ToAs(Runtime& rt, const Value& node, int depth);

// The children of an <array>, <object> or <arguments> node.
std::vector<Value> ChildNodes(Runtime& rt, const Value& node) {
    std::vector<Value> out;
    Value child = rt.GetMember(node, "firstChild");
    // Follows firstChild, then each nextSibling, until a non-object turns up. The counter caps the
    // walk at a million nodes in case a sibling chain loops.
    for (int guard = 0; child.IsObject() && guard < 1000000; ++guard) {
        out.push_back(child);
        child = rt.GetMember(child, "nextSibling");
    }
    return out;
}

// Sets one member of into for each <property> child, named by its id attribute and holding the
// conversion of the property's first child. Returns into as a value.
Value PropertiesToAs(Runtime& rt, const Value& node, Object* into, int depth) {
    for (const Value& child : ChildNodes(rt, node)) {
        // Other children, such as text between properties, are skipped.
        if (rt.ToString(rt.GetMember(child, "nodeName")) != "property")
            continue;
        Value id = rt.GetMember(rt.GetMember(child, "attributes"), "id");
        // The member is set through the runtime, so when an id repeats, the last value wins.
        rt.SetMember(Value(into), rt.ToString(id),
                     ToAs(rt, rt.GetMember(child, "firstChild"), depth + 1));
    }
    return Value(into);
}

// Converts one XML node back to a script value by its nodeName. Unknown names, a nodeName that is
// neither string nor object, and nesting past 256 levels all give undefined.
Value ToAs(Runtime& rt, const Value& node, int depth) {
    Value type = rt.GetMember(node, "nodeName");
    if (!(type.IsString() || type.IsObject()) || depth > 256)
        return Value();
    const std::string name = rt.ToString(type); // compared with ==, as Flash's own code does
    if (name == "null")
        return Value::Null();
    if (name == "true" || name == "false")
        return Value(name == "true");
    if (name == "string")
        return Value(rt.ToString(rt.GetMember(node, "firstChild")));
    if (name == "number")
        return Value(rt.ToNumber(Value(rt.ToString(rt.GetMember(node, "firstChild")))));
    if (name == "array")
        return PropertiesToAs(rt, node, rt.NewArray(), depth);
    if (name == "object")
        return PropertiesToAs(rt, node, rt.NewObject(), depth);
    // Unlike <array>, the children of <arguments> are values themselves, not <property> wrappers,
    // and their order is the array's order.
    if (name == "arguments") {
        std::vector<Value> items;
        for (const Value& child : ChildNodes(rt, node))
            items.push_back(ToAs(rt, child, depth + 1));
        return Value(rt.NewArray(std::move(items)));
    }
    return Value();
}

} // namespace

// Defines flash.external.ExternalInterface with the XML helpers below plus stubs for the page
// side. What scripts see of them depends on the movie's SWF version.
void InstallExternalInterface(Runtime& rt) {
    Object* proto = rt.NewObject();
    // Calling or constructing the class does nothing and returns undefined.
    Object* external = rt.NewClass([](Runtime&, const Value&, Args) { return Value(); }, proto);
    rt.DefineBuiltin(Package(rt, "flash.external"), "ExternalInterface", Value(external));

    // Pairs of name and native, moved into methods or replaced by accessors below. addCallback
    // reports failure with false.
    std::vector<std::pair<const char*, NativeFn>> statics = {
        {"addCallback", [](Runtime&, const Value&, Args) { return Value(false); }},
        {"_arrayToXML", [](Runtime& rt, const Value&,
                           Args args) { return Value(ArrayToXml(rt, Arg(args, 0), 0)); }},
        {"_argumentsToXML",
         [](Runtime& rt, const Value&, Args args) {
             // The first element is the called function's name.
             Value list = Arg(args, 0);
             std::string out = "<arguments>";
             double length = rt.ToNumber(rt.GetMember(list, "length"));
             // Index 0 holds the function name and is left out. The rest follow in order at depth
             // 1, each without a property wrapper.
             for (double i = 1; i < length && i < kMaxLength; ++i) {
                 rt.CountAction();
                 out += ToXml(rt, rt.GetMember(list, NumberToString(i)), 1);
             }
             return Value(out + "</arguments>");
         }},
        {"_objectToXML", [](Runtime& rt, const Value&,
                            Args args) { return Value(ObjectToXml(rt, Arg(args, 0), 0)); }},
        {"_toXML",
         [](Runtime& rt, const Value&, Args args) { return Value(ToXml(rt, Arg(args, 0), 0)); }},
        {"_toAS", [](Runtime& rt, const Value&, Args args) { return ToAs(rt, Arg(args, 0), 0); }},
        {"_arrayToAS",
         [](Runtime& rt, const Value&, Args args) {
             // _arrayToAS and _objectToAS read <property> children straight from the given node,
             // without looking at its nodeName.
             return PropertiesToAs(rt, Arg(args, 0), rt.NewArray(), 0);
         }},
        {"_objectToAS",
         [](Runtime& rt, const Value&, Args args) {
             return PropertiesToAs(rt, Arg(args, 0), rt.NewObject(), 0);
         }},
        {"_argumentsToAS",
         [](Runtime& rt, const Value&, Args args) {
             std::vector<Value> items;
             for (const Value& child : ChildNodes(rt, Arg(args, 0)))
                 items.push_back(ToAs(rt, child, 1));
             return Value(rt.NewArray(std::move(items)));
         }},
        {"_escapeXML",
         [](Runtime& rt, const Value&, Args args) {
             auto text = TextArgument(rt, args);
             return text ? Value(EscapeXml(*text)) : Value::Null();
         }},
        {"_unescapeXML",
         [](Runtime& rt, const Value&, Args args) {
             auto text = TextArgument(rt, args);
             if (!text)
                 return Value::Null();
             return Value(ReplaceAll(*text, {{"&amp;", "&"},
                                             {"&lt;", "<"},
                                             {"&gt;", ">"},
                                             {"&apos;", "'"},
                                             {"&quot;", "\""}}));
         }},
        {"_jsQuoteString",
         [](Runtime& rt, const Value&, Args args) {
             auto text = TextArgument(rt, args);
             return text ? Value(ReplaceAll(*text, {{"\"", "\\\""}})) : Value::Null();
         }},
    };
    // The page-side helpers are added as natives that return undefined.
    for (const char* name : {"_arrayToJS", "_objectToJS", "_toJS", "_callIn", "_callOut", "_evalJS",
                             "_initJS", "_objectID"})
        statics.emplace_back(name, [](Runtime&, const Value&, Args) { return Value(); });

    // From SWF 8 on, every helper is callable and available is false.
    if (rt.Version() >= 8) {
        for (auto& [name, fn] : statics)
            rt.DefineMethod(external, name, std::move(fn));
        rt.DefineBuiltin(external, "available", Value(false), kStatic);
    } else {
        // Before SWF 8 the members exist but read as undefined.
        for (auto& [name, fn] : statics)
            rt.DefineAccessor(external, name, [](Runtime&, const Value&, Args) { return Value(); },
                              {});
        // In older movies, available also reads as undefined rather than false.
        rt.DefineAccessor(external, "available",
                          [](Runtime&, const Value&, Args) { return Value(); }, {});
    }
    // Without a page around the player there is nobody to call.
    rt.DefineMethod(external, "call", [](Runtime&, const Value&, Args) { return Value::Null(); });
    // Runs last so that call and every name added above, methods and accessors alike, get kStatic.
    external->ForEachMutable([](Property& p) { p.flags |= kStatic; });
}

} // namespace core::avm1
