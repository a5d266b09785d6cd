// flash.display.BitmapData: pixel buffers scripts draw into, with Flash Player's argument
// rules (missing arguments make a method answer -1, a disposed bitmap answers -1 to all).

#include "engine/core/avm1/BitmapData.h"

#include "engine/core/Movie.h"
#include "engine/core/Unsupported.h"
#include "engine/core/avm1/Geom.h"
#include "engine/core/avm1/Runtime.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace core::avm1 {

namespace {

// Channel access on 0xAARRGGBB words.
uint32_t A(uint32_t c) { return c >> 24; }
uint32_t R(uint32_t c) { return (c >> 16) & 0xFF; }
uint32_t G(uint32_t c) { return (c >> 8) & 0xFF; }
uint32_t B(uint32_t c) { return c & 0xFF; }
// Each channel is masked to 8 bits, so a wrapped difference keeps only its low byte: 0x10 - 0x20
// stores 0xF0.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a & 0xFF) << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}

// dynamic_cast makes objects with any other kind of host data, or none, answer null.
BitmapDataHost* HostOf(const Value& v) {
    Object* o = v.Obj();
    return o ? dynamic_cast<BitmapDataHost*>(o->host.get()) : nullptr;
}

int32_t I32(Runtime& rt, const Value& v) { return rt.ToInt(v); }
// ToUint32 wraps, so -1 becomes 0xFFFFFFFF. Coordinates read this way and cast back to int32 come
// out as -1 again.
uint32_t U32(Runtime& rt, const Value& v) { return ToUint32(rt.ToNumber(v)); }

// Source-over of premultiplied colours, with Flash Player's rounding.
uint32_t BlendOver(uint32_t dest, uint32_t src) {
    // The weight is 256 minus the source alpha rather than 255: a source alpha of 0 leaves the
    // destination exact. A destination alpha of 255 under a source alpha of 128 gives 128 +
    // (255·128 >> 8) = 255.
    uint32_t inv = 256 - A(src);
    return Argb(A(src) + ((A(dest) * inv) >> 8), R(src) + ((R(dest) * inv) >> 8),
                G(src) + ((G(dest) * inv) >> 8), B(src) + ((B(dest) * inv) >> 8));
}

// A rectangle cut to what lies inside both bitmaps of a copy, moved together.
struct CopyArea {
    int sx = 0, sy = 0, dx = 0, dy = 0, w = 0, h = 0;
};
// A negative origin on either side trims the width and height and moves the other side's origin by
// the same amount. The size is then cut to what remains in both bitmaps and kept at 0 or more.
// sx=-3, w=10, dx=5 becomes sx=0, w=7, dx=8.
CopyArea ClipCopy(int sx, int sy, int w, int h, int dx, int dy, const BitmapPixels& src,
                  const BitmapPixels& dst) {
    if (sx < 0) {
        w += sx;
        dx -= sx;
        sx = 0;
    }
    if (sy < 0) {
        h += sy;
        dy -= sy;
        sy = 0;
    }
    if (dx < 0) {
        w += dx;
        sx -= dx;
        dx = 0;
    }
    if (dy < 0) {
        h += dy;
        sy -= dy;
        dy = 0;
    }
    w = std::min({w, src.width - sx, dst.width - dx});
    h = std::min({h, src.height - sy, dst.height - dy});
    CopyArea area{sx, sy, dx, dy, std::max(0, w), std::max(0, h)};
    return area;
}

struct RectI {
    int x = 0, y = 0, w = 0, h = 0;
};
// A non-object gives an all-zero rectangle. The four fields are read through GetMember and
// converted with ToInt.
RectI ReadRectI(Runtime& rt, const Value& v) {
    RectI r;
    if (!v.IsObject())
        return r;
    r.x = I32(rt, rt.GetMember(v, "x"));
    r.y = I32(rt, rt.GetMember(v, "y"));
    r.w = I32(rt, rt.GetMember(v, "width"));
    r.h = I32(rt, rt.GetMember(v, "height"));
    return r;
}
void ReadPointI(Runtime& rt, const Value& v, int& x, int& y) {
    x = y = 0;
    if (!v.IsObject())
        return;
    x = I32(rt, rt.GetMember(v, "x"));
    y = I32(rt, rt.GetMember(v, "y"));
}
// The far edges are summed in 64 bits, so x + width cannot overflow. A negative width clips to 0,
// and x=-5, w=10 on an 8-wide bitmap becomes x=0, w=5.
RectI Clip(RectI r, const BitmapPixels& p) {
    int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    int x1 = int(std::clamp<int64_t>(int64_t(r.x) + r.w, 0, p.width));
    int y1 = int(std::clamp<int64_t>(int64_t(r.y) + r.h, 0, p.height));
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// A rectangle argument must carry all four fields.
bool IsRectLike(Runtime& rt, const Value& v) {
    Object* o = v.Obj();
    if (!o)
        return false;
    // All four named properties must be present; their values are not checked here.
    for (const char* name : {"x", "y", "width", "height"})
        if (!rt.HasProperty(o, name))
            return false;
    return true;
}

// Flash Player's status codes for a (source bitmap, rectangle, point...) call: -1 too few
// arguments, -2 no bitmap, -3 a disposed one, -4 no rectangle; 0 when all is well.
int CheckSource(Runtime& rt, Args args, size_t needed, std::shared_ptr<BitmapPixels>& src) {
    // The checks run in this order, so a call failing several of them gets the first code: fewer
    // than `needed` arguments answers -1 even when the bitmap is also missing.
    if (args.size() < needed)
        return -1;
    BitmapDataHost* host = HostOf(args[0]);
    if (!host)
        return -2;
    if (!host->pixels)
        return -3;
    if (!IsRectLike(rt, args[1]))
        return -4;
    src = host->pixels;
    return 0;
}

// Up to version 9 a side may be 1 to 2880. Later versions allow up to 8191 a side and 16,777,215
// pixels in all, so 4096×4096 (16,777,216) is refused and 4095×4096 is allowed.
bool SizeValid(int version, uint32_t w, uint32_t h) {
    if (w == 0 || h == 0)
        return false;
    if (version <= 9)
        return w <= 2880 && h <= 2880;
    return w <= 8191 && h <= 8191 && uint64_t(w) * h <= 16777215;
}

Object* BitmapClass(Runtime& rt) {
    // The constructor registered by InstallBitmapData; null until it has run.
    auto it = rt.nativeRoots.find("BitmapData");
    return it == rt.nativeRoots.end() ? nullptr : it->second;
}

Value NewBitmapObject(Runtime& rt, Object* proto, std::shared_ptr<BitmapPixels> pixels) {
    // With no prototype given, the current "prototype" member of the BitmapData constructor is
    // used, and Object.prototype when that is missing.
    if (!proto) {
        Object* ctor = BitmapClass(rt);
        proto = ctor ? rt.GetMember(Value(ctor), "prototype").Obj() : nullptr;
    }
    Object* o = rt.NewObject(proto ? proto : rt.objectProto);
    auto host = std::make_unique<BitmapDataHost>();
    host->pixels = std::move(pixels);
    o->host = std::move(host);
    return Value(o);
}

std::shared_ptr<BitmapPixels> MakePixels(int w, int h, bool transparent, uint32_t fill) {
    auto p = std::make_shared<BitmapPixels>();
    p->width = w;
    p->height = h;
    p->transparent = transparent;
    // The fill is premultiplied once and copied into every pixel; an opaque bitmap stores it with
    // alpha 255.
    p->argb.assign(size_t(w) * size_t(h), Premultiply(fill, transparent));
    return p;
}

// Makes `self` a bitmap from constructor arguments; false when they are not valid.
bool InitBitmap(Runtime& rt, Object* self, Args args) {
    if (args.size() < 2)
        return false;
    // Sizes go through ToUint32, so a negative width wraps to a huge number and SizeValid refuses
    // it.
    uint32_t w = U32(rt, args[0]), h = U32(rt, args[1]);
    bool transparent = args.size() > 2 ? rt.ToBoolean(args[2]) : true;
    // The default fill is opaque white.
    uint32_t fill = args.size() > 3 ? U32(rt, args[3]) : 0xFFFFFFFF;
    // On invalid sizes the host is never set, so `self` stays a plain object.
    if (!SizeValid(rt.Version(), w, h))
        return false;
    auto host = std::make_unique<BitmapDataHost>();
    host->pixels = MakePixels(int(w), int(h), transparent, fill);
    self->host = std::move(host);
    return true;
}

// Park-Miller minimal standard generator, as the noise methods use it.
struct Lehmer {
    uint32_t x;
    uint32_t Next() {
        // x·16807 mod 2^31-1, with the product taken in 64 bits so it cannot overflow. A state of
        // 0 would stay 0 forever, which is why Noise never seeds with 0.
        x = uint32_t(uint64_t(x) * 16807 % 2147483647);
        return x;
    }
    uint8_t Range(uint8_t low, uint8_t high) {
        // The range is inclusive at both ends: low 0 and high 255 take Next() % 256.
        return uint8_t(low + Next() % (uint32_t(high - low) + 1));
    }
};

// A native method of a bitmap: runs `fn` with the live pixels, -1 for a disposed one.
using BitmapFn = Value (*)(Runtime&, const Value&, BitmapPixels&, Args);
NativeFn Method(BitmapFn fn) {
    // A disposed bitmap answers -1 without `fn` running. The local shared_ptr keeps the pixels
    // alive through the call, even when `fn` is dispose.
    return [fn](Runtime& rt, const Value& self, Args args) -> Value {
        std::shared_ptr<BitmapPixels> p = BitmapPixelsOf(self);
        if (!p)
            return Value(-1);
        Value result = fn(rt, self, *p, args);
        // The version is bumped after every call, reads included, so anything caching a picture of
        // the bitmap redraws after any method.
        ++p->version;
        return result;
    };
}

Value GetPixel(Runtime& rt, const Value&, BitmapPixels& p, Args args) {
    if (args.size() < 2)
        return Value(-1);
    // Coordinates wrap through ToUint32 and back to int32, so -1 stays -1 and falls outside; a
    // point outside the bitmap reads 0.
    int32_t x = int32_t(U32(rt, args[0])), y = int32_t(U32(rt, args[1]));
    if (!p.Inside(x, y))
        return Value(0);
    // Only the unmultiplied RGB is returned; alpha is dropped.
    return Value(double(Unmultiply(p.At(x, y)) & 0xFFFFFF));
}

Value GetPixel32(Runtime& rt, const Value&, BitmapPixels& p, Args args) {
    if (args.size() < 2)
        return Value(-1);
    int32_t x = int32_t(U32(rt, args[0])), y = int32_t(U32(rt, args[1]));
    if (!p.Inside(x, y))
        return Value(0);
    // The int32 cast makes colours with alpha 0x80 or more negative: 0xFF0000FF reads as
    // -16776961.
    return Value(double(int32_t(Unmultiply(p.At(x, y)))));
}

Value SetPixel(Runtime& rt, const Value&, BitmapPixels& p, Args args) {
    if (args.size() < 3)
        return Value(-1);
    int32_t x = int32_t(U32(rt, args[0])), y = int32_t(U32(rt, args[1]));
    uint32_t color = U32(rt, args[2]);
    if (p.Inside(x, y)) {
        // setPixel keeps the pixel's stored alpha and premultiplies the new RGB by it, so on a
        // fully transparent pixel the colour is stored as 0.
        uint32_t alpha = A(p.At(x, y));
        p.At(x, y) = Premultiply((color & 0xFFFFFF) | alpha << 24, p.transparent);
    }
    return Value();
}

Value SetPixel32(Runtime& rt, const Value&, BitmapPixels& p, Args args) {
    if (args.size() < 3)
        return Value(-1);
    int32_t x = int32_t(U32(rt, args[0])), y = int32_t(U32(rt, args[1]));
    uint32_t color = U32(rt, args[2]);
    if (p.Inside(x, y))
        p.At(x, y) = Premultiply(color, p.transparent);
    // setPixel32 answers 0, while setPixel answers undefined.
    return Value(0);
}

Value FillRect(Runtime& rt, const Value&, BitmapPixels& p, Args args) {
    if (args.size() < 2 || !IsRectLike(rt, args[0]))
        return Value(-1);
    uint32_t color = U32(rt, args[1]);
    RectI r = ReadRectI(rt, args[0]);
    // A negative size reaches back from the corner.
    auto flip = [](int& at, int& size) {
        if (size >= 0)
            return;
        at = int(std::max<int64_t>(INT32_MIN, int64_t(at) + size));
        size = int(std::min<int64_t>(INT32_MAX, -int64_t(size)));
    };
    flip(r.x, r.w);
    flip(r.y, r.h);
    r = Clip(r, p);
    uint32_t stored = Premultiply(color, p.transparent);
    for (int y = r.y; y < r.y + r.h; ++y)
        std::fill_n(&p.At(r.x, y), r.w, stored);
    return Value(0);
}

// The fill spreads to 4-connected neighbours whose stored, premultiplied value equals the start
// pixel's. An explicit stack replaces recursion, and the answer is 1 when the fill ran.
Value FloodFill(Runtime& rt, const Value&, BitmapPixels& p, Args args) {
    if (args.size() < 3)
        return Value(-1);
    int32_t x = int32_t(U32(rt, args[0])), y = int32_t(U32(rt, args[1]));
    uint32_t color = Premultiply(U32(rt, args[2]), p.transparent);
    if (!p.Inside(x, y))
        return Value(0);
    uint32_t target = p.At(x, y);
    // Filled pixels would still match the target if the colours were equal, so without this early
    // return the loop would never end.
    if (target == color)
        return Value(0);
    std::vector<std::pair<int, int>> stack{{x, y}};
    while (!stack.empty()) {
        auto [cx, cy] = stack.back();
        stack.pop_back();
        if (!p.Inside(cx, cy) || p.At(cx, cy) != target)
            continue;
        p.At(cx, cy) = color;
        stack.push_back({cx + 1, cy});
        stack.push_back({cx - 1, cy});
        stack.push_back({cx, cy + 1});
        stack.push_back({cx, cy - 1});
    }
    return Value(1);
}

// The whole pixel buffer is copied, with its version reset. The new object takes self's prototype,
// so a clone of a subclass instance keeps that subclass.
Value Clone(Runtime& rt, const Value& self, BitmapPixels& p, Args) {
    auto copy = std::make_shared<BitmapPixels>(p);
    copy->version = 0;
    return NewBitmapObject(rt, self.Obj()->proto, std::move(copy));
}

Value CopyPixels(Runtime& rt, const Value&, BitmapPixels& p, Args args) {
    std::shared_ptr<BitmapPixels> src;
    if (int status = CheckSource(rt, args, 3, src))
        return Value(status);
    RectI r = ReadRectI(rt, Arg(args, 1));
    int dx, dy;
    ReadPointI(rt, Arg(args, 2), dx, dy);
    // The alpha bitmap counts only with its point.
    std::shared_ptr<BitmapPixels> alpha = args.size() > 4 ? BitmapPixelsOf(args[3]) : nullptr;
    int ax = 0, ay = 0;
    if (alpha)
        ReadPointI(rt, Arg(args, 4), ax, ay);
    // An alpha bitmap always turns merging on, whatever mergeAlpha says.
    bool merge = args.size() > 5 && rt.ToBoolean(args[5]);
    CopyArea area = ClipCopy(r.x, r.y, r.w, r.h, dx, dy, *src, p);
    if (alpha)
        merge = true;
    // The source is copied first because it may be this same bitmap, and overlapping areas would
    // otherwise read pixels already written.
    BitmapPixels from = *src; // a copy: the source may be this bitmap
    for (int y = 0; y < area.h; ++y) {
        for (int x = 0; x < area.w; ++x) {
            uint32_t s = from.At(area.sx + x, area.sy + y);
            uint32_t& d = p.At(area.dx + x, area.dy + y);
            if (alpha) {
                // The alpha bitmap's point lines up with the source rectangle's corner.
                int mx = ax + (area.sx - r.x) + x, my = ay + (area.sy - r.y) + y;
                uint32_t m = alpha->Inside(mx, my) ? A(alpha->At(mx, my)) : 0;
                uint32_t u = Unmultiply(s);
                // The source alpha is scaled by the mask's alpha over 256. A mask alpha of 255 on
                // an opaque source gives 254, and any point outside the mask gives 0.
                s = Premultiply((u & 0xFFFFFF) | ((A(u) * m) >> 8) << 24, true);
            }
            // A transparent target blends source-over when merging and is replaced otherwise. An
            // opaque target has its alpha forced back to 255 either way.
            uint32_t out = merge && p.transparent ? BlendOver(d, s) : s;
            if (!p.transparent)
                out = merge ? BlendOver(d, s) | 0xFF000000 : s | 0xFF000000;
            d = out;
        }
    }
    return Value(0);
}

Value CopyChannel(Runtime& rt, const Value&, BitmapPixels& p, Args args) {
    std::shared_ptr<BitmapPixels> src = BitmapPixelsOf(Arg(args, 0));
    if (!src)
        return Value();
    RectI r = ReadRectI(rt, Arg(args, 1));
    int dx, dy;
    ReadPointI(rt, Arg(args, 2), dx, dy);
    int32_t from = I32(rt, Arg(args, 3)), to = I32(rt, Arg(args, 4));
    // The channel codes are 1 red, 2 green, 4 blue and 8 alpha. Any other value, or a missing
    // source, makes the call do nothing and answer undefined.
    auto shift = [](int32_t channel) -> int {
        switch (channel) {
        case 1: return 16;
        case 2: return 8;
        case 4: return 0;
        case 8: return 24;
        default: return -1;
        }
    };
    int fromShift = shift(from), toShift = shift(to);
    if (fromShift < 0 || toShift < 0)
        return Value();
    CopyArea area = ClipCopy(r.x, r.y, r.w, r.h, dx, dy, *src, p);
    BitmapPixels source = *src;
    for (int y = 0; y < area.h; ++y)
        for (int x = 0; x < area.w; ++x) {
            uint32_t s = Unmultiply(source.At(area.sx + x, area.sy + y));
            uint32_t& d = p.At(area.dx + x, area.dy + y);
            uint32_t u = Unmultiply(d);
            uint32_t v = (s >> fromShift) & 0xFF;
            // An opaque bitmap keeps its alpha, so copying into the alpha channel changes none of
            // its pixels.
            if (toShift == 24 && !p.transparent)
                continue;
            u = (u & ~(0xFFu << toShift)) | v << toShift;
            d = Premultiply(u, p.transparent);
        }
    return Value();
}

Value ColorTransformMethod(Runtime& rt, const Value&, BitmapPixels& p, Args args) {
    auto c = ColorTransformOf(Arg(args, 1));
    if (!c)
        return Value();
    // The rectangle is clipped without turning negative sizes around, so a negative width or
    // height touches nothing.
    RectI r = Clip(ReadRectI(rt, Arg(args, 0)), p);
    swf::ColorTransform f = c->ToSwf();
    // mul is fixed point with 256 as 1.0, and the result is clamped to 0..255: v=200 with mul 128
    // and add 10 gives 110.
    auto channel = [](uint32_t v, int mul, int add) {
        return uint32_t(std::clamp((int(v) * mul >> 8) + add, 0, 255));
    };
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            uint32_t u = Unmultiply(p.At(x, y));
            uint32_t out = Argb(channel(A(u), f.aMul, f.aAdd), channel(R(u), f.rMul, f.rAdd),
                                channel(G(u), f.gMul, f.gAdd), channel(B(u), f.bMul, f.bAdd));
            p.At(x, y) = Premultiply(out, p.transparent);
        }
    return Value();
}

Value GetColorBoundsRect(Runtime& rt, const Value&, BitmapPixels& p, Args args) {
    if (args.size() < 2)
        return Value(-1);
    uint32_t mask = U32(rt, args[0]), color = U32(rt, args[1]);
    bool find = args.size() > 2 ? rt.ToBoolean(args[2]) : true;
    int x0 = p.width, y0 = p.height, x1 = -1, y1 = -1;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // Pixels are compared unmultiplied and under the mask. When `find` is false, the
            // bounds are those of the pixels that do not match.
            bool same = (Unmultiply(p.At(x, y)) & mask) == (color & mask);
            if (same == find) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        }
    // With no pixel found the answer is an empty 0,0,0,0 rectangle. Otherwise the size is
    // inclusive: matches in columns 2 to 4 give width 3.
    if (x1 < 0)
        return NewRectangle(rt, 0, 0, 0, 0);
    return NewRectangle(rt, x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

Value Scroll(Runtime& rt, const Value&, BitmapPixels& p, Args args) {
    if (args.size() < 2)
        return Value(-1);
    int dx = I32(rt, args[0]), dy = I32(rt, args[1]);
    BitmapPixels from = p;
    // The whole bitmap is the source and the shift is the destination point: dx=3 on a width of 10
    // copies columns 0..6 to 3..9. Pixels the shift leaves uncovered keep their old values.
    CopyArea area = ClipCopy(0, 0, p.width, p.height, dx, dy, from, p);
    for (int y = 0; y < area.h; ++y)
        std::memcpy(&p.At(area.dx, area.dy + y), &from.At(area.sx, area.sy + y),
                    size_t(area.w) * 4);
    return Value(0);
}

Value Noise(Runtime& rt, const Value&, BitmapPixels& p, Args args) {
    if (args.empty())
        return Value(-1);
    int32_t seed = I32(rt, args[0]);
    uint8_t low = args.size() > 1 ? uint8_t(std::clamp(I32(rt, args[1]), 0, 255)) : 0;
    uint8_t high = args.size() > 2 ? uint8_t(std::clamp(I32(rt, args[2]), 0, 255)) : 255;
    // The channel bits are 1 red, 2 green, 4 blue and 8 alpha, with red, green and blue by
    // default. An unchosen colour channel is 0 and an unchosen alpha is 255.
    uint32_t channels = args.size() > 3 ? U32(rt, args[3]) & 15 : 7;
    bool gray = args.size() > 4 && rt.ToBoolean(args[4]);
    // When high is below low it is raised to low, so every drawn channel gets the same value.
    high = std::max(high, low);
    // Seeds of 0 or less map to -seed+1, so 0 becomes 1 and -5 becomes 6; the generator never
    // starts at 0.
    Lehmer rng{seed <= 0 ? uint32_t(-int64_t(seed) + 1) : uint32_t(seed)};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            uint32_t color;
            if (gray) {
                // The order of draws (red, green, blue, then alpha, or one grey value then alpha)
                // decides which numbers of the sequence each channel gets. Changing it changes
                // every pixel for a given seed.
                uint8_t v = rng.Range(low, high);
                uint8_t a = (channels & 8) ? rng.Range(low, high) : 255;
                color = Argb(a, v, v, v);
            } else {
                uint8_t r = (channels & 1) ? rng.Range(low, high) : 0;
                uint8_t g = (channels & 2) ? rng.Range(low, high) : 0;
                uint8_t b = (channels & 4) ? rng.Range(low, high) : 0;
                uint8_t a = (channels & 8) ? rng.Range(low, high) : 255;
                color = Argb(a, r, g, b);
            }
            p.At(x, y) = Premultiply(color, p.transparent);
        }
    return Value(0);
}

Value Compare(Runtime& rt, const Value&, BitmapPixels& p, Args args) {
    if (args.empty())
        return Value(-1);
    BitmapDataHost* otherHost = HostOf(args[0]);
    if (!otherHost || !otherHost->pixels)
        return Value(-2);
    const BitmapPixels& o = *otherHost->pixels;
    if (o.width != p.width)
        return Value(-3);
    if (o.height != p.height)
        return Value(-4);
    // Flash Player answers with a bitmap of the differences even when there are none.
    auto diff = MakePixels(p.width, p.height, true, 0);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            uint32_t a = p.At(x, y), b = o.At(x, y);
            // Pixels with the same stored value stay transparent 0 in the result, and so do those
            // that differ only in premultiplied rounding.
            if (a == b)
                continue;
            a = Unmultiply(a);
            b = Unmultiply(b);
            uint32_t d;
            // An RGB difference is stored per channel modulo 256 with full alpha. When only alpha
            // differs, the pixel is white with the alpha difference as its alpha.
            if ((a & 0xFFFFFF) != (b & 0xFFFFFF))
                d = Argb(0xFF, R(a) - R(b), G(a) - G(b), B(a) - B(b));
            else if (A(a) != A(b))
                d = Argb(A(a) - A(b), 0xFF, 0xFF, 0xFF);
            else
                continue;
            diff->At(x, y) = Premultiply(d, true);
        }
    return NewBitmapObject(rt, nullptr, std::move(diff));
}

Value Merge(Runtime& rt, const Value&, BitmapPixels& p, Args args) {
    std::shared_ptr<BitmapPixels> src;
    // Six arguments are required: source, rectangle, point and the red, green and blue
    // multipliers. Alpha defaults to 256.
    if (int status = CheckSource(rt, args, 6, src))
        return Value(status);
    RectI r = ReadRectI(rt, Arg(args, 1));
    int dx, dy;
    ReadPointI(rt, Arg(args, 2), dx, dy);
    uint32_t mul[4] = {U32(rt, args[3]), U32(rt, args[4]), U32(rt, args[5]),
                       args.size() > 6 ? U32(rt, args[6]) : 256};
    CopyArea area = ClipCopy(r.x, r.y, r.w, r.h, dx, dy, *src, p);
    BitmapPixels from = *src;
    for (int y = 0; y < area.h; ++y)
        for (int x = 0; x < area.w; ++x) {
            uint32_t s = Unmultiply(from.At(area.sx + x, area.sy + y));
            uint32_t& d = p.At(area.dx + x, area.dy + y);
            uint32_t u = Unmultiply(d);
            // Each multiplier is capped at 256 and weights source against destination: 256 takes
            // the source, 0 keeps the destination and 128 averages them.
            auto mix = [](uint32_t sv, uint32_t dv, uint32_t m) {
                return uint32_t((uint64_t(sv) * m + uint64_t(dv) * (256 - m)) / 256);
            };
            for (uint32_t& m : mul)
                m = std::min<uint32_t>(m, 256);
            d = Premultiply(Argb(mix(A(s), A(u), mul[3]), mix(R(s), R(u), mul[0]),
                                 mix(G(s), G(u), mul[1]), mix(B(s), B(u), mul[2])),
                            p.transparent);
        }
    return Value(-1); // what Flash Player answers
}

Value PaletteMap(Runtime& rt, const Value&, BitmapPixels& p, Args args) {
    std::shared_ptr<BitmapPixels> src = BitmapPixelsOf(Arg(args, 0));
    if (!src)
        return Value();
    RectI r = ReadRectI(rt, Arg(args, 1));
    int dx, dy;
    ReadPointI(rt, Arg(args, 2), dx, dy);
    // Each channel's table: 256 entries summed together; an absent table keeps the channel.
    std::vector<uint32_t> tables[4];
    const int shifts[4] = {16, 8, 0, 24};
    for (int c = 0; c < 4; ++c) {
        Value t = Arg(args, size_t(3 + c));
        tables[c].resize(256);
        for (uint32_t i = 0; i < 256; ++i)
            tables[c][i] = t.IsObject() ? U32(rt, rt.GetMember(t, std::to_string(i)))
                                        : i << shifts[c];
    }
    CopyArea area = ClipCopy(r.x, r.y, r.w, r.h, dx, dy, *src, p);
    BitmapPixels from = *src;
    for (int y = 0; y < area.h; ++y)
        for (int x = 0; x < area.w; ++x) {
            uint32_t s = Unmultiply(from.At(area.sx + x, area.sy + y));
            // The four lookups are added with 32-bit wraparound, so tables whose entries overlap
            // in bits mix their channels.
            uint32_t sum = tables[0][R(s)] + tables[1][G(s)] + tables[2][B(s)] + tables[3][A(s)];
            p.At(area.dx + x, area.dy + y) = Premultiply(sum, p.transparent);
        }
    return Value();
}

Value Threshold(Runtime& rt, const Value&, BitmapPixels& p, Args args) {
    std::shared_ptr<BitmapPixels> src = BitmapPixelsOf(Arg(args, 0));
    // A missing source or fewer than five arguments answers 0 with nothing changed, and so does an
    // unknown operator.
    if (!src || args.size() < 5)
        return Value(0);
    RectI r = ReadRectI(rt, Arg(args, 1));
    int dx, dy;
    ReadPointI(rt, Arg(args, 2), dx, dy);
    std::string op = rt.ToString(args[3]);
    uint32_t threshold = U32(rt, args[4]);
    uint32_t color = args.size() > 5 ? U32(rt, args[5]) : 0;
    uint32_t mask = args.size() > 6 ? U32(rt, args[6]) : 0xFFFFFFFF;
    bool copySource = args.size() > 7 && rt.ToBoolean(args[7]);
    int kind = op == "<" ? 0 : op == "<=" ? 1 : op == ">" ? 2 : op == ">=" ? 3 : op == "==" ? 4
               : op == "!=" ? 5 : -1;
    if (kind < 0)
        return Value(0);
    CopyArea area = ClipCopy(r.x, r.y, r.w, r.h, dx, dy, *src, p);
    BitmapPixels from = *src;
    // The comparison is unsigned, on the unmultiplied ARGB under the mask. With mask 0xFF000000
    // and threshold 0x80000000, "<" hits pixels whose alpha is below 0x80.
    uint32_t t = threshold & mask;
    int count = 0;
    for (int y = 0; y < area.h; ++y)
        for (int x = 0; x < area.w; ++x) {
            uint32_t raw = from.At(area.sx + x, area.sy + y);
            uint32_t v = Unmultiply(raw) & mask;
            bool hit = kind == 0 ? v < t : kind == 1 ? v <= t : kind == 2 ? v > t
                       : kind == 3 ? v >= t : kind == 4 ? v == t : v != t;
            uint32_t& d = p.At(area.dx + x, area.dy + y);
            if (hit) {
                d = Premultiply(color, p.transparent);
                ++count;
            } else if (copySource) {
                // A pixel that misses is copied as stored only when copySource is set; an opaque
                // target gets alpha 255. Otherwise the destination keeps its pixel.
                d = p.transparent ? raw : raw | 0xFF000000;
            }
        }
    // The answer is the number of pixels that passed the test.
    return Value(count);
}

Value HitTest(Runtime& rt, const Value&, BitmapPixels& p, Args args) {
    double fx, fy;
    if (args.size() < 2 || !ReadPoint(rt, args[0], fx, fy))
        return Value(-1);
    // Bitmaps are at most 8191 pixels a side: points further out than 2^24 touch nothing, and
    // keeping them there keeps the sums below in range.
    auto near = [](double v) {
        // The cast truncates toward zero, NaN and infinities become 0, and values are clamped to
        // ±2^24 first.
        return std::isfinite(v) ? int(std::clamp(v, -16777216.0, 16777216.0)) : 0;
    };
    int px = near(fx), py = near(fy);
    // Only the low byte of each threshold is used. An opaque bitmap counts every pixel inside it
    // as solid.
    uint32_t threshold = U32(rt, args[1]) & 0xFF;
    auto opaqueAt = [&](int x, int y) {
        return p.Inside(x, y) && (!p.transparent || A(p.At(x, y)) >= threshold);
    };
    Value second = Arg(args, 2);
    double sx, sy;
    // A point argument, meaning neither a bitmap nor a Rectangle, tests the single pixel at its
    // offset from the bitmap's own point.
    if (ReadPoint(rt, second, sx, sy) && !HostOf(second) &&
        !rt.InstanceOf(second, rt.nativeRoots["Rectangle"])) {
        return Value(opaqueAt(near(sx) - px, near(sy) - py));
    }
    double rx, ry, rw, rh;
    if (ReadRect(rt, second, rx, ry, rw, rh) && !HostOf(second)) {
        int x0 = near(rx) - px, y0 = near(ry) - py;
        // Only the part of the rectangle over the bitmap can hit.
        int x1 = std::min(x0 + near(rw), p.width);
        // A rectangle with no positive width covers no rows. The search returns on the first solid
        // pixel it finds.
        int y1 = std::min(y0 + (rw > 0 ? near(rh) : 0), p.height);
        for (int y = std::max(y0, 0); y < y1; ++y)
            for (int x = std::max(x0, 0); x < x1; ++x)
                if (opaqueAt(x, y))
                    return Value(true);
        return Value(false);
    }
    // For another bitmap, its position comes from the fourth argument (default 0,0) and its
    // threshold from the fifth (default 1). Each of its pixels is checked against the pixel under
    // it.
    if (std::shared_ptr<BitmapPixels> other = BitmapPixelsOf(second)) {
        double ox = 0, oy = 0;
        ReadPoint(rt, Arg(args, 3), ox, oy);
        uint32_t otherThreshold = args.size() > 4 ? U32(rt, args[4]) & 0xFF : 1;
        int offX = near(ox) - px, offY = near(oy) - py;
        for (int y = 0; y < other->height; ++y)
            for (int x = 0; x < other->width; ++x) {
                bool solid = !other->transparent || A(other->At(x, y)) >= otherThreshold;
                if (solid && opaqueAt(x + offX, y + offY))
                    return Value(true);
            }
        return Value(false);
    }
    return Value(-1);
}

Value Dispose(Runtime&, const Value& self, BitmapPixels&, Args) {
    // Dropping the shared pointer makes every later call answer -1, while the Method wrapper's own
    // reference keeps the buffer alive until this call ends.
    if (BitmapDataHost* host = HostOf(self))
        host->pixels.reset();
    return Value();
}

Value Draw(Runtime& rt, const Value&, BitmapPixels& p, Args args) {
    const Value source = Arg(args, 0);
    const swf::Matrix matrix = Arg(args, 1).IsObject() ? ReadMatrix(rt, args[1]) : swf::Matrix{};
    swf::ColorTransform cx;
    if (auto c = ColorTransformOf(Arg(args, 2)))
        cx = c->ToSwf();
    uint8_t blend = 0;
    if (Value mode = Arg(args, 3); mode.IsString()) {
        // Names map to blend modes 1 to 14 in this order. An unknown string leaves 0, and numbers
        // are clamped to 0..14.
        static const char* const kNames[] = {"normal",  "layer",    "multiply", "screen",
                                             "lighten", "darken",   "difference", "add",
                                             "subtract", "invert",  "alpha",    "erase",
                                             "overlay", "hardlight"};
        for (int i = 0; i < 14; ++i)
            if (mode.String() == kNames[i])
                blend = uint8_t(i + 1);
    } else if (mode.IsNumber()) {
        blend = uint8_t(std::clamp(rt.ToInt(mode), 0, 14));
    }
    std::optional<BitmapPainter::Rect> clip;
    if (Arg(args, 4).IsObject()) {
        RectI r = ReadRectI(rt, args[4]);
        clip = BitmapPainter::Rect{r.x, r.y, r.w, r.h};
    }
    const bool smooth = rt.ToBoolean(Arg(args, 5));
    const BitmapPainter& painter = Painter();
    if (std::shared_ptr<BitmapPixels> pixels = BitmapPixelsOf(source)) {
        if (painter.drawPixels) {
            // The source pixels are copied because the source may be this bitmap.
            const BitmapPixels copy = *pixels; // the source may be this bitmap
            painter.drawPixels(p, copy, matrix, cx, blend, clip, smooth);
            ++p.version;
        }
        return Value();
    }
    // A clip's display object or a text field can be drawn; any other source draws nothing, and so
    // does a painter without drawObject.
    Timeline* clipTimeline = rt.ClipOf(source);
    DisplayObject* object = clipTimeline ? rt.ObjectOf(*clipTimeline) : nullptr;
    if (!object)
        object = rt.TextFieldOf(source);
    if (object && painter.drawObject) {
        painter.drawObject(p, rt.GetMovie().Characters(), *object, matrix, cx, blend, clip,
                           smooth);
        ++p.version;
    }
    return Value();
}

Value ApplyFilter(Runtime& rt, const Value&, BitmapPixels& p, Args args) {
    std::shared_ptr<BitmapPixels> src;
    if (int status = CheckSource(rt, args, 4, src))
        return Value(status);
    // A source check that fails answers its status code, and a missing filter answers -1. Without
    // an applyFilter in the painter the call still answers 0 and changes nothing.
    std::optional<swf::Filter> filter = FilterOf(Arg(args, 3));
    if (!filter)
        return Value(-1);
    RectI r = ReadRectI(rt, Arg(args, 1));
    int dx, dy;
    ReadPointI(rt, Arg(args, 2), dx, dy);
    if (Painter().applyFilter) {
        const BitmapPixels copy = *src;
        Painter().applyFilter(p, copy, {r.x, r.y, r.w, r.h}, dx, dy, *filter);
        ++p.version;
    }
    return Value(0);
}

Value Unsupported(const char* what) {
    ReportUnsupported(what);
    return Value();
}

} // namespace

uint32_t Premultiply(uint32_t argb, bool transparent) {
    // An opaque bitmap stores the colour with alpha forced to 255. Otherwise each channel is
    // scaled by alpha/255, rounded to nearest: 255 at alpha 128 gives (32640 + 127) / 255 = 128.
    if (!transparent)
        return argb | 0xFF000000;
    uint32_t a = A(argb);
    auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
    return Argb(a, mul(R(argb)), mul(G(argb)), mul(B(argb)));
}

uint32_t Unmultiply(uint32_t c) {
    uint32_t a = A(c);
    if (a == 255)
        return c;
    // Alpha 0 gives 0 for every channel, so colour written with zero alpha cannot be read back.
    if (a == 0)
        return 0;
    // v * 255 / a, halves rounded down, as Flash Player reads pixels back.
    auto un = [a](uint32_t v) { return std::min<uint32_t>(255, (2 * v * 255 + a - 1) / (2 * a)); };
    return Argb(a, un(R(c)), un(G(c)), un(B(c)));
}

BitmapPainter& Painter() {
    // One static instance serves the whole process; the renderer fills in its functions.
    static BitmapPainter painter;
    return painter;
}

std::shared_ptr<BitmapPixels> BitmapPixelsOf(const Value& v) {
    BitmapDataHost* host = HostOf(v);
    return host ? host->pixels : nullptr;
}

void InstallBitmapData(Runtime& rt) {
    Object* display = Package(rt, "flash.display");
    Object* proto = rt.NewObject();
    // Called as super() from a subclass, this makes `this` a bitmap only when it has no host data
    // yet. Invalid arguments leave it a plain object.
    Object* ctor = rt.NewClass(
        [](Runtime& rt, const Value& self, Args args) -> Value {
            // As a super() call of a subclass: make the subclass's object a bitmap.
            if (Object* o = self.Obj(); o && !o->host)
                InitBitmap(rt, o, args);
            return Value();
        },
        proto,
        [](Runtime& rt, const Value&, Args args) -> Value {
            Object* ctor = BitmapClass(rt);
            Object* p = ctor ? rt.GetMember(Value(ctor), "prototype").Obj() : nullptr;
            Object* o = rt.NewObject(p ? p : rt.objectProto);
            // With `new`, invalid arguments make the constructor answer undefined rather than an
            // object.
            if (!InitBitmap(rt, o, args))
                return Value();
            return Value(o);
        });
    rt.DefineBuiltin(display, "BitmapData", Value(ctor));
    // Registered here for BitmapClass, which NewBitmapObject and the construct path use to find
    // the prototype.
    rt.nativeRoots["BitmapData"] = ctor;

    // The size properties enumerate, as in Flash Player.
    auto property = [&](const char* name, NativeFn getter) {
        rt.DefineAccessor(proto, name, std::move(getter), {});
        // Flags 0 clears ReadOnly, DontEnum and DontDelete, so the size properties show up in
        // for..in. Their setter is empty.
        proto->Find(name, rt.Caseless())->flags = 0;
    };
    property("height", [](Runtime&, const Value& self, Args) -> Value {
        auto p = BitmapPixelsOf(self);
        // A disposed bitmap answers -1 for each size property.
        return Value(p ? p->height : -1);
    });
    property("width", [](Runtime&, const Value& self, Args) -> Value {
        auto p = BitmapPixelsOf(self);
        return Value(p ? p->width : -1);
    });
    property("transparent", [](Runtime&, const Value& self, Args) -> Value {
        auto p = BitmapPixelsOf(self);
        return p ? Value(p->transparent) : Value(-1);
    });
    property("rectangle", [](Runtime& rt, const Value& self, Args) -> Value {
        auto p = BitmapPixelsOf(self);
        return p ? NewRectangle(rt, 0, 0, p->width, p->height) : Value(-1);
    });

    struct Entry {
        const char* name;
        BitmapFn fn;
    };
    // Each of these goes through Method, so a disposed bitmap answers -1 and every call bumps the
    // version.
    for (Entry e : {Entry{"getPixel", GetPixel},
                    {"getPixel32", GetPixel32},
                    {"setPixel", SetPixel},
                    {"setPixel32", SetPixel32},
                    {"copyChannel", CopyChannel},
                    {"fillRect", FillRect},
                    {"clone", Clone},
                    {"dispose", Dispose},
                    {"floodFill", FloodFill},
                    {"noise", Noise},
                    {"colorTransform", ColorTransformMethod},
                    {"getColorBoundsRect", GetColorBoundsRect},
                    {"hitTest", HitTest},
                    {"copyPixels", CopyPixels},
                    {"merge", Merge},
                    {"paletteMap", PaletteMap},
                    {"scroll", Scroll},
                    {"threshold", Threshold},
                    {"compare", Compare}})
        rt.DefineMethod(proto, e.name, Method(e.fn));
    // The call is reported as unsupported and answers undefined; a disposed bitmap still answers
    // -1 first.
    rt.DefineMethod(proto, "perlinNoise", Method([](Runtime&, const Value&, BitmapPixels&, Args) {
                        return Unsupported("BitmapData.perlinNoise");
                    }));
    rt.DefineMethod(proto, "pixelDissolve",
                    Method([](Runtime&, const Value&, BitmapPixels&, Args) {
                        return Unsupported("BitmapData.pixelDissolve");
                    }));
    rt.DefineMethod(proto, "applyFilter", Method(ApplyFilter));
    rt.DefineMethod(proto, "draw", Method(Draw));
    // The answer is whatever calling "clone" on the first argument gives.
    rt.DefineMethod(proto, "generateFilterRect",
                    Method([](Runtime& rt, const Value&, BitmapPixels&, Args args) -> Value {
                        return rt.CallMethod(Arg(args, 0), "clone", {});
                    }));
    // This is defined on the constructor itself and not wrapped by Method, so it reports as
    // unsupported whatever it is called on.
    rt.DefineMethod(ctor, "loadBitmap", [](Runtime&, const Value&, Args) -> Value {
        return Unsupported("BitmapData.loadBitmap");
    });
}

} // namespace core::avm1
