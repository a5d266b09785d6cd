// Array: elements are the properties "0", "1"... of an object, with a length that follows the
// highest index written. The methods work on any object (an array-like one too), reading
// elements as plain own values, as Flash's do.

#include "engine/core/avm1/Runtime.h"

#include <algorithm>
#include <cmath>

namespace core::avm1 {

namespace {

namespace SortFlag {
// The values match the Array.CASEINSENSITIVE … NUMERIC constants that InstallArray defines, and
// they combine as bits: 18 is Numeric | Descending.
enum : int {
    CaseInsensitive = 1,
    Descending = 2,
    UniqueSort = 4,
    ReturnIndexedArray = 8,
    Numeric = 16
};
}

// Longer (or negative-length) arrays are walked only this far: a script may set any length.
constexpr int32_t kMaxWalk = 1 << 20;

// Only an own "length" property is read, found case-insensitively when the runtime is caseless. It
// goes through ToNumber and then ToInt32, so it may come out negative or wrapped, and a null
// object or a missing property gives 0.
int32_t Length(Runtime& rt, Object* o) {
    Property* p = o ? o->Find("length", rt.Caseless()) : nullptr;
    return p ? ToInt32(rt.ToNumber(p->value)) : 0;
}

// Walk bounds every loop over elements: a length of -5 walks nothing, and 3,000,000 walks only
// 1,048,576 elements.
int32_t Walk(int32_t length) {
    return std::clamp(length, 0, kMaxWalk);
}

std::string Key(int32_t i) {
    return std::to_string(i);
}

// Only own properties count here, with no prototype chain; a missing index reads as an undefined
// Value, so holes and undefined elements look the same.
Value Get(Runtime& rt, Object* o, int32_t i) {
    Property* p = o->Find(Key(i), rt.Caseless());
    return p ? p->value : Value();
}

bool Has(Runtime& rt, Object* o, int32_t i) {
    return o->Find(Key(i), rt.Caseless()) != nullptr;
}

// An Array object also goes through ArrayPropertySet before the own property is looked up. An
// existing read-only element keeps its value, and an absent index is defined anew.
void Set(Runtime& rt, Object* o, int32_t i, const Value& v) {
    std::string key = Key(i);
    if (o->kind == ObjectKind::Array)
        ArrayPropertySet(rt, o, key, v);
    if (Property* p = o->Find(key, rt.Caseless())) {
        if (!(p->flags & PropFlag::ReadOnly))
            p->value = v;
    } else {
        o->Define(key, v, rt.Caseless());
    }
}

void Delete(Runtime& rt, Object* o, int32_t i) {
    o->Remove(Key(i), rt.Caseless());
}

// Real arrays change length through SetArrayLength. Any other object just gets a plain "length"
// number, written without looking at its flags.
void SetLength(Runtime& rt, Object* o, int32_t length) {
    if (o->kind == ObjectKind::Array) {
        rt.SetArrayLength(o, length);
    } else if (Property* p = o->Find("length", rt.Caseless())) {
        p->value = Value(double(length));
    } else {
        o->Define("length", Value(double(length)), rt.Caseless());
    }
}

// A negative index counts back from the end and stops at 0, and a positive one stops at the
// length. With length 5, -2 gives 3, -9 gives 0 and 7 gives 5.
int32_t Absolute(int32_t index, int32_t length) {
    return index < 0 ? std::max(index + length, 0) : std::min(index, length);
}

// Lower case for the alphabets a movie's text most often uses (Latin, Greek, Cyrillic).
std::u32string Folded(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        // The lead byte gives the sequence length: 110xxxxx gives 2, 1110xxxx gives 3 and 11110xxx
        // gives 4. A stray continuation byte or an invalid lead byte is taken as one code unit on
        // its own.
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        char32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        // A sequence cut short by the end of the string keeps the bits gathered so far. The `i +=
        // n` below then steps past the end, which ends the loop.
        for (int k = 1; k < n && i + k < s.size(); ++k)
            cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        // Upper case ranges are shifted to lower case: A–Z, Latin-1 À–Þ except ×, Greek Α–Ω except
        // the unassigned 0x3A2, and Cyrillic А–Я each move up by 32 (É 0xC9 becomes 0xE9). Ѐ–Џ
        // move up by 80, to ѐ–џ.
        if ((cp >= 'A' && cp <= 'Z') || (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) ||
            (cp >= 0x391 && cp <= 0x3A9 && cp != 0x3A2) || (cp >= 0x410 && cp <= 0x42F))
            cp += 32;
        else if (cp >= 0x400 && cp <= 0x40F)
            cp += 80;
        out += cp;
        i += n;
    }
    return out;
}

// Turns a compare function's number into -1, 0 or 1; NaN and both zeros count as equal.
int Sign(double d) {
    return std::isnan(d) || d == 0 ? 0 : d < 0 ? -1 : 1;
}

// The order of two elements as sort compares them without a function.
int CompareDefault(Runtime& rt, const Value& a, const Value& b, int flags) {
    int result;
    // Numbers are compared as numbers only when NUMERIC is set and both values are numbers. With
    // NUMERIC, 10 against "9" still falls to the string path, where "10" sorts before "9".
    if ((flags & SortFlag::Numeric) && a.IsNumber() && b.IsNumber()) {
        double x = a.Number(), y = b.Number();
        result = x < y ? -1 : x > y ? 1 : 0; // NaN is equal to everything
    } else {
        std::string x = rt.ToString(a), y = rt.ToString(b);
        if (flags & SortFlag::CaseInsensitive) {
            std::u32string fx = Folded(x), fy = Folded(y);
            result = fx < fy ? -1 : fx > fy ? 1 : 0;
        } else {
            // This is a byte-wise comparison of the strings. UTF-8 byte order follows code point
            // order, and all upper case ASCII sorts before lower case, so "B" comes before "a".
            result = x < y ? -1 : x > y ? 1 : 0;
        }
    }
    // Descending is applied here by negation. SortElements removes it for sort(), so only sortOn's
    // comparisons and the unique check see it.
    return (flags & SortFlag::Descending) ? -result : result;
}

using Element = std::pair<int32_t, Value>;
using Compare = std::function<int(const Value&, const Value&, int)>;

// Flash's quicksort: the leftmost element is the pivot, the lower part is sorted before the
// higher one. Its order of equal elements (and of an inconsistent comparison) is what movies
// see, so it is kept as it is; a stack of ranges stands in for recursion, and the script time
// limit covers a long sort.
void QuickSort(Runtime& rt, std::span<Element> all, const Compare& compare, int flags) {
    // Each comparison counts as one action, so a long sort or a slow compare function runs into
    // the script time limit.
    auto less = [&](const Value& a, const Value& b) {
        rt.CountAction();
        return compare(a, b, flags);
    };
    // Ranges are half-open [from, to) offsets into `all`.
    std::vector<std::pair<size_t, size_t>> ranges{{0, all.size()}};
    while (!ranges.empty()) {
        auto [from, to] = ranges.back();
        ranges.pop_back();
        std::span<Element> items = all.subspan(from, to - from);
        if (items.size() < 2)
            continue;
        // Two elements are swapped only when the compare result is above 0, so equal pairs keep
        // their order.
        if (items.size() == 2) {
            if (less(items[0].second, items[1].second) > 0)
                std::swap(items[0], items[1]);
            continue;
        }
        // The pivot stays at items[0] during partitioning, because swaps only touch indices 1 and
        // up. It is copied so the comparisons never read through a slot that is moving.
        const Value pivot = items[0].second;
        size_t left = 1, right = items.size() - 1;
        for (;;) {
            // `left` skips elements the pivot compares greater than and stops at the last index.
            // `right` skips elements at or above the pivot and stops at 0. Tracing [3,1,2]: left
            // stops at 2, right stays at 2, and the pivot swap gives [2,1,3]. The lower range
            // [2,1] is then swapped to [1,2].
            while (left < items.size() - 1 && less(pivot, items[left].second) > 0)
                ++left;
            while (right > 0 && less(pivot, items[right].second) <= 0)
                --right;
            if (left >= right)
                break;
            std::swap(items[left], items[right]);
        }
        // The pivot lands at `right`: everything before it compared below the pivot, and
        // everything after it compared at or above.
        std::swap(items[0], items[right]);
        ranges.emplace_back(from + right + 1, to); // higher part, after
        // The stack is last-in first-out, so the range pushed last, the lower one, is sorted
        // first, as Flash's recursion would.
        ranges.emplace_back(from, from + right);   // lower part, first
    }
}

// Elements are copied out with their original indices, so the sort works on a snapshot. Getters or
// compare functions that change the array do not disturb it.
Value SortElements(Runtime& rt, Object* self, const Compare& compare, int flags, bool sortOn) {
    int32_t length = Walk(Length(rt, self));
    std::vector<Element> items;
    items.reserve(size_t(length));
    for (int32_t i = 0; i < length; ++i)
        items.emplace_back(i, Get(rt, self, i));
    // sort() sorts ascending and reverses; sortOn compares each field in its own direction.
    bool descending = flags & SortFlag::Descending;
    if (!sortOn)
        flags &= ~SortFlag::Descending;
    QuickSort(rt, items, compare, flags);
    if (!sortOn && descending)
        std::reverse(items.begin(), items.end());
    // After sorting, adjacent elements are compared once more. Any equal pair makes the call
    // return 0, and self is left untouched. For sort() this check uses the default comparison even
    // when a compare function was given.
    if (flags & SortFlag::UniqueSort) {
        for (size_t i = 0; i + 1 < items.size(); ++i) {
            int c = sortOn ? compare(items[i].second, items[i + 1].second, flags)
                           : CompareDefault(rt, items[i].second, items[i + 1].second, flags);
            if (c == 0)
                return Value(0.0);
        }
    }
    // The original indices come back in sorted order and self is not written: ["b","a","c"] gives
    // [1,0,2].
    if (flags & SortFlag::ReturnIndexedArray) {
        std::vector<Value> indexes;
        for (const Element& e : items)
            indexes.push_back(Value(double(e.first)));
        return Value(rt.NewArray(std::move(indexes)));
    }
    // Elements are written back through Set, so holes become undefined and read-only elements keep
    // their value. The length is not touched.
    for (size_t i = 0; i < items.size(); ++i)
        Set(rt, self, int32_t(i), items[i].second);
    return Value(self);
}

// Holes read as undefined and are converted through ToString like any other value.
Value Join(Runtime& rt, Object* self, const std::string& separator) {
    int32_t length = Walk(Length(rt, self));
    std::string out;
    for (int32_t i = 0; i < length; ++i) {
        if (i)
            out += separator;
        out += rt.ToString(Get(rt, self, i));
        // The joined string is capped at 64 MiB (67,108,864 bytes); past that the script stops
        // with a ScriptAbort.
        if (out.size() > (64u << 20))
            throw ScriptAbort{"A script in this movie built a string too large."};
    }
    return Value(out);
}

} // namespace

void InstallArray(Runtime& rt) {
    Object* proto = rt.NewObject();
    rt.arrayProto = proto;
    // The same function serves as both the call and the construct behaviour, so Array(3) and new
    // Array(3) act alike.
    auto make = [](Runtime& rt, const Value&, Args args) -> Value {
        // Only a single number argument sets a length. Array("5") makes a one-element array
        // holding "5".
        if (args.size() == 1 && args[0].IsNumber()) {
            // new Array(n): no elements, length n (any 32-bit number, even negative).
            Object* a = rt.NewArray();
            double n = args[0].Number();
            // The double is clamped to the int32 range and truncated, with NaN giving 0: 2.7 gives
            // length 2, -1 gives -1, and 1e12 gives 2147483647.
            int32_t length = std::isnan(n)          ? 0
                             : n >= 2147483647.0    ? 2147483647
                             : n <= -2147483648.0   ? int32_t(-2147483647 - 1)
                                                    : int32_t(n);
            rt.SetArrayLength(a, length);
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

    // Each method wraps `fn` so that a non-object `this` answers undefined. The flags are then
    // reset to DontEnum | DontDelete, which keeps the methods out of for..in and undeletable.
    auto method = [&](const char* name, Value (*fn)(Runtime&, Object*, Args)) {
        rt.DefineMethod(proto, name, [fn](Runtime& rt, const Value& self, Args args) -> Value {
            Object* o = self.Obj();
            return o ? fn(rt, o, args) : Value();
        });
        if (Property* p = proto->Find(name, rt.Caseless()))
            p->flags = PropFlag::DontEnum | PropFlag::DontDelete;
    };
    // push does not bound the length with Walk; elements go at length, length+1… and the sum
    // becomes the new length, which is returned.
    method("push", [](Runtime& rt, Object* self, Args args) -> Value {
        int32_t length = Length(rt, self);
        for (size_t i = 0; i < args.size(); ++i)
            Set(rt, self, length + int32_t(i), args[i]);
        int32_t now = length + int32_t(args.size());
        SetLength(rt, self, now);
        return Value(double(now));
    });
    method("unshift", [](Runtime& rt, Object* self, Args args) -> Value {
        int32_t length = Walk(Length(rt, self));
        int32_t now = length + int32_t(args.size());
        // Elements move from the highest index down, so each one is read before an earlier element
        // overwrites it. Holes move as deletions. With length 2 and one argument, index 1 goes to
        // 2, index 0 goes to 1, and the argument fills index 0.
        for (int32_t i = 0; i < length; ++i) {
            int32_t from = length - i - 1, to = now - i - 1;
            if (Has(rt, self, from))
                Set(rt, self, to, Get(rt, self, from));
            else
                Delete(rt, self, to);
        }
        for (size_t i = 0; i < args.size(); ++i)
            Set(rt, self, int32_t(i), args[i]);
        // Only real Array objects get the new length. An array-like object keeps its old "length"
        // property.
        if (self->kind == ObjectKind::Array)
            SetLength(rt, self, now);
        return Value(double(now));
    });
    method("shift", [](Runtime& rt, Object* self, Args) -> Value {
        int32_t length = Length(rt, self);
        if (length == 0)
            return Value();
        // The elements are written anew from index 0 (holes become undefined), as Flash does;
        // undeletable and read-only ones keep their place and value.
        std::vector<Value> items;
        // The elements are collected before anything is written, so the rewrite never reads a slot
        // it has already overwritten.
        for (int32_t i = 0; i < Walk(length); ++i)
            items.push_back(Get(rt, self, i));
        Value first = items.empty() ? Value() : items.front();
        // The length goes to 0 before the rewrite and to length-1 after it. The second step also
        // applies to array-likes, through SetLength.
        SetLength(rt, self, 0);
        for (size_t i = 1; i < items.size(); ++i)
            Set(rt, self, int32_t(i - 1), items[i]);
        SetLength(rt, self, length - 1);
        return first;
    });
    method("pop", [](Runtime& rt, Object* self, Args) -> Value {
        int32_t length = Length(rt, self);
        if (length == 0)
            return Value();
        // The last element is read before it is deleted. As with unshift, only a real Array gets
        // its length lowered.
        Value last = Get(rt, self, length - 1);
        Delete(rt, self, length - 1);
        if (self->kind == ObjectKind::Array)
            SetLength(rt, self, length - 1);
        return last;
    });
    method("reverse", [](Runtime& rt, Object* self, Args) -> Value {
        int32_t length = Walk(Length(rt, self));
        for (int32_t low = 0; low < length / 2; ++low) {
            int32_t high = length - low - 1;
            // Presence and values at both ends are read before either end is written, so a hole
            // moves to the mirrored index. With length 5 the pairs are (0,4) and (1,3), and index
            // 2 stays in place.
            bool hasLow = Has(rt, self, low), hasHigh = Has(rt, self, high);
            Value lowValue = Get(rt, self, low), highValue = Get(rt, self, high);
            if (hasHigh)
                Set(rt, self, low, highValue);
            else
                Delete(rt, self, low);
            if (hasLow)
                Set(rt, self, high, lowValue);
            else
                Delete(rt, self, high);
        }
        return Value(self);
    });
    method("join", [](Runtime& rt, Object* self, Args args) -> Value {
        std::string separator = args.empty() ? "," : rt.ToString(args[0]);
        return Join(rt, self, separator);
    });
    method("toString", [](Runtime& rt, Object* self, Args) -> Value {
        return Join(rt, self, ",");
    });
    method("slice", [](Runtime& rt, Object* self, Args args) -> Value {
        int32_t length = Length(rt, self);
        // Both bounds are resolved through Absolute, and a missing end means the length. With
        // length 5, slice(-2) copies indices 3 and 4; an end at or before the start gives an empty
        // array. At most kMaxWalk elements are copied.
        int32_t start = Absolute(rt.ToInt(Arg(args, 0)), length);
        int32_t end =
            Arg(args, 1).IsUndefined() ? length : Absolute(rt.ToInt(Arg(args, 1)), length);
        std::vector<Value> out;
        for (int32_t i = start; i < end && i - start < kMaxWalk; ++i)
            out.push_back(Get(rt, self, i));
        return Value(rt.NewArray(std::move(out)));
    });
    method("splice", [](Runtime& rt, Object* self, Args args) -> Value {
        // With no arguments, or with a negative count, splice changes nothing and answers
        // undefined rather than an array.
        if (args.empty())
            return Value();
        int32_t length = Walk(Length(rt, self));
        int32_t start = Absolute(rt.ToInt(args[0]), length);
        int32_t count = length - start;
        if (args.size() > 1) {
            count = rt.ToInt(args[1]);
            if (count < 0)
                return Value();
            count = std::min(count, length - start);
        }
        std::vector<Value> removed;
        for (int32_t i = 0; i < count; ++i)
            removed.push_back(Get(rt, self, start + i));
        Args items = args.size() > 2 ? args.subspan(2) : Args();
        int32_t added = int32_t(items.size());
        auto move = [&](int32_t i) {
            if (Has(rt, self, i))
                Set(rt, self, i - count + added, Get(rt, self, i));
            else
                Delete(rt, self, i - count + added);
        };
        // When the array grows, the tail moves from the back, so no source is overwritten before
        // it is read; when it shrinks, the tail moves from the front. splice(1,2,"x") on length 5
        // moves index 3 to 2 and index 4 to 3, writes "x" at 1 and sets length 4.
        if (added > count) {
            for (int32_t i = length - 1; i >= start + count; --i)
                move(i);
        } else {
            for (int32_t i = start + count; i < length; ++i)
                move(i);
        }
        for (int32_t i = 0; i < added; ++i)
            Set(rt, self, start + i, items[size_t(i)]);
        SetLength(rt, self, length - count + added);
        return Value(rt.NewArray(std::move(removed)));
    });
    method("concat", [](Runtime& rt, Object* self, Args args) -> Value {
        std::vector<Value> out;
        auto add = [&](const Value& v) {
            Object* o = v.Obj();
            // Only ObjectKind::Array values are spread, and only one level deep. Array-likes and
            // non-array values are added as single elements, and so is self when it is not an
            // Array.
            if (o && o->kind == ObjectKind::Array) {
                int32_t length = Walk(Length(rt, o));
                for (int32_t i = 0; i < length; ++i)
                    out.push_back(Get(rt, o, i));
            } else {
                out.push_back(v);
            }
        };
        add(Value(self));
        for (const Value& v : args)
            add(v);
        return Value(rt.NewArray(std::move(out)));
    });
    method("sort", [](Runtime& rt, Object* self, Args args) -> Value {
        // sort(flags) or sort(compareFunction, flags); anything else sorts nothing.
        Value compareFn;
        int flags = 0;
        if (!args.empty()) {
            // Any object in the first place is taken as the compare function, with flags only from
            // a numeric second argument.
            if (args[0].IsObject()) {
                compareFn = args[0];
                if (args.size() > 1 && args[1].IsNumber())
                    flags = ToInt32(args[1].Number());
            } else if (args[0].IsNumber()) {
                // With numbers only, the second number wins when there is one: sort(1, 16) sorts
                // with flags 16.
                const Value& n = args.size() > 1 && args[1].IsNumber() ? args[1] : args[0];
                flags = ToInt32(n.Number());
            } else {
                return Value();
            }
        }
        if (compareFn.IsObject()) {
            return SortElements(
                rt, self,
                [&](const Value& a, const Value& b, int) {
                    Value pair[] = {a, b};
                    // The compare function is called with an undefined `this`. Its answer goes
                    // through ToNumber and Sign, so NaN or a non-number means equal.
                    return Sign(rt.ToNumber(rt.Call(compareFn, Value(), pair)));
                },
                flags, false);
        }
        return SortElements(
            rt, self,
            [&](const Value& a, const Value& b, int f) { return CompareDefault(rt, a, b, f); },
            flags, false);
    });
    method("sortOn", [](Runtime& rt, Object* self, Args args) -> Value {
        if (args.empty())
            return Value();
        std::vector<std::pair<std::string, int>> fields;
        if (Object* names = args[0].Obj()) {
            // An object that is not an Array gives a plain default sort of whole elements with no
            // flags, and the field names are not used.
            if (names->kind != ObjectKind::Array) {
                return SortElements(
                    rt, self,
                    [&](const Value& a, const Value& b, int f) {
                        return CompareDefault(rt, a, b, f);
                    },
                    0, true);
            }
            int32_t count = Walk(Length(rt, names));
            // An empty list of field names returns self without sorting.
            if (count <= 0)
                return Value(self);
            for (int32_t i = 0; i < count; ++i)
                fields.emplace_back(rt.ToString(Get(rt, names, i)), 0);
            Object* options = Arg(args, 1).Obj();
            // A flags array applies field by field only when its length equals the number of
            // names; otherwise a non-object second argument gives the same flags to every field.
            if (options && options->kind == ObjectKind::Array && Length(rt, options) == count) {
                for (int32_t i = 0; i < count; ++i)
                    fields[size_t(i)].second = rt.ToInt(Get(rt, options, i));
            } else if (args.size() > 1 && !args[1].IsObject()) {
                for (auto& field : fields)
                    field.second = rt.ToInt(args[1]);
            }
        } else {
            // A non-object first argument is a single field name, with flags from a numeric second
            // argument.
            int flags = args.size() > 1 && args[1].IsNumber() ? ToInt32(args[1].Number()) : 0;
            fields.emplace_back(rt.ToString(args[0]), flags);
        }
        // The first field's flags reach SortElements, so UNIQUESORT and RETURNINDEXEDARRAY are
        // taken from that field alone.
        int mainFlags = fields[0].second;
        return SortElements(
            rt, self,
            [&](const Value& a, const Value& b, int f) {
                Object* x = a.Obj();
                Object* y = b.Obj();
                // An element that is not an object is compared whole, using the first field's
                // flags.
                if (!x || !y)
                    return CompareDefault(rt, a, b, f);
                // Fields are compared in order and the first nonzero result decides; a field
                // missing from an element compares as undefined.
                for (const auto& [name, flags] : fields) {
                    Property* px = x->Find(name, rt.Caseless());
                    Property* py = y->Find(name, rt.Caseless());
                    int c = CompareDefault(rt, px ? px->value : Value(), py ? py->value : Value(),
                                           flags);
                    if (c != 0)
                        return c;
                }
                return 0;
            },
            mainFlags, true);
    });
}

} // namespace core::avm1
