// flash.filters: the filter objects scripts make and read (their properties clamped as Flash
// Player clamps them) and MovieClip.filters, which copies them to and from the clip's
// filters that the renderer draws.

#include "engine/core/avm1/Runtime.h"

#include "engine/core/DisplayList.h"
#include "engine/core/Timeline.h"
#include "engine/core/avm1/BitmapData.h"
#include "engine/core/avm1/Geom.h"

#include <algorithm>
#include <cmath>

namespace core::avm1 {

namespace {

// The blend modes of PlaceObject3 by number (0 reads as 1, normal).
constexpr const char* kBlendModes[] = {"normal",  "normal", "layer",      "multiply", "screen",
                                       "lighten", "darken", "difference", "add",      "subtract",
                                       "invert",  "alpha",  "erase",      "overlay",  "hardlight"};

} // namespace

namespace {

using FilterType = swf::Filter::Type;

// What a filter object holds; each class uses the fields its properties name.
struct FilterHost : HostData {
    // Picks which swf::Filter type the object becomes. DisplacementMapFilter leaves it at Blur and
    // relies on the flag below.
    FilterType type = FilterType::Blur;
    // When set, ToSwf produces nothing, so such a filter is never copied to a clip.
    bool displacement = false; // DisplacementMapFilter (not a SWF filter)
    double distance = 4;
    double angle = 0.785398163; // radians; Flash Player's own 45 degrees
    // Colours are 0xRRGGBB, with the setters always clearing the top byte. Alphas are bytes from 0
    // to 255 and read back as fractions.
    uint32_t color = 0, highlightColor = 0xFFFFFF, shadowColor = 0;
    uint8_t alpha = 255, highlightAlpha = 255, shadowAlpha = 255;
    // Starting values shared by all classes. A class's defaults function and then its constructor
    // arguments override them.
    double blurX = 4, blurY = 4, strength = 1;
    // Becomes the pass count in ToSwf, kept between 0 and 15 by its setter.
    int quality = 1;
    bool inner = false, knockout = false, hideObject = false;
    // Holds only "inner", "outer" or "full", because BevelKind maps anything else to "full".
    std::string kind = "inner"; // bevel and gradient types: inner, outer, full
    // Gradient arrays: alphas as fractions from 0 to 1 and ratios as whole numbers from 0 to 255.
    // SetGradient and FromSwf keep all three the same length.
    std::vector<uint32_t> colors;
    std::vector<double> alphas, ratios;
    // ColorMatrixFilter's 20 entries, or ConvolutionFilter's matrixX*matrixY entries.
    std::vector<double> matrix;
    double matrixX = 0, matrixY = 0, divisor = 1, bias = 0;
    bool preserveAlpha = true, clamp = true;
    // Set only when its setter finds bitmap pixels behind the value.
    Object* mapBitmap = nullptr;
    double mapX = 0, mapY = 0;
    int componentX = 0, componentY = 0;
    double scaleX = 0, scaleY = 0;
    std::string mode = "wrap";
    // mapBitmap is the only object the host refers to, so it is the one handed to mark.
    void Trace(const std::function<void(Cell*)>& mark) const override { mark(mapBitmap); }
};

// Null for non-objects and for objects whose host data isn't a filter. The accessors below then
// answer undefined or do nothing.
FilterHost* HostOf(const Value& v) {
    Object* o = v.Obj();
    return o ? dynamic_cast<FilterHost*>(o->host.get()) : nullptr;
}

// NaN maps to the lower bound: a blurX of NaN becomes 0 and a scaleX of NaN becomes -65535.
double Clamp(double v, double lo, double hi) {
    return std::isnan(v) ? lo : std::clamp(v, lo, hi);
}
// Scales a 0..1 fraction and truncates: 0.5 gives 127, 2 gives 255, and -1 or NaN gives 0.
uint8_t AlphaByte(double a) {
    return uint8_t(Clamp(a, 0, 1) * 255);
}
// Keeps only the low 24 bits, so 0x1FF0000 becomes 0xFF0000.
uint32_t Rgb(Runtime& rt, const Value& v) {
    return ToUint32(rt.ToNumber(v)) & 0xFFFFFF;
}
// fmod keeps the sign: 450 becomes 90, -90 stays -90, and NaN becomes 0.
double Angle(double degrees) {
    return std::isnan(degrees) ? 0 : std::fmod(degrees, 360);
}
// Anything but "inner" or "outer", undefined included, reads as "full".
std::string BevelKind(Runtime& rt, const Value& v) {
    std::string s = rt.ToString(v);
    return s == "inner" || s == "outer" ? s : "full";
}

// The colour, alpha and ratio arrays of the gradient filters, kept the same length.
void SetGradient(Runtime& rt, FilterHost& f, const Value& colors, const Value& alphas,
                 const Value& ratios) {
    // Reads up to 16 numeric entries from an array-like. A non-object yields none.
    auto read = [&](const Value& array) {
        std::vector<double> out;
        if (!array.IsObject())
            return out;
        int n = std::clamp(rt.ToInt(rt.GetMember(array, "length")), 0, 16);
        for (int i = 0; i < n; ++i)
            out.push_back(rt.ToNumber(rt.GetMember(array, std::to_string(i))));
        return out;
    };
    // New colours resize the other two arrays to match. Existing entries are kept, and added ones
    // get alpha 1 and ratio 0.
    if (!colors.IsUndefined()) {
        f.colors.clear();
        for (double c : read(colors))
            f.colors.push_back(ToUint32(c) & 0xFFFFFF);
        f.alphas.resize(f.colors.size(), 1);
        f.ratios.resize(f.colors.size(), 0);
    }
    // Alphas apply only up to the colour count, and missing entries become 1. With no colours set,
    // given alphas have no effect. Each value goes through AlphaByte, so 0.5 is stored as 127/255.
    if (!alphas.IsUndefined()) {
        std::vector<double> a = read(alphas);
        for (size_t i = 0; i < f.colors.size(); ++i)
            f.alphas[i] = i < a.size() ? AlphaByte(a[i]) / 255.0 : 1;
    }
    // Ratios are truncated and clamped to 0..255, and missing entries become 0, so [10.7] with
    // three colours gives 10, 0, 0.
    if (!ratios.IsUndefined()) {
        std::vector<double> r = read(ratios);
        for (size_t i = 0; i < f.colors.size(); ++i)
            f.ratios[i] = i < r.size() ? Clamp(std::trunc(r[i]), 0, 255) : 0;
    }
}

// Builds a fresh array on each call, so changing the returned array leaves the filter as it was.
Value NumberArray(Runtime& rt, const std::vector<double>& values) {
    std::vector<Value> items;
    for (double v : values)
        items.emplace_back(v);
    return Value(rt.NewArray(std::move(items)));
}

// One property of a filter class: its name and how it reads and writes the host.
struct Prop {
    // get and set are plain function pointers with no captures, so one Prop can be listed by
    // several classes.
    const char* name;
    Value (*get)(Runtime&, FilterHost&);
    void (*set)(Runtime&, FilterHost&, const Value&);
};

// Numeric property clamped to [lo, hi], with NaN going to lo. It is not rounded.
#define NUM_PROP(name, field, lo, hi)                                                         \
    Prop {                                                                                    \
        name, [](Runtime&, FilterHost& f) -> Value { return Value(double(f.field)); },        \
            [](Runtime& rt, FilterHost& f, const Value& v) {                                  \
                f.field = Clamp(rt.ToNumber(v), lo, hi);                                      \
            }                                                                                 \
    }
// Colour property whose setter keeps 24 bits.
#define COLOR_PROP(name, field)                                                               \
    Prop {                                                                                    \
        name, [](Runtime&, FilterHost& f) -> Value { return Value(double(f.field)); },        \
            [](Runtime& rt, FilterHost& f, const Value& v) { f.field = Rgb(rt, v); }          \
    }
// Alpha property stored as a byte and read back as byte/255, so writing 0.3 stores 76 and reads
// back 76/255.
#define ALPHA_PROP(name, field)                                                               \
    Prop {                                                                                    \
        name, [](Runtime&, FilterHost& f) -> Value { return Value(f.field / 255.0); },        \
            [](Runtime& rt, FilterHost& f, const Value& v) {                                  \
                f.field = AlphaByte(rt.ToNumber(v));                                          \
            }                                                                                 \
    }
// Boolean property converted with the runtime's ToBoolean.
#define BOOL_PROP(name, field)                                                                \
    Prop {                                                                                    \
        name, [](Runtime&, FilterHost& f) -> Value { return Value(f.field); },                \
            [](Runtime& rt, FilterHost& f, const Value& v) { f.field = rt.ToBoolean(v); }     \
    }

// Distance is stored as given, without clamping, and NaN is kept.
const Prop kDistance{"distance", [](Runtime&, FilterHost& f) { return Value(f.distance); },
                     [](Runtime& rt, FilterHost& f, const Value& v) {
                         f.distance = rt.ToNumber(v);
                     }};
// Stored in radians and shown in degrees: writing 90 stores pi/2 and reads back 90, up to
// rounding.
const Prop kAngle{"angle", [](Runtime&, FilterHost& f) { return Value(f.angle * 180 / M_PI); },
                  [](Runtime& rt, FilterHost& f, const Value& v) {
                      f.angle = Angle(rt.ToNumber(v)) * M_PI / 180;
                  }};
const Prop kQuality{"quality", [](Runtime&, FilterHost& f) { return Value(f.quality); },
                    [](Runtime& rt, FilterHost& f, const Value& v) {
                        // Truncated, then clamped: 2.7 gives 2, 20 gives 15, and NaN gives 0.
                        f.quality = int(Clamp(std::trunc(rt.ToNumber(v)), 0, 15));
                    }};
const Prop kBlurX = NUM_PROP("blurX", blurX, 0, 255);
const Prop kBlurY = NUM_PROP("blurY", blurY, 0, 255);
const Prop kStrength = NUM_PROP("strength", strength, 0, 255);
const Prop kKnockout = BOOL_PROP("knockout", knockout);
const Prop kInner = BOOL_PROP("inner", inner);
const Prop kType{"type", [](Runtime&, FilterHost& f) { return Value(f.kind); },
                 [](Runtime& rt, FilterHost& f, const Value& v) { f.kind = BevelKind(rt, v); }};
// The colour words are widened to doubles because NumberArray takes doubles, so colours read back
// as plain numbers.
const Prop kColors{"colors",
                   [](Runtime& rt, FilterHost& f) {
                       std::vector<double> c(f.colors.begin(), f.colors.end());
                       return NumberArray(rt, c);
                   },
                   [](Runtime& rt, FilterHost& f, const Value& v) {
                       // Each gradient setter passes undefined for the other two arrays, which
                       // SetGradient leaves untouched.
                       SetGradient(rt, f, v, Value(), Value());
                   }};
const Prop kAlphas{"alphas", [](Runtime& rt, FilterHost& f) { return NumberArray(rt, f.alphas); },
                   [](Runtime& rt, FilterHost& f, const Value& v) {
                       SetGradient(rt, f, Value(), v, Value());
                   }};
const Prop kRatios{"ratios", [](Runtime& rt, FilterHost& f) { return NumberArray(rt, f.ratios); },
                   [](Runtime& rt, FilterHost& f, const Value& v) {
                       SetGradient(rt, f, Value(), Value(), v);
                   }};

// fixedSize is 20 for ColorMatrixFilter and matrixX*matrixY for ConvolutionFilter.
void SetMatrix(Runtime& rt, FilterHost& f, const Value& v, size_t fixedSize) {
    // A colour matrix given as anything but an array is the identity.
    if (fixedSize == 20 && !v.IsObject()) {
        f.matrix = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
        return;
    }
    // Up to 1024 entries are read, and a non-array empties the list before any padding.
    f.matrix.clear();
    if (v.IsObject()) {
        int n = std::clamp(rt.ToInt(rt.GetMember(v, "length")), 0, 1024);
        for (int i = 0; i < n; ++i)
            f.matrix.push_back(rt.ToNumber(rt.GetMember(v, std::to_string(i))));
    }
    // With a nonzero size, NaN entries become 0 and the list is padded with zeros or cut. For
    // example, a 3x2 matrix given 4 values holds those 4 and then two zeros. With size 0 the
    // entries are kept as read, NaNs included.
    if (fixedSize) {
        for (double& m : f.matrix)
            if (std::isnan(m))
                m = 0;
        f.matrix.resize(fixedSize, 0);
    }
}

// Everything InstallFilters needs to build one filter class.
struct ClassSpec {
    const char* name;
    FilterType type;
    bool displacement;
    // Argument i of the constructor goes through props[i].set.
    std::vector<Prop> props; // in the constructor's argument order
    // Applied to a fresh host before any argument.
    void (*defaults)(FilterHost&);
    // When given, accessors are defined on the prototype in this order instead, which is the order
    // for..in lists them.
    std::vector<const char*> order = {}; // the properties' for..in order, when not the above
};

// Built once; each entry lists the properties in constructor order, followed by the defaults and
// the for..in order.
std::vector<ClassSpec> Specs() {
    std::vector<ClassSpec> specs;
    specs.push_back({"BlurFilter", FilterType::Blur, false, {kBlurX, kBlurY, kQuality},
                     [](FilterHost&) {}});
    specs.push_back({"DropShadowFilter",
                     FilterType::DropShadow,
                     false,
                     {kDistance, kAngle, COLOR_PROP("color", color), ALPHA_PROP("alpha", alpha),
                      kBlurX, kBlurY, kStrength, kQuality, kInner, kKnockout,
                      BOOL_PROP("hideObject", hideObject)},
                     [](FilterHost&) {},
                     {"distance", "angle", "color", "alpha", "quality", "inner", "knockout",
                      "blurX", "blurY", "strength", "hideObject"}});
    // Glow starts from red, a blur of 6 and a strength of 2 instead of the shared values.
    specs.push_back({"GlowFilter",
                     FilterType::Glow,
                     false,
                     {COLOR_PROP("color", color), ALPHA_PROP("alpha", alpha), kBlurX, kBlurY,
                      kStrength, kQuality, kInner, kKnockout},
                     [](FilterHost& f) {
                         f.color = 0xFF0000;
                         f.blurX = f.blurY = 6;
                         f.strength = 2;
                     },
                     {"color", "alpha", "quality", "inner", "knockout", "blurX", "blurY",
                      "strength"}});
    specs.push_back({"BevelFilter",
                     FilterType::Bevel,
                     false,
                     {kDistance, kAngle, COLOR_PROP("highlightColor", highlightColor),
                      ALPHA_PROP("highlightAlpha", highlightAlpha),
                      COLOR_PROP("shadowColor", shadowColor),
                      ALPHA_PROP("shadowAlpha", shadowAlpha), kBlurX, kBlurY, kStrength,
                      kQuality, kType, kKnockout},
                     [](FilterHost&) {},
                     {"distance", "angle", "highlightColor", "highlightAlpha", "shadowColor",
                      "shadowAlpha", "quality", "strength", "knockout", "blurX", "blurY",
                      "type"}});
    // The two gradient classes share one property list and order, differing only in type.
    for (auto [name, type] : {std::pair{"GradientGlowFilter", FilterType::GradientGlow},
                              std::pair{"GradientBevelFilter", FilterType::GradientBevel}})
        specs.push_back({name,
                         type,
                         false,
                         {kDistance, kAngle, kColors, kAlphas, kRatios, kBlurX, kBlurY,
                          kStrength, kQuality, kType, kKnockout},
                         [](FilterHost&) {},
                         {"distance", "angle", "colors", "alphas", "ratios", "blurX", "blurY",
                          "quality", "strength", "knockout", "type"}});
    // ColorMatrixFilter starts from the identity, with 1 at entries 0, 6, 12 and 18 and 0
    // elsewhere.
    specs.push_back(
        {"ColorMatrixFilter",
         FilterType::ColorMatrix,
         false,
         {Prop{"matrix", [](Runtime& rt, FilterHost& f) { return NumberArray(rt, f.matrix); },
               [](Runtime& rt, FilterHost& f, const Value& v) { SetMatrix(rt, f, v, 20); }}},
         [](FilterHost& f) {
             f.matrix = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
         }});
    specs.push_back(
        {"ConvolutionFilter",
         FilterType::Convolution,
         false,
         {NUM_PROP("matrixX", matrixX, 0, 15), NUM_PROP("matrixY", matrixY, 0, 15),
          Prop{"matrix", [](Runtime& rt, FilterHost& f) { return NumberArray(rt, f.matrix); },
               [](Runtime& rt, FilterHost& f, const Value& v) {
                   // Uses the current matrixX and matrixY. They come first in the list, so new
                   // ConvolutionFilter(3, 3, m) sizes m to 9. Changing matrixX later does not
                   // resize the stored matrix.
                   SetMatrix(rt, f, v, size_t(f.matrixX * f.matrixY));
               }},
          Prop{"divisor", [](Runtime&, FilterHost& f) { return Value(f.divisor); },
               [](Runtime& rt, FilterHost& f, const Value& v) { f.divisor = rt.ToNumber(v); }},
          Prop{"bias", [](Runtime&, FilterHost& f) { return Value(f.bias); },
               [](Runtime& rt, FilterHost& f, const Value& v) { f.bias = rt.ToNumber(v); }},
          BOOL_PROP("preserveAlpha", preserveAlpha), BOOL_PROP("clamp", clamp),
          COLOR_PROP("color", color), ALPHA_PROP("alpha", alpha)},
         [](FilterHost& f) {
             // A convolution starts as 0x0 with a fully transparent default colour.
             f.matrixX = f.matrixY = 0;
             f.alpha = 0;
         }});
    // Uses Blur only as a placeholder type, since displacement makes ToSwf skip it.
    specs.push_back(
        {"DisplacementMapFilter",
         FilterType::Blur,
         true,
         {Prop{"mapBitmap",
               [](Runtime&, FilterHost& f) {
                   return f.mapBitmap ? Value(f.mapBitmap) : Value();
               },
               [](Runtime&, FilterHost& f, const Value& v) {
                   // The map changes only when BitmapPixelsOf finds pixels behind the value;
                   // otherwise the old map stays.
                   if (BitmapPixelsOf(v))
                       f.mapBitmap = v.Obj();
               }},
          Prop{"mapPoint",
               [](Runtime& rt, FilterHost& f) {
                   return NewPoint(rt, Value(f.mapX), Value(f.mapY));
               },
               [](Runtime& rt, FilterHost& f, const Value& v) {
                   double x, y;
                   // The offset changes only when ReadPoint succeeds.
                   if (ReadPoint(rt, v, x, y)) {
                       f.mapX = x;
                       f.mapY = y;
                   }
               }},
          Prop{"componentX", [](Runtime&, FilterHost& f) { return Value(f.componentX); },
               [](Runtime& rt, FilterHost& f, const Value& v) { f.componentX = rt.ToInt(v); }},
          Prop{"componentY", [](Runtime&, FilterHost& f) { return Value(f.componentY); },
               [](Runtime& rt, FilterHost& f, const Value& v) { f.componentY = rt.ToInt(v); }},
          NUM_PROP("scaleX", scaleX, -65535, 65535), NUM_PROP("scaleY", scaleY, -65535, 65535),
          Prop{"mode", [](Runtime&, FilterHost& f) { return Value(f.mode); },
               [](Runtime& rt, FilterHost& f, const Value& v) {
                   std::string s = rt.ToString(v);
                   // Unrecognised modes become "wrap".
                   f.mode = s == "clamp" || s == "ignore" || s == "color" ? s : "wrap";
               }},
          COLOR_PROP("color", color), ALPHA_PROP("alpha", alpha)},
         [](FilterHost& f) { f.alpha = 0; }});
    // Each spec is copied into the static list in InstallFilters, where it stays for good.
    return specs;
}

#undef NUM_PROP
#undef COLOR_PROP
#undef ALPHA_PROP
#undef BOOL_PROP

// The filter's fields in the form the renderer draws.
std::optional<swf::Filter> ToSwf(const FilterHost& h) {
    // Displacement maps have no swf::Filter form, so they yield nothing.
    if (h.displacement)
        return std::nullopt;
    swf::Filter f;
    f.type = h.type;
    // Splits 0xRRGGBB into channels and adds the given alpha byte.
    auto rgba = [](uint32_t c, uint8_t a) {
        return swf::Rgba{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), a};
    };
    f.blurX = h.blurX;
    f.blurY = h.blurY;
    f.angle = h.angle;
    f.distance = h.distance;
    f.strength = h.strength;
    // quality becomes the pass count.
    f.passes = uint8_t(h.quality);
    f.knockout = h.knockout;
    switch (h.type) {
    case FilterType::DropShadow:
    case FilterType::Glow:
        f.colors.push_back(rgba(h.color, h.alpha));
        f.innerShadow = h.inner;
        // hideObject clears compositeSource.
        f.compositeSource = !h.hideObject;
        break;
    case FilterType::Bevel:
        // Movies store the highlight first, whatever the format's documentation says.
        f.colors.push_back(rgba(h.highlightColor, h.highlightAlpha));
        f.colors.push_back(rgba(h.shadowColor, h.shadowAlpha));
        [[fallthrough]];
    case FilterType::GradientGlow:
    case FilterType::GradientBevel:
        // Bevel already has its two colours. Only the gradient types copy their arrays, relying on
        // alphas and ratios matching colours in length.
        if (h.type != FilterType::Bevel)
            for (size_t i = 0; i < h.colors.size(); ++i) {
                f.colors.push_back(rgba(h.colors[i], AlphaByte(h.alphas[i])));
                f.ratios.push_back(uint8_t(h.ratios[i]));
            }
        // "inner" sets innerShadow, "full" sets onTop, and "outer" leaves both false.
        f.innerShadow = h.kind == "inner";
        f.onTop = h.kind == "full";
        f.compositeSource = true;
        break;
    case FilterType::Convolution:
        f.matrixX = uint8_t(h.matrixX);
        f.matrixY = uint8_t(h.matrixY);
        f.divisor = float(h.divisor);
        f.bias = float(h.bias);
        f.defaultColor = rgba(h.color, h.alpha);
        f.clamp = h.clamp;
        f.preserveAlpha = h.preserveAlpha;
        // Convolution falls through so that the ColorMatrix case copies its matrix.
        [[fallthrough]];
    case FilterType::ColorMatrix:
        for (double m : h.matrix)
            f.matrix.push_back(float(m));
        break;
    case FilterType::Blur:
        break;
    }
    return f;
}

// A clip's filter back as the object a script sees.
void FromSwf(const swf::Filter& f, FilterHost& h) {
    // Fields that the filter's type doesn't use keep the host's current values.
    h.type = f.type;
    auto rgb = [](const swf::Rgba& c) { return uint32_t(c.r) << 16 | c.g << 8 | c.b; };
    h.blurX = f.blurX;
    h.blurY = f.blurY;
    h.angle = f.angle;
    h.distance = f.distance;
    h.strength = f.strength;
    h.quality = f.passes;
    h.knockout = f.knockout;
    switch (f.type) {
    case FilterType::DropShadow:
    case FilterType::Glow:
        if (!f.colors.empty()) {
            h.color = rgb(f.colors[0]);
            h.alpha = f.colors[0].a;
        }
        h.inner = f.innerShadow;
        h.hideObject = !f.compositeSource;
        // A Glow always reads back with distance 0.
        if (f.type == FilterType::Glow)
            h.distance = 0;
        break;
    case FilterType::Bevel:
    case FilterType::GradientGlow:
    case FilterType::GradientBevel:
        // A Bevel with fewer than two colours takes the gradient branch and gets its colours as
        // arrays instead.
        if (f.type == FilterType::Bevel && f.colors.size() >= 2) {
            h.highlightColor = rgb(f.colors[0]);
            h.highlightAlpha = f.colors[0].a;
            h.shadowColor = rgb(f.colors[1]);
            h.shadowAlpha = f.colors[1].a;
        } else {
            h.colors.clear();
            h.alphas.clear();
            h.ratios.clear();
            for (size_t i = 0; i < f.colors.size(); ++i) {
                h.colors.push_back(rgb(f.colors[i]));
                // Alpha bytes become fractions and missing ratios become 0, keeping the three
                // arrays the same length.
                h.alphas.push_back(f.colors[i].a / 255.0);
                h.ratios.push_back(i < f.ratios.size() ? f.ratios[i] : 0);
            }
        }
        // onTop wins over innerShadow, so both set reads as "full".
        h.kind = f.onTop ? "full" : f.innerShadow ? "inner" : "outer";
        break;
    case FilterType::Convolution:
        h.matrixX = f.matrixX;
        h.matrixY = f.matrixY;
        h.divisor = f.divisor;
        h.bias = f.bias;
        h.color = rgb(f.defaultColor);
        h.alpha = f.defaultColor.a;
        h.clamp = f.clamp;
        h.preserveAlpha = f.preserveAlpha;
        [[fallthrough]];
    case FilterType::ColorMatrix:
        h.matrix.assign(f.matrix.begin(), f.matrix.end());
        break;
    case FilterType::Blur:
        break;
    }
}

// Maps a clip filter's type to the class whose prototype its script object gets. No type maps to
// DisplacementMapFilter.
const char* ClassName(FilterType t) {
    switch (t) {
    case FilterType::DropShadow: return "DropShadowFilter";
    case FilterType::Blur: return "BlurFilter";
    case FilterType::Glow: return "GlowFilter";
    case FilterType::Bevel: return "BevelFilter";
    case FilterType::GradientGlow: return "GradientGlowFilter";
    case FilterType::Convolution: return "ConvolutionFilter";
    case FilterType::ColorMatrix: return "ColorMatrixFilter";
    case FilterType::GradientBevel: return "GradientBevelFilter";
    }
    return "BlurFilter";
}

// Takes the prototype of the constructor registered under className, or Object's prototype if
// there is none. The constructor itself isn't run; the host is attached directly.
Object* NewFilterObject(Runtime& rt, const char* className, std::unique_ptr<FilterHost> host) {
    auto it = rt.nativeRoots.find(className);
    Object* proto = nullptr;
    if (it != rt.nativeRoots.end())
        proto = rt.GetMember(Value(it->second), "prototype").Obj();
    Object* o = rt.NewObject(proto ? proto : rt.objectProto);
    o->host = std::move(host);
    return o;
}

} // namespace

// The renderer's form of a script filter object, or nullopt for non-filters and displacement maps.
std::optional<swf::Filter> FilterOf(const Value& v) {
    FilterHost* h = HostOf(v);
    return h ? ToSwf(*h) : std::nullopt;
}

void InstallFilters(Runtime& rt) {
    Object* package = Package(rt, "flash.filters");
    // Every filter prototype inherits from BitmapFilter's prototype, whose clone answers
    // undefined.
    Object* baseProto = rt.NewObject();
    Object* base = rt.NewClass([](Runtime&, const Value&, Args) -> Value { return Value(); },
                               baseProto);
    rt.DefineBuiltin(package, "BitmapFilter", Value(base));
    rt.DefineMethod(baseProto, "clone", [](Runtime&, const Value&, Args) { return Value(); });

    // Static so that the specs outlive this call, since the constructors, accessors and clone keep
    // pointers into it.
    static const std::vector<ClassSpec> specs = Specs();
    for (const ClassSpec& spec : specs) {
        const ClassSpec* s = &spec;
        Object* proto = rt.NewObject(baseProto);
        Object* ctor = rt.NewClass(
            [s](Runtime& rt, const Value& self, Args args) -> Value {
                Object* o = self.Obj();
                if (!o)
                    return Value();
                auto host = std::make_unique<FilterHost>();
                host->type = s->type;
                host->displacement = s->displacement;
                s->defaults(*host);
                // Eight arguments means color (argument 7) was given without alpha (argument 8),
                // so the default alpha of 0 would hide it. For example, new ConvolutionFilter(3,
                // 3, m, 1, 0, true, true, 0xFF0000) gets alpha 255.
                if (s->type == FilterType::Convolution && args.size() > 7 && args.size() < 9)
                    host->alpha = 255; // a colour without an alpha is opaque
                bool gradient = s->type == FilterType::GradientGlow ||
                                s->type == FilterType::GradientBevel;
                // The gradient arrays go in one call before the loop so that alphas and ratios are
                // read against the new colours. The loop then skips arguments 2 to 4.
                if (gradient)
                    SetGradient(rt, *host, Arg(args, 2), Arg(args, 3), Arg(args, 4));
                for (size_t i = 0; i < s->props.size() && i < args.size(); ++i) {
                    if (gradient && i >= 2 && i <= 4)
                        continue;
                    // Undefined arguments keep the default.
                    if (!args[i].IsUndefined())
                        s->props[i].set(rt, *host, args[i]);
                }
                // The host is attached only after every argument is applied.
                o->host = std::move(host);
                return Value();
            },
            proto);
        rt.DefineBuiltin(package, spec.name, Value(ctor));
        // Recorded so that NewFilterObject finds this class's prototype for clones and for filters
        // read from clips.
        rt.nativeRoots[spec.name] = ctor;
        std::vector<const Prop*> ordered;
        for (const Prop& prop : spec.props)
            ordered.push_back(&prop);
        if (!spec.order.empty()) {
            ordered.clear();
            for (const char* name : spec.order)
                for (const Prop& prop : spec.props)
                    if (std::string_view(prop.name) == name)
                        ordered.push_back(&prop);
        }
        // The accessors read and write the receiver's host. On a receiver without a filter host,
        // the getter gives undefined and the setter does nothing.
        for (const Prop* p : ordered) {
            const Prop& prop = *p;
            rt.DefineAccessor(
                proto, prop.name,
                [p](Runtime& rt, const Value& self, Args) -> Value {
                    FilterHost* h = HostOf(self);
                    return h ? p->get(rt, *h) : Value();
                },
                [p](Runtime& rt, const Value& self, Args args) -> Value {
                    if (FilterHost* h = HostOf(self))
                        p->set(rt, *h, Arg(args, 0));
                    return Value();
                });
            // Zero flags leave each accessor enumerable, deletable and writable, so for..in lists
            // them in the order defined.
            proto->Find(prop.name, rt.Caseless())->flags = 0;
        }
        // Copies every field into a new object of the same class. mapBitmap is a pointer, so the
        // copy shares the bitmap object.
        rt.DefineMethod(proto, "clone", [s](Runtime& rt, const Value& self, Args) -> Value {
            FilterHost* h = HostOf(self);
            if (!h)
                return Value();
            auto copy = std::make_unique<FilterHost>(*h);
            return Value(NewFilterObject(rt, s->name, std::move(copy)));
        });
        // Unlike the constructor-free base clone, this one gets zero flags like the accessors.
        proto->Find("clone", rt.Caseless())->flags = 0;
    }

    // MovieClip.filters: copies both ways, as in Flash Player.
    rt.DefineAccessor(
        rt.clipProto, "filters",
        [](Runtime& rt, const Value& self, Args) -> Value {
            // Builds new filter objects on every read, so changing one leaves the clip as it is
            // until the array is assigned back.
            Timeline* clip = rt.ClipOf(self);
            if (!clip)
                return Value();
            std::vector<Value> items;
            if (DisplayObject* object = rt.ObjectOf(*clip))
                for (const swf::Filter& f : object->filters) {
                    auto host = std::make_unique<FilterHost>();
                    FromSwf(f, *host);
                    items.emplace_back(NewFilterObject(rt, ClassName(f.type), std::move(host)));
                }
            return Value(rt.NewArray(std::move(items)));
        },
        [](Runtime& rt, const Value& self, Args args) -> Value {
            Timeline* clip = rt.ClipOf(self);
            DisplayObject* object = clip ? rt.ObjectOf(*clip) : nullptr;
            Value list = Arg(args, 0);
            // A non-object value, or a receiver without a display object, leaves the filters
            // unchanged.
            if (!object || !list.IsObject())
                return Value();
            std::vector<swf::Filter> filters;
            // Reads up to 256 entries and skips non-filters and displacement maps. The result
            // replaces the clip's list entirely, so assigning [] clears it.
            int n = std::clamp(rt.ToInt(rt.GetMember(list, "length")), 0, 256);
            for (int i = 0; i < n; ++i)
                if (FilterHost* h = HostOf(rt.GetMember(list, std::to_string(i))))
                    if (auto f = ToSwf(*h))
                        filters.push_back(*f);
            object->filters = std::move(filters);
            return Value();
        });

    // MovieClip.blendMode: the name of the clip's blend mode (a name or its number sets it);
    // cacheAsBitmap: the flag as set.
    rt.DefineAccessor(
        rt.clipProto, "blendMode",
        [](Runtime& rt, const Value& self, Args) -> Value {
            Timeline* clip = rt.ClipOf(self);
            DisplayObject* object = clip ? rt.ObjectOf(*clip) : nullptr;
            if (!object)
                return Value();
            // Out-of-range numbers read as 0, and 0 reads as index 1: mode 3 gives "multiply",
            // while 0 or 200 gives "normal".
            size_t mode = object->blendMode < std::size(kBlendModes) ? object->blendMode : 0;
            return Value(kBlendModes[std::max<size_t>(mode, 1)]);
        },
        [](Runtime& rt, const Value& self, Args args) -> Value {
            Timeline* clip = rt.ClipOf(self);
            DisplayObject* object = clip ? rt.ObjectOf(*clip) : nullptr;
            Value v = Arg(args, 0);
            if (!object)
                return Value();
            // Numbers from 1 up to, but not including, the table size are accepted and truncated,
            // so 2.5 gives "layer". Others are ignored.
            if (v.IsNumber()) {
                double n = v.Number();
                if (n >= 1 && n < double(std::size(kBlendModes)))
                    object->blendMode = uint8_t(n);
                return Value();
            }
            // Names are matched exactly from index 1, so "normal" sets 1 and an unknown name
            // changes nothing.
            std::string name = rt.ToString(v);
            for (size_t i = 1; i < std::size(kBlendModes); ++i)
                if (name == kBlendModes[i])
                    object->blendMode = uint8_t(i);
            return Value();
        });
    rt.DefineAccessor(
        rt.clipProto, "cacheAsBitmap",
        [](Runtime& rt, const Value& self, Args) -> Value {
            Timeline* clip = rt.ClipOf(self);
            DisplayObject* object = clip ? rt.ObjectOf(*clip) : nullptr;
            // Answers undefined when the receiver has no display object.
            return object ? Value(object->cacheAsBitmap) : Value();
        },
        [](Runtime& rt, const Value& self, Args args) -> Value {
            Timeline* clip = rt.ClipOf(self);
            if (DisplayObject* object = clip ? rt.ObjectOf(*clip) : nullptr)
                object->cacheAsBitmap = rt.ToBoolean(Arg(args, 0));
            return Value();
        });
}

} // namespace core::avm1
