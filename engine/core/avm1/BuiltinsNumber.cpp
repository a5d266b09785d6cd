// Number, Boolean and Math.

#include "engine/core/avm1/Runtime.h"

#include <cfloat>
#include <cmath>
#include <random>

namespace core::avm1 {

namespace {

// One Mersenne Twister per thread, seeded once from std::random_device on first use in that
// thread. Math.random draws from it, so sequences differ between runs, and no script can seed it.
std::mt19937& Generator() {
    static thread_local std::mt19937 generator(std::random_device{}());
    return generator;
}

using MathFn = double (*)(double);

} // namespace

// Number and Boolean each give NewClass two callbacks. One yields a bare primitive; the other
// converts the same primitive and boxes it with ToObject. Math is a plain object holding constants
// and functions, with no class.
void InstallNumberBooleanMath(Runtime& rt) {
    // ---- Number ----
    Object* numberProto = rt.NewObject();
    rt.numberProto = numberProto;
    Object* number = rt.NewClass(
        [](Runtime& rt, const Value&, Args args) -> Value {
            // With no argument the result is 0, not NaN. A present argument, even undefined, goes
            // through ToNumber.
            return Value(args.empty() ? 0.0 : rt.ToNumber(args[0]));
        },
        numberProto,
        [](Runtime& rt, const Value&, Args args) -> Value {
            return Value(rt.ToObject(Value(args.empty() ? 0.0 : rt.ToNumber(args[0]))));
        });
    rt.DefineBuiltin(rt.global, "Number", Value(number));
    // These flags keep a property out of enumeration, make it undeletable and read-only. Math's
    // constants below reuse them.
    uint8_t constant = PropFlag::DontEnum | PropFlag::DontDelete | PropFlag::ReadOnly;
    rt.DefineBuiltin(number, "MAX_VALUE", Value(DBL_MAX), constant);
    // This is the smallest positive subnormal double, far below DBL_MIN, which is only the
    // smallest normal one.
    rt.DefineBuiltin(number, "MIN_VALUE", Value(4.9406564584124654e-324), constant);
    rt.DefineBuiltin(number, "NaN", Value(NAN), constant);
    rt.DefineBuiltin(number, "NEGATIVE_INFINITY", Value(-INFINITY), constant);
    rt.DefineBuiltin(number, "POSITIVE_INFINITY", Value(INFINITY), constant);
    // A Number wrapper object yields its stored primitive directly. Anything else, including
    // another kind of object, goes through ToNumber, so the methods still return a number when
    // called on a foreign this.
    auto primitiveNumber = [](Runtime& rt, const Value& self) {
        if (Object* o = self.Obj(); o && o->kind == ObjectKind::Number)
            return o->primitive.Number();
        return rt.ToNumber(self);
    };
    rt.DefineMethod(numberProto, "toString",
                    [primitiveNumber](Runtime& rt, const Value& self, Args args) -> Value {
                        double n = primitiveNumber(rt, self);
                        // A missing or undefined radix means 10. Any other value goes through
                        // ToInt and is handed to NumberToRadix unchecked here.
                        int radix = args.empty() || args[0].IsUndefined() ? 10 : rt.ToInt(args[0]);
                        return Value(NumberToRadix(n, radix));
                    });
    rt.DefineMethod(numberProto, "valueOf",
                    [primitiveNumber](Runtime& rt, const Value& self, Args) -> Value {
                        return Value(primitiveNumber(rt, self));
                    });

    // ---- Boolean ----
    Object* booleanProto = rt.NewObject();
    rt.booleanProto = booleanProto;
    Object* boolean = rt.NewClass(
        [](Runtime& rt, const Value&, Args args) -> Value {
            if (args.empty())
                return Value(); // Boolean() converts nothing
            return Value(rt.ToBoolean(args[0]));
        },
        booleanProto,
        [](Runtime& rt, const Value&, Args args) -> Value {
            // The boxing callback treats a missing argument as false, while the primitive callback
            // above returns undefined for it.
            return Value(rt.ToObject(Value(!args.empty() && rt.ToBoolean(args[0]))));
        });
    rt.DefineBuiltin(rt.global, "Boolean", Value(boolean));
    // Same as primitiveNumber: a Boolean wrapper gives its stored flag, and anything else goes
    // through ToBoolean.
    auto primitiveBool = [](Runtime& rt, const Value& self) {
        if (Object* o = self.Obj(); o && o->kind == ObjectKind::Boolean)
            return o->primitive.Bool();
        return rt.ToBoolean(self);
    };
    rt.DefineMethod(booleanProto, "toString",
                    [primitiveBool](Runtime& rt, const Value& self, Args) -> Value {
                        return Value(primitiveBool(rt, self) ? "true" : "false");
                    });
    rt.DefineMethod(booleanProto, "valueOf",
                    [primitiveBool](Runtime& rt, const Value& self, Args) -> Value {
                        return Value(primitiveBool(rt, self));
                    });

    // ---- Math ----
    Object* math = rt.NewObject();
    rt.DefineBuiltin(rt.global, "Math", Value(math));
    struct Constant {
        const char* name;
        double value;
    };
    for (Constant c : {Constant{"E", M_E},
                       {"LN10", M_LN10},
                       {"LN2", M_LN2},
                       {"LOG10E", M_LOG10E},
                       {"LOG2E", M_LOG2E},
                       {"PI", M_PI},
                       {"SQRT1_2", M_SQRT1_2},
                       {"SQRT2", M_SQRT2}})
        rt.DefineBuiltin(math, c.name, Value(c.value), constant);
    struct Unary {
        const char* name;
        MathFn fn;
    };
    // The lambdas capture nothing, so each converts to a plain MathFn pointer. round is floor(x +
    // 0.5), so halves go toward positive infinity: 2.5 gives 3, -2.5 gives floor(-2.0) = -2.
    for (Unary u : {Unary{"abs", [](double x) { return std::fabs(x); }},
                    {"acos", [](double x) { return std::acos(x); }},
                    {"asin", [](double x) { return std::asin(x); }},
                    {"atan", [](double x) { return std::atan(x); }},
                    {"ceil", [](double x) { return std::ceil(x); }},
                    {"cos", [](double x) { return std::cos(x); }},
                    {"exp", [](double x) { return std::exp(x); }},
                    {"floor", [](double x) { return std::floor(x); }},
                    {"log", [](double x) { return std::log(x); }},
                    {"round", [](double x) { return std::floor(x + 0.5); }},
                    {"sin", [](double x) { return std::sin(x); }},
                    {"sqrt", [](double x) { return std::sqrt(x); }},
                    {"tan", [](double x) { return std::tan(x); }}}) {
        // The pointer is copied into the closure because u only lives for this loop pass.
        MathFn fn = u.fn;
        rt.DefineMethod(math, u.name, [fn](Runtime& rt, const Value&, Args args) -> Value {
            // A missing argument gives NaN without calling fn. A third or later argument is never
            // converted.
            if (args.empty())
                return Value(NAN);
            double x = rt.ToNumber(args[0]);
            if (args.size() > 1)
                rt.ToNumber(args[1]); // Flash converts a second argument too (valueOf runs)
            return Value(fn(x));
        });
    }
    rt.DefineMethod(math, "atan2", [](Runtime& rt, const Value&, Args args) -> Value {
        // With one argument the result is NaN, and that argument is not converted at all.
        if (args.size() < 2)
            return Value(NAN);
        // Arguments convert left to right (their valueOf runs in that order).
        double y = rt.ToNumber(args[0]);
        double x = rt.ToNumber(args[1]);
        return Value(std::atan2(y, x));
    });
    rt.DefineMethod(math, "pow", [](Runtime& rt, const Value&, Args args) -> Value {
        // A missing argument is NaN. From SWF 7, as in C, 1 to any power (NaN too) is 1;
        // older movies keep ECMA's rule that a NaN exponent gives NaN.
        double base = args.empty() ? NAN : rt.ToNumber(args[0]);
        double exponent = args.size() < 2 ? NAN : rt.ToNumber(args[1]);
        // The version check comes after both conversions, so valueOf still runs. Before version 7,
        // pow(1, NaN) is NaN; from 7 std::pow gives 1. pow(NaN, 0) is 1 in every version, since
        // the exponent 0 is not NaN.
        if (std::isnan(exponent) && rt.Version() < 7)
            return Value(NAN);
        return Value(std::pow(base, exponent));
    });
    // Only the first two arguments count; a third is neither compared nor converted. For example,
    // max(3) gives NaN and max(1, 5, 9) gives 5.
    rt.DefineMethod(math, "max", [](Runtime& rt, const Value&, Args args) -> Value {
        // Flash compares two arguments; a missing second one is undefined.
        if (args.empty())
            return Value(-INFINITY);
        double a = rt.ToNumber(args[0]);
        double b = args.size() > 1 ? rt.ToNumber(args[1]) : NAN; // NaN in every version
        // The explicit test is needed because std::max and std::min compare with <, which does not
        // reliably pass a NaN on.
        if (std::isnan(a) || std::isnan(b))
            return Value(NAN);
        return Value(std::max(a, b));
    });
    rt.DefineMethod(math, "min", [](Runtime& rt, const Value&, Args args) -> Value {
        // Flash compares two arguments; a missing second one is undefined.
        if (args.empty())
            return Value(INFINITY);
        double a = rt.ToNumber(args[0]);
        double b = args.size() > 1 ? rt.ToNumber(args[1]) : NAN; // NaN in every version
        if (std::isnan(a) || std::isnan(b))
            return Value(NAN);
        return Value(std::min(a, b));
    });
    // At most two arguments are converted and their results dropped. The distribution yields
    // values in [0, 1), so 1 itself never comes out.
    rt.DefineMethod(math, "random", [](Runtime& rt, const Value&, Args args) -> Value {
        for (size_t i = 0; i < args.size() && i < 2; ++i)
            rt.ToNumber(args[i]); // converted and unused, as in Flash
        return Value(std::uniform_real_distribution<double>(0, 1)(Generator()));
    });
}

} // namespace core::avm1
