// Date: a time in milliseconds since 1970 (UTC); local time is taken as UTC, the zone of
// the machines the engine's tests run on, so that results never depend on the host.

#include "engine/core/avm1/Runtime.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace core::avm1 {

namespace {

constexpr double kMsPerDay = 86400000.0;

// Days since 1970-01-01 of a civil date (proleptic Gregorian), month 0-based.
double DaysFromCivil(double year, double month) {
    // The month may lie outside 0-11: whole years move into the year and the rest is brought into
    // 0-11, so year 2000, month -1 becomes year 1999, month 11.
    double y = year + std::floor(month / 12);
    double m = std::fmod(month, 12);
    if (m < 0)
        m += 12;
    int64_t yi = int64_t(y) - (m < 2);
    int64_t era = (yi >= 0 ? yi : yi - 399) / 400;
    int64_t yoe = yi - era * 400;
    int64_t mp = (int64_t(m) + 9) % 12;
    int64_t doy = (153 * mp + 2) / 5;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return double(era * 146097 + doe - 719468);
}

// A broken-down time in UTC: month is 0-based, day 1-based, and weekday runs from 0 for Sunday,
// the order that DateString's day names use.
struct Civil {
    int64_t year;
    int month, day, hours, minutes, seconds, ms, weekday;
};

Civil ToCivil(double t) {
    // Flooring the day keeps msInDay within 0 to 86399999 even before 1970: t = -1 gives day -1
    // and 86399999 ms, that is 23:59:59.999 on 31 Dec 1969.
    double days = std::floor(t / kMsPerDay);
    double msInDay = t - days * kMsPerDay;
    int64_t z = int64_t(days) + 719468;
    // Counts days in 400-year eras of 146097 days with years starting in March, so January and
    // February sit in the year before until the year is corrected below; day 0 comes out as 1 Jan
    // 1970.
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int d = int(doy - (153 * mp + 2) / 5 + 1);
    int m = int(mp < 10 ? mp + 3 : mp - 9);
    Civil c;
    c.year = y + (m <= 2);
    c.month = m - 1;
    c.day = d;
    int64_t ms = int64_t(msInDay);
    c.hours = int(ms / 3600000);
    c.minutes = int(ms / 60000 % 60);
    c.seconds = int(ms / 1000 % 60);
    c.ms = int(ms % 1000);
    // 1 Jan 1970 was a Thursday, hence the +4; a negative remainder for days before 1970 is moved
    // up by 7, so day -1 gives 3, a Wednesday.
    int64_t wd = (int64_t(days) + 4) % 7;
    c.weekday = int(wd < 0 ? wd + 7 : wd);
    return c;
}

double MakeTime(double year, double month, double day, double h, double mi, double s, double ms) {
    // Any NaN or infinite field makes the whole time NaN; the other fields are truncated toward
    // zero and may overflow into the next, so 25 hours counts as one day and one hour.
    for (double v : {year, month, day, h, mi, s, ms})
        if (std::isnan(v) || std::isinf(v))
            return NAN;
    double days = DaysFromCivil(std::trunc(year), std::trunc(month)) + std::trunc(day) - 1;
    double t = days * kMsPerDay + std::trunc(h) * 3600000 + std::trunc(mi) * 60000 +
               std::trunc(s) * 1000 + std::trunc(ms);
    // Times more than 8.64e15 ms, that is 100,000,000 days, either side of 1970 are invalid.
    if (std::fabs(t) > 8.64e15)
        return NAN;
    return t;
}

double Now() {
    using namespace std::chrono;
    return double(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

double TimeOf(const Value& self) {
    // NaN for anything that is not a Date object, so every getter called on another object yields
    // NaN.
    if (Object* o = self.Obj(); o && o->kind == ObjectKind::Date)
        return o->primitive.Number();
    return NAN;
}

void SetTime(const Value& self, double t) {
    // Objects that are not Dates are left untouched.
    if (Object* o = self.Obj(); o && o->kind == ObjectKind::Date)
        o->primitive = Value(t);
}

std::string DateString(double t) {
    if (std::isnan(t))
        return "Invalid Date";
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    Civil c = ToCivil(t);
    char text[96];
    // The zone is always written as GMT+0000 because local time is UTC here, and the year comes
    // last, as in Thu Jan 1 00:00:00 GMT+0000 1970.
    std::snprintf(text, sizeof text, "%s %s %d %02d:%02d:%02d GMT+0000 %lld", days[c.weekday],
                  months[c.month], c.day, c.hours, c.minutes, c.seconds, (long long)c.year);
    return text;
}

// Field indexes for the getters and setters.
enum Field { Year, Month, Day, Hours, Minutes, Seconds, Ms };

double Get(double t, Field f) {
    if (std::isnan(t))
        return NAN;
    Civil c = ToCivil(t);
    switch (f) {
    case Year:
        return double(c.year);
    case Month:
        return c.month;
    case Day:
        return c.day;
    case Hours:
        return c.hours;
    case Minutes:
        return c.minutes;
    case Seconds:
        return c.seconds;
    case Ms:
        return c.ms;
    }
    // Reached only for a value outside the Field enum.
    return NAN;
}

} // namespace

void InstallDate(Runtime& rt) {
    Object* proto = rt.NewObject();
    // Kept on the runtime because the construct lambda captures nothing and must find the
    // prototype there.
    rt.dateProto = proto;
    auto construct = [](Runtime& rt, const Value&, Args args) -> Value {
        Object* o = rt.NewObject(rt.dateProto);
        o->kind = ObjectKind::Date;
        double t;
        if (args.empty()) {
            t = Now();
        } else if (args.size() == 1) {
            // A single argument is taken as milliseconds since 1970 after ToNumber, not split into
            // fields.
            t = rt.ToNumber(args[0]);
        } else {
            double f[7] = {0, 0, 1, 0, 0, 0, 0};
            for (size_t i = 0; i < args.size() && i < 7; ++i)
                f[i] = rt.ToNumber(args[i]);
            // With two or more arguments, missing fields default to day 1 and zero elsewhere, and
            // years 0 to 99 mean 1900 to 1999, so new Date(99, 0) asks for year 1999, month 0, day
            // 1.
            if (f[0] >= 0 && f[0] <= 99)
                f[0] += 1900;
            t = MakeTime(f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
        }
        o->primitive = Value(t);
        return Value(o);
    };
    // Date called without new ignores its arguments and returns the current time as a string.
    Object* ctor =
        rt.NewClass([](Runtime&, const Value&, Args) -> Value { return Value(DateString(Now())); },
                    proto, construct);
    rt.DefineBuiltin(rt.global, "Date", Value(ctor));
    // Reads its fields as the constructor does, but returns the time number rather than a Date
    // object.
    rt.DefineMethod(ctor, "UTC", [](Runtime& rt, const Value&, Args args) -> Value {
        double f[7] = {0, 0, 1, 0, 0, 0, 0};
        for (size_t i = 0; i < args.size() && i < 7; ++i)
            f[i] = rt.ToNumber(args[i]);
        if (f[0] >= 0 && f[0] <= 99)
            f[0] += 1900;
        return Value(MakeTime(f[0], f[1], f[2], f[3], f[4], f[5], f[6]));
    });
    rt.DefineMethod(proto, "getTime",
                    [](Runtime&, const Value& self, Args) -> Value { return Value(TimeOf(self)); });
    rt.DefineMethod(proto, "valueOf",
                    [](Runtime&, const Value& self, Args) -> Value { return Value(TimeOf(self)); });
    rt.DefineMethod(proto, "toString", [](Runtime&, const Value& self, Args) -> Value {
        return Value(DateString(TimeOf(self)));
    });
    // Always 0, since local time is taken as UTC.
    rt.DefineMethod(proto, "getTimezoneOffset",
                    [](Runtime&, const Value&, Args) -> Value { return Value(0.0); });
    rt.DefineMethod(proto, "getDay", [](Runtime&, const Value& self, Args) -> Value {
        double t = TimeOf(self);
        return Value(std::isnan(t) ? NAN : double(ToCivil(t).weekday));
    });
    rt.DefineMethod(proto, "getUTCDay", [](Runtime&, const Value& self, Args) -> Value {
        double t = TimeOf(self);
        return Value(std::isnan(t) ? NAN : double(ToCivil(t).weekday));
    });
    rt.DefineMethod(proto, "setTime", [](Runtime& rt, const Value& self, Args args) -> Value {
        // The number is stored as given, with no truncation or range check, and is returned even
        // when self is not a Date.
        double t = rt.ToNumber(Arg(args, 0));
        SetTime(self, t);
        return Value(t);
    });
    struct Accessor {
        const char* get;
        const char* utcGet;
        const char* set;
        const char* utcSet;
        Field field;
    };
    for (Accessor a :
         {Accessor{"getFullYear", "getUTCFullYear", "setFullYear", "setUTCFullYear", Year},
          {"getMonth", "getUTCMonth", "setMonth", "setUTCMonth", Month},
          {"getDate", "getUTCDate", "setDate", "setUTCDate", Day},
          {"getHours", "getUTCHours", "setHours", "setUTCHours", Hours},
          {"getMinutes", "getUTCMinutes", "setMinutes", "setUTCMinutes", Minutes},
          {"getSeconds", "getUTCSeconds", "setSeconds", "setUTCSeconds", Seconds},
          {"getMilliseconds", "getUTCMilliseconds", "setMilliseconds", "setUTCMilliseconds", Ms}}) {
        Field field = a.field;
        auto getter = [field](Runtime&, const Value& self, Args) -> Value {
            return Value(Get(TimeOf(self), field));
        };
        auto setter = [field](Runtime& rt, const Value& self, Args args) -> Value {
            double t = TimeOf(self);
            // An invalid date is treated as time 0, so setting a field on it starts from 1 Jan
            // 1970 00:00:00.000.
            if (std::isnan(t))
                t = 0;
            // All seven current fields are read, then the arguments overwrite them starting at
            // this accessor's field; arguments past milliseconds are dropped, so setMinutes(5, 30)
            // sets minutes and seconds and keeps the rest.
            double f[7];
            for (int i = 0; i < 7; ++i)
                f[i] = Get(t, Field(i));
            // Later fields may follow: setHours(h, m, s, ms).
            for (size_t i = 0; i < args.size() && field + i < 7; ++i)
                f[field + i] = rt.ToNumber(args[i]);
            // The result, NaN included, is stored and returned.
            double r = MakeTime(f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
            SetTime(self, r);
            return Value(r);
        };
        // Local and UTC names share one getter and one setter per field, because the two times are
        // the same.
        rt.DefineMethod(proto, a.get, getter);
        rt.DefineMethod(proto, a.utcGet, getter);
        rt.DefineMethod(proto, a.set, setter);
        rt.DefineMethod(proto, a.utcSet, setter);
    }
    rt.DefineMethod(proto, "getYear", [](Runtime&, const Value& self, Args) -> Value {
        // Year minus 1900, so 2005 gives 105; NaN stays NaN.
        return Value(Get(TimeOf(self), Year) - 1900);
    });
}

} // namespace core::avm1
