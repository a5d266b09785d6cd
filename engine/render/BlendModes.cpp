/*
 * Composites one premultiplied ARGB image onto another under Flash's blend modes. Composite walks
 * the overlapping rows in bands that may run on worker threads and hands each pixel to Blend, with
 * a packed fast path for plain source-over. An optional coverage mask weights the source per
 * pixel. Blend handles alpha, erase, add and subtract directly on premultiplied values. For the
 * other separable modes it divides both colours by their alpha, applies Formula, and recombines
 * the result with the parts of source and backdrop outside their overlap. Mul is the rounded
 * multiply-by-fraction that all of these share.
 */
#include "engine/render/BlendModes.h"

#include "engine/render/Workers.h"

#include <algorithm>

namespace render {

namespace {

// x * y / 255, rounded.
inline uint32_t Mul(uint32_t x, uint32_t y) {
    // For example, Mul(128, 128) gives t = 16512 and t >> 8 = 64, and (16512 + 64) >> 8 = 64,
    // which matches 16384 / 255 = 64.25 rounded. Mul(255, 255) gives 255.
    const uint32_t t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

// The mode's formula on one channel of colours divided by their alpha (0..255).
inline int Formula(BlendMode mode, int s, int d) {
    switch (mode) {
    case BlendMode::Multiply:
        return int(Mul(s, d));
    case BlendMode::Screen:
        return s + d - int(Mul(s, d));
    case BlendMode::Lighten:
        return std::max(s, d);
    case BlendMode::Darken:
        return std::min(s, d);
    case BlendMode::Difference:
        return std::abs(s - d);
    case BlendMode::Add:
        return std::min(255, s + d);
    case BlendMode::Subtract:
        return std::max(0, d - s);
    case BlendMode::Invert:
        return 255 - d;
    case BlendMode::Overlay: // by the backdrop
        return d < 128 ? int(Mul(2 * s, d)) : 255 - int(Mul(2 * (255 - s), 255 - d));
    case BlendMode::Hardlight: // by the source
        return s < 128 ? int(Mul(2 * s, d)) : 255 - int(Mul(2 * (255 - s), 255 - d));
    default:
        return s;
    }
}

inline QRgb Mix(QRgb p, uint32_t c) {
    return qRgba(Mul(qRed(p), c), Mul(qGreen(p), c), Mul(qBlue(p), c), Mul(qAlpha(p), c));
}

inline QRgb Sum(QRgb a, QRgb b) {
    return qRgba(std::min(255, qRed(a) + qRed(b)), std::min(255, qGreen(a) + qGreen(b)),
                 std::min(255, qBlue(a) + qBlue(b)), std::min(255, qAlpha(a) + qAlpha(b)));
}

// Source over backdrop, premultiplied: each channel src + Mul(dst, 255 - alpha) kept to its
// low 8 bits, worked out two channels at a time (16 bits apart, none can reach the next).
inline QRgb Over(QRgb src, QRgb dst) {
    // keep == 0 means an opaque source, which covers the backdrop entirely.
    const uint32_t keep = 255 - qAlpha(src);
    if (keep == 0)
        return src;
    auto half = [keep](uint32_t s, uint32_t d) {
        // Adding 0x80 to each 16-bit lane and then t + (t >> 8) performs Mul on two channels in
        // one step.
        const uint32_t t = d * keep + 0x00800080u;
        const uint32_t m = ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
        return (s + m) & 0x00FF00FFu;
    };
    return half(src & 0x00FF00FFu, dst & 0x00FF00FFu) |
           half((src >> 8) & 0x00FF00FFu, (dst >> 8) & 0x00FF00FFu) << 8;
}

inline int Unmultiplied(int c, int a) {
    // For example, c = 64 under a = 128 gives (16320 + 64) / 128 = 128. Zero alpha gives 0 instead
    // of dividing.
    return a == 0 ? 0 : std::min(255, (c * 255 + a / 2) / a);
}

} // namespace

BlendMode ToBlendMode(uint8_t value) {
    // Values 2 to 14 map to the mode of the same number; anything else, such as 0, 1 or 15,
    // becomes Normal.
    return value >= 2 && value <= 14 ? BlendMode(value) : BlendMode::Normal;
}

QRgb Blend(BlendMode mode, QRgb src, QRgb dst) {
    const int sa = qAlpha(src), da = qAlpha(dst);
    switch (mode) {
    case BlendMode::Normal:
    case BlendMode::Layer:
        return Over(src, dst);
    case BlendMode::Alpha:
        // Alpha mode keeps the backdrop scaled by the source's alpha, and Erase below scales it by
        // the inverse. Neither uses the source's colour.
        return qRgba(Mul(qRed(dst), sa), Mul(qGreen(dst), sa), Mul(qBlue(dst), sa), Mul(da, sa));
    case BlendMode::Erase: {
        const uint32_t keep = 255 - sa;
        return qRgba(Mul(qRed(dst), keep), Mul(qGreen(dst), keep), Mul(qBlue(dst), keep),
                     Mul(da, keep));
    }
    case BlendMode::Add:
    case BlendMode::Subtract: {
        // On premultiplied values, as Flash Player adds and subtracts.
        const int sign = mode == BlendMode::Add ? 1 : -1;
        auto channel = [&](int s, int d) { return std::clamp(d + sign * s, 0, 255); };
        // The result alpha is the source-over union: sa = 128 over da = 128 gives 128 + 64 = 192.
        const int a = std::min(255, sa + int(Mul(da, 255 - sa)));
        return qRgba(std::min(a, channel(qRed(src), qRed(dst))),
                     std::min(a, channel(qGreen(src), qGreen(dst))),
                     std::min(a, channel(qBlue(src), qBlue(dst))), a);
    }
    default:
        break;
    }
    // A fully transparent source leaves the backdrop exactly as it was.
    if (sa == 0)
        return dst;
    const int both = int(Mul(sa, da));
    auto channel = [&](int s, int d) {
        const int b = Formula(mode, Unmultiplied(s, sa), Unmultiplied(d, da));
        // Each channel sums the source outside the backdrop, the backdrop outside the source, and
        // the mode's result where both overlap, all premultiplied.
        const int v = int(Mul(s, 255 - da)) + int(Mul(d, 255 - sa)) + int(Mul(both, b));
        return std::clamp(v, 0, 255);
    };
    const int a = std::min(255, sa + int(Mul(da, 255 - sa)));
    // Channels are capped at the alpha so the result stays a valid premultiplied pixel.
    return qRgba(std::min(a, channel(qRed(src), qRed(dst))),
                 std::min(a, channel(qGreen(src), qGreen(dst))),
                 std::min(a, channel(qBlue(src), qBlue(dst))), a);
}

void Composite(QImage& dst, const QImage& src, QPoint origin, BlendMode mode,
               const uint8_t* coverage, Workers* workers) {
    const QRect area = QRect(origin, src.size()).intersected(dst.rect());
    const int width = dst.width();
    if (area.isEmpty())
        return;
    const bool over = mode == BlendMode::Normal || mode == BlendMode::Layer;
    // bits() gives the image its own copy of the data if it is shared, so the threads below all
    // write to one buffer instead of each detaching it.
    dst.bits(); // detached here, not on the threads
    // Every pixel on its own: bands of rows may go to the drawing threads.
    Workers::Rows(workers, area.height(), area.width(), [&](int from, int to) {
        for (int y = area.top() + from; y < area.top() + to; ++y) {
            QRgb* d = reinterpret_cast<QRgb*>(dst.scanLine(y));
            // s is shifted back by origin.x so s[x] uses the same x as d.
            const QRgb* s = reinterpret_cast<const QRgb*>(src.constScanLine(y - origin.y())) -
                            origin.x();
            // The mask has one byte per destination pixel, row by row at the destination's width.
            const uint8_t* cover = coverage ? coverage + size_t(y) * width : nullptr;
            if (over && !cover) { // the common case, without a call per pixel
                // Fully transparent source pixels are skipped, since over them the backdrop would
                // not change.
                for (int x = area.left(); x <= area.right(); ++x)
                    if (qAlpha(s[x]) != 0)
                        d[x] = Over(s[x], d[x]);
                continue;
            }
            for (int x = area.left(); x <= area.right(); ++x) {
                QRgb p = s[x];
                const uint32_t c = cover ? cover[x] : 255;
                if (c == 0)
                    continue;
                if (mode == BlendMode::Alpha) {
                    // Where the mask hides the source, the backdrop stays as it was.
                    const QRgb kept = Blend(mode, p, d[x]);
                    // Coverage mixes the finished result with the untouched backdrop rather than
                    // weakening the source, because a fainter source would hide more of the
                    // backdrop in this mode. At c = 128 the pixel is half of each.
                    d[x] = c == 255 ? kept : Sum(Mix(kept, c), Mix(d[x], 255 - c));
                    continue;
                }
                // In the other modes partial coverage scales the source down, so at c = 128 an
                // opaque source acts as half transparent.
                if (c != 255)
                    p = Mix(p, c);
                if (qAlpha(p) == 0)
                    continue;
                d[x] = Blend(mode, p, d[x]);
            }
        }
    });
}

} // namespace render
