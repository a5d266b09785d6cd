// Array: elements are the properties "0", "1"... with a length that follows them.

#include "engine/core/avm1/Runtime.h"

#include <algorithm>
#include <cmath>

namespace core::avm1 {

namespace {

namespace SortFlag {
enum : int {
    CaseInsensitive = 1,
    Descending = 2,
    UniqueSort = 4,
    ReturnIndexedArray = 8,
    Numeric = 16
};
}

size_t Length(Runtime& rt, const Value& array) {
    double n = rt.ToNumber(rt.GetMember(array, "length"));
    if (std::isnan(n) || n < 0)
        return 0;
    return size_t(std::min(n, 1e6)); // longer arrays are sparse; their tails stay unread
}

std::vector<Value> Elements(Runtime& rt, const Value& array) {
    size_t n = Length(rt, array);
    std::vector<Value> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
        out.push_back(rt.GetMember(array, std::to_string(i)));
    return out;
}

// Replaces the elements of an array object with `items`.
void SetElements(Runtime& rt, const Value& array, const std::vector<Value>& items) {
    rt.SetMember(array, "length", Value(0.0));
    for (size_t i = 0; i < items.size(); ++i)
        rt.SetMember(array, std::to_string(i), items[i]);
    rt.SetMember(array, "length", Value(double(items.size())));
}

std::string Join(Runtime& rt, const Value& array, const std::string& separator) {
    std::string out;
    size_t n = Length(rt, array);
    for (size_t i = 0; i < n; ++i) {
        if (i)
            out += separator;
        Value v = rt.GetMember(array, std::to_string(i));
        if (!v.IsNullish())
            out += rt.ToString(v);
        else if (v.IsNull())
            out += "null";
        else if (rt.Version() >= 7)
            out += "undefined";
    }
    return out;
}

double Relative(Runtime& rt, const Value& v, size_t length, double fallback) {
    if (v.IsUndefined())
        return fallback;
    double n = rt.ToNumber(v);
    if (std::isnan(n))
        return 0;
    n = std::trunc(n);
    if (n < 0)
        n = std::max(0.0, double(length) + n);
    return std::min(n, double(length));
}

int CompareValues(Runtime& rt, const Value& a, const Value& b, int flags) {
    if (flags & SortFlag::Numeric) {
        double x = rt.ToNumber(a), y = rt.ToNumber(b);
        if (a.IsNumber() || b.IsNumber() || (!std::isnan(x) && !std::isnan(y))) {
            if (std::isnan(x) && std::isnan(y))
                return 0;
            if (std::isnan(x))
                return 1;
            if (std::isnan(y))
                return -1;
            return x < y ? -1 : x > y ? 1 : 0;
        }
    }
    std::string x = rt.ToString(a), y = rt.ToString(b);
    if (a.IsUndefined() && rt.Version() < 7)
        x = "undefined";
    if (b.IsUndefined() && rt.Version() < 7)
        y = "undefined";
    if (flags & SortFlag::CaseInsensitive) {
        x = ToLower(x);
        y = ToLower(y);
    }
    return x < y ? -1 : x > y ? 1 : 0;
}

// Sorts indexes of `items` by `compare`; false when UNIQUESORT finds two equal.
Value SortItems(Runtime& rt, const Value& self, std::vector<Value> items, int flags,
                const std::function<int(const Value&, const Value&)>& compare) {
    std::vector<size_t> order(items.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    bool equalFound = false;
    auto before = [&](size_t a, size_t b) {
        int c = compare(items[a], items[b]);
        if (c == 0)
            equalFound = true;
        return (flags & SortFlag::Descending) ? c > 0 : c < 0;
    };
    // A merge sort of our own: a script's comparison may be inconsistent, which the
    // standard sorts do not allow.
    std::vector<size_t> buffer(order.size());
    for (size_t width = 1; width < order.size(); width *= 2) {
        for (size_t lo = 0; lo < order.size(); lo += 2 * width) {
            size_t mid = std::min(lo + width, order.size());
            size_t hi = std::min(lo + 2 * width, order.size());
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                buffer[k++] = before(order[j], order[i]) ? order[j++] : order[i++];
            while (i < mid)
                buffer[k++] = order[i++];
            while (j < hi)
                buffer[k++] = order[j++];
        }
        order.swap(buffer);
    }
    if ((flags & SortFlag::UniqueSort) && equalFound)
        return Value(0.0);
    if (flags & SortFlag::ReturnIndexedArray) {
        std::vector<Value> indexes;
        for (size_t i : order)
            indexes.push_back(Value(double(i)));
        return Value(rt.NewArray(std::move(indexes)));
    }
    std::vector<Value> sorted;
    for (size_t i : order)
        sorted.push_back(items[i]);
    SetElements(rt, self, sorted);
    return self;
}

} // namespace

void InstallArray(Runtime& rt) {
    Object* proto = rt.NewObject();
    rt.arrayProto = proto;
    auto make = [](Runtime& rt, const Value&, Args args) -> Value {
        if (args.size() == 1 && args[0].IsNumber()) {
            Object* a = rt.NewArray();
            double n = args[0].Number();
            if (n >= 0 && n < 4294967296.0)
                rt.SetMember(Value(a), "length", Value(std::trunc(n)));
            return Value(a);
        }
        return Value(rt.NewArray(std::vector<Value>(args.begin(), args.end())));
    };
    rt.arrayCtor = rt.NewClass(make, proto, make);
    rt.DefineBuiltin(rt.global, "Array", Value(rt.arrayCtor));
    rt.DefineBuiltin(rt.arrayCtor, "CASEINSENSITIVE", Value(1.0));
    rt.DefineBuiltin(rt.arrayCtor, "DESCENDING", Value(2.0));
    rt.DefineBuiltin(rt.arrayCtor, "UNIQUESORT", Value(4.0));
    rt.DefineBuiltin(rt.arrayCtor, "RETURNINDEXEDARRAY", Value(8.0));
    rt.DefineBuiltin(rt.arrayCtor, "NUMERIC", Value(16.0));

    rt.DefineMethod(proto, "push", [](Runtime& rt, const Value& self, Args args) -> Value {
        size_t n = Length(rt, self);
        for (const Value& v : args)
            rt.SetMember(self, std::to_string(n++), v);
        rt.SetMember(self, "length", Value(double(n)));
        return Value(double(n));
    });
    rt.DefineMethod(proto, "pop", [](Runtime& rt, const Value& self, Args) -> Value {
        size_t n = Length(rt, self);
        if (n == 0)
            return Value();
        Value v = rt.GetMember(self, std::to_string(n - 1));
        rt.SetMember(self, "length", Value(double(n - 1)));
        return v;
    });
    rt.DefineMethod(proto, "shift", [](Runtime& rt, const Value& self, Args) -> Value {
        std::vector<Value> items = Elements(rt, self);
        if (items.empty())
            return Value();
        Value first = items.front();
        items.erase(items.begin());
        SetElements(rt, self, items);
        return first;
    });
    rt.DefineMethod(proto, "unshift", [](Runtime& rt, const Value& self, Args args) -> Value {
        std::vector<Value> items = Elements(rt, self);
        items.insert(items.begin(), args.begin(), args.end());
        SetElements(rt, self, items);
        return Value(double(items.size()));
    });
    rt.DefineMethod(proto, "reverse", [](Runtime& rt, const Value& self, Args) -> Value {
        std::vector<Value> items = Elements(rt, self);
        std::reverse(items.begin(), items.end());
        SetElements(rt, self, items);
        return self;
    });
    rt.DefineMethod(proto, "join", [](Runtime& rt, const Value& self, Args args) -> Value {
        std::string separator = args.empty() || args[0].IsUndefined() ? "," : rt.ToString(args[0]);
        return Value(Join(rt, self, separator));
    });
    rt.DefineMethod(proto, "toString", [](Runtime& rt, const Value& self, Args) -> Value {
        return Value(Join(rt, self, ","));
    });
    rt.DefineMethod(proto, "concat", [](Runtime& rt, const Value& self, Args args) -> Value {
        std::vector<Value> items = Elements(rt, self);
        for (const Value& v : args) {
            if (Object* o = v.Obj(); o && o->kind == ObjectKind::Array) {
                auto more = Elements(rt, v);
                items.insert(items.end(), more.begin(), more.end());
            } else {
                items.push_back(v);
            }
        }
        return Value(rt.NewArray(std::move(items)));
    });
    rt.DefineMethod(proto, "slice", [](Runtime& rt, const Value& self, Args args) -> Value {
        std::vector<Value> items = Elements(rt, self);
        size_t start = size_t(Relative(rt, Arg(args, 0), items.size(), 0));
        size_t end = size_t(Relative(rt, Arg(args, 1), items.size(), double(items.size())));
        std::vector<Value> out;
        for (size_t i = start; i < end; ++i)
            out.push_back(items[i]);
        return Value(rt.NewArray(std::move(out)));
    });
    rt.DefineMethod(proto, "splice", [](Runtime& rt, const Value& self, Args args) -> Value {
        if (args.empty())
            return Value();
        std::vector<Value> items = Elements(rt, self);
        size_t start = size_t(Relative(rt, args[0], items.size(), 0));
        size_t count = items.size() - start;
        if (args.size() > 1) {
            double c = rt.ToNumber(args[1]);
            if (std::isnan(c) || c < 0)
                c = 0;
            count = size_t(std::min(c, double(items.size() - start)));
        }
        std::vector<Value> removed(items.begin() + start, items.begin() + start + count);
        items.erase(items.begin() + start, items.begin() + start + count);
        if (args.size() > 2)
            items.insert(items.begin() + start, args.begin() + 2, args.end());
        SetElements(rt, self, items);
        return Value(rt.NewArray(std::move(removed)));
    });
    rt.DefineMethod(proto, "sort", [](Runtime& rt, const Value& self, Args args) -> Value {
        std::vector<Value> items = Elements(rt, self);
        Value compareFn;
        int flags = 0;
        if (!args.empty() && args[0].Obj() && args[0].Obj()->IsFunction()) {
            compareFn = args[0];
            if (args.size() > 1)
                flags = rt.ToInt(args[1]);
        } else if (!args.empty()) {
            flags = rt.ToInt(args[0]);
        }
        if (compareFn.IsObject()) {
            return SortItems(rt, self, std::move(items), flags,
                             [&](const Value& a, const Value& b) {
                                 Value pair[] = {a, b};
                                 double r = rt.ToNumber(rt.Call(compareFn, Value(), pair));
                                 return std::isnan(r) ? 0 : r < 0 ? -1 : r > 0 ? 1 : 0;
                             });
        }
        return SortItems(rt, self, std::move(items), flags, [&](const Value& a, const Value& b) {
            return CompareValues(rt, a, b, flags);
        });
    });
    rt.DefineMethod(proto, "sortOn", [](Runtime& rt, const Value& self, Args args) -> Value {
        std::vector<Value> items = Elements(rt, self);
        std::vector<std::string> fields;
        std::vector<int> fieldFlags;
        if (Object* list = Arg(args, 0).Obj(); list && list->kind == ObjectKind::Array) {
            for (const Value& v : Elements(rt, Arg(args, 0)))
                fields.push_back(rt.ToString(v));
        } else if (!Arg(args, 0).IsUndefined()) {
            fields.push_back(rt.ToString(Arg(args, 0)));
        }
        int flags = 0;
        if (Object* list = Arg(args, 1).Obj(); list && list->kind == ObjectKind::Array) {
            for (const Value& v : Elements(rt, Arg(args, 1)))
                fieldFlags.push_back(rt.ToInt(v));
        } else if (args.size() > 1) {
            flags = rt.ToInt(args[1]);
        }
        if (fieldFlags.size() != fields.size())
            fieldFlags.assign(fields.size(), flags);
        else if (!fieldFlags.empty())
            flags = fieldFlags[0];
        return SortItems(rt, self, std::move(items), flags, [&](const Value& a, const Value& b) {
            for (size_t i = 0; i < fields.size(); ++i) {
                int f = fieldFlags[i];
                int c =
                    CompareValues(rt, rt.GetMember(a, fields[i]), rt.GetMember(b, fields[i]), f);
                if ((f & SortFlag::Descending) != (flags & SortFlag::Descending))
                    c = -c;
                if (c != 0)
                    return c;
            }
            return 0;
        });
    });
}

} // namespace core::avm1
