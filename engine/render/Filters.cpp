#include "engine/render/Filters.h"

#include "engine/render/Workers.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace render {

namespace {

using Type = swf::Filter::Type;
using Plane = std::vector<uint8_t>;

constexpr double kMaxBlur = 255; // Flash Player's limit on blurX and blurY
constexpr int kMaxPasses = 15;

int Passes(const swf::Filter& f) {
    return std::clamp(int(f.passes), 0, kMaxPasses);
}

double BlurWidth(double blur, double scale) {
    const double w = std::clamp(std::isfinite(blur) ? blur : 0.0, 0.0, kMaxBlur) * scale;
    return std::isfinite(w) ? std::min(w, 4096.0) : 0.0;
}

// Whole pixels a box of this width reaches on each side of its centre.
int BoxReach(double width) {
    return width <= 1 ? 0 : int(std::ceil((width - 1) / 2));
}

bool HasOffset(Type t) {
    return t == Type::DropShadow || t == Type::Bevel || t == Type::GradientGlow ||
           t == Type::GradientBevel;
}

QPointF Offset(const swf::Filter& f, double scale) {
    if (!HasOffset(f.type) || !std::isfinite(f.distance) || !std::isfinite(f.angle))
        return {};
    // Flash Player moves the shadow by whole pixels.
    const double d = std::clamp(f.distance, -4096.0, 4096.0) * scale;
    return {std::round(d * std::cos(f.angle)), std::round(d * std::sin(f.angle))};
}

// One box of a pass: whole samples within `whole` of the centre, the two next ones weighed by
// frac / 256, the sum divided by the box's total weight and rounded. The division is a
// multiplication by a reciprocal that gives the exact quotient for every sum a box of 8-bit
// samples can make.
struct Box {
    int whole = 0;
    uint32_t frac = 0, total = 1, half = 0;
    uint64_t multiplier = 1;
    int shift = 0;

    explicit Box(double width) {
        const double r = (width - 1) / 2;
        whole = int(std::floor(r));
        frac = uint32_t(std::lround((r - whole) * 256));
        total = uint32_t(2 * whole + 1) * 256 + 2 * frac;
        half = total / 2;
        // Sums stay below 2^30 (255 times a total below 2^22): with l = ceil(log2 total),
        // ceil(2^(30 + l) / total) divides every such sum exactly.
        int l = 0;
        while ((uint64_t(1) << l) < total)
            ++l;
        shift = 30 + l;
        multiplier = ((uint64_t(1) << shift) + total - 1) / total;
    }
    uint8_t Divide(uint64_t sum) const {
        return uint8_t(std::min<uint64_t>(255, ((sum + half) * multiplier) >> shift));
    }
};

// One pass of the box along each of rows from..to of `in`, whose samples are `channels`
// interleaved bytes apart, into `out`.
template <int channels>
void BoxRows(const uint8_t* in, uint8_t* out, int n, ptrdiff_t stride, int from, int to,
             const Box& box) {
    const int whole = box.whole;
    for (int y = from; y < to; ++y) {
        const uint8_t* src = in + y * stride;
        uint8_t* dst = out + y * stride;
        uint32_t sum[channels] = {};
        for (int i = 0; i <= std::min(whole, n - 1); ++i)
            for (int c = 0; c < channels; ++c)
                sum[c] += src[i * channels + c];
        for (int x = 0; x < n; ++x) {
            const int before = x - whole - 1, after = x + whole + 1;
            for (int c = 0; c < channels; ++c) {
                uint64_t total = uint64_t(sum[c]) * 256;
                if (box.frac) {
                    const uint32_t edges = (before >= 0 ? src[before * channels + c] : 0) +
                                           (after < n ? src[after * channels + c] : 0);
                    total += uint64_t(box.frac) * edges;
                }
                dst[x * channels + c] = box.Divide(total);
            }
            // The window moves on by one.
            for (int c = 0; c < channels; ++c) {
                if (after < n)
                    sum[c] += src[after * channels + c];
                if (x - whole >= 0)
                    sum[c] -= src[(x - whole) * channels + c];
            }
        }
    }
}

// One pass of the box down the byte columns from..to of `in` (h rows `stride` apart), into
// `out`; sums is scratch of one value per column.
void BoxColumns(const uint8_t* in, uint8_t* out, int h, ptrdiff_t stride, int from, int to,
                const Box& box, std::vector<uint32_t>& sums) {
    const int whole = box.whole, width = to - from;
    sums.assign(size_t(width), 0);
    uint32_t* sum = sums.data();
    for (int i = 0; i <= std::min(whole, h - 1); ++i) {
        const uint8_t* row = in + i * stride + from;
        for (int x = 0; x < width; ++x)
            sum[x] += row[x];
    }
    for (int y = 0; y < h; ++y) {
        const int before = y - whole - 1, after = y + whole + 1;
        const uint8_t* edgeA = box.frac && before >= 0 ? in + before * stride + from : nullptr;
        const uint8_t* edgeB = box.frac && after < h ? in + after * stride + from : nullptr;
        uint8_t* dst = out + y * stride + from;
        for (int x = 0; x < width; ++x) {
            uint64_t total = uint64_t(sum[x]) * 256;
            if (edgeA)
                total += uint64_t(box.frac) * edgeA[x];
            if (edgeB)
                total += uint64_t(box.frac) * edgeB[x];
            dst[x] = box.Divide(total);
        }
        const uint8_t* adding = after < h ? in + after * stride + from : nullptr;
        const uint8_t* dropping = y - whole >= 0 ? in + (y - whole) * stride + from : nullptr;
        if (adding)
            for (int x = 0; x < width; ++x)
                sum[x] += adding[x];
        if (dropping)
            for (int x = 0; x < width; ++x)
                sum[x] -= dropping[x];
    }
}

// One pass of the box blur over w x h samples of `channels` interleaved bytes, rows `stride`
// bytes apart: along the rows in bands of rows, then down the columns in bands of columns,
// on the drawing threads (each result depends on the input alone, so any split gives the
// same picture). scratch: a buffer of h * stride bytes.
template <int channels>
void BoxPass(uint8_t* data, int w, int h, ptrdiff_t stride, double blurX, double blurY,
             std::vector<uint8_t>& scratch, Workers* workers) {
    if (w <= 0 || h <= 0)
        return;
    scratch.resize(size_t(h) * stride);
    const bool alongRows = blurX > 1, downColumns = blurY > 1;
    if (alongRows) {
        const Box box(blurX);
        Workers::Rows(workers, h, w, [&](int from, int to) {
            BoxRows<channels>(data, scratch.data(), w, stride, from, to, box);
        });
    }
    if (downColumns) {
        const Box box(blurY);
        if (!alongRows)
            std::copy(data, data + size_t(h) * stride, scratch.begin());
        // Bands of columns: Rows shares out the byte columns as it would rows.
        Workers::Rows(workers, w * channels, h, [&](int from, int to) {
            std::vector<uint32_t> sums;
            BoxColumns(scratch.data(), data, h, stride, from, to, box, sums);
        });
    } else if (alongRows) {
        std::copy(scratch.begin(), scratch.begin() + size_t(h) * stride, data);
    }
}

// The alpha of a picture, as a plane.
Plane AlphaPlane(const QImage& image) {
    const int w = image.width(), h = image.height();
    Plane out(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            out[size_t(y) * w + x] = uint8_t(qAlpha(row[x]));
    }
    return out;
}

// The plane moved by `offset`, sampled between pixels; what comes from outside is `outside`.
Plane Shifted(const Plane& in, int w, int h, QPointF offset, uint8_t outside) {
    if (offset.isNull())
        return in;
    Plane out(in.size());
    const double fx = offset.x() - std::floor(offset.x()), fy = offset.y() - std::floor(offset.y());
    const int ox = int(std::floor(offset.x())), oy = int(std::floor(offset.y()));
    const uint32_t tx = uint32_t(std::lround(fx * 256)), ty = uint32_t(std::lround(fy * 256));
    auto at = [&](int x, int y) -> uint32_t {
        return x < 0 || y < 0 || x >= w || y >= h ? outside : in[size_t(y) * w + x];
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Destination x takes source x - offset: between sx - 1 and sx by the fraction.
            const int sx = x - ox, sy = y - oy;
            const uint32_t a = at(sx, sy), b = at(sx - 1, sy), c = at(sx, sy - 1),
                           d = at(sx - 1, sy - 1);
            const uint32_t top = a * (256 - tx) + b * tx, bottom = c * (256 - tx) + d * tx;
            out[size_t(y) * w + x] = uint8_t((top * (256 - ty) + bottom * ty + 32768) >> 16);
        }
    return out;
}

void BlurPasses(Plane& plane, int w, int h, const swf::Filter& f, double scale,
                Workers* workers) {
    const double bx = BlurWidth(f.blurX, scale), by = BlurWidth(f.blurY, scale);
    if (w <= 0 || h <= 0 || plane.size() < size_t(w) * h)
        return;
    std::vector<uint8_t> scratch;
    for (int pass = 0; pass < Passes(f); ++pass)
        BoxPass<1>(plane.data(), w, h, w, bx, by, scratch, workers);
}

uint8_t Strengthen(uint32_t v, double strength) {
    return uint8_t(std::clamp(v * strength, 0.0, 255.0) + 0.5 >= 255 ? 255
                                                                    : v * strength + 0.5);
}

QRgb PremultipliedColor(swf::Rgba c, uint32_t alpha) { // alpha 0..255 scales the colour's own
    const uint32_t a = (uint32_t(c.a) * alpha + 127) / 255;
    return qRgba((c.r * a + 127) / 255, (c.g * a + 127) / 255, (c.b * a + 127) / 255, a);
}

QRgb Scale(QRgb p, uint32_t by) { // by 0..255
    if (by == 255)
        return p;
    return qRgba((qRed(p) * by + 127) / 255, (qGreen(p) * by + 127) / 255,
                 (qBlue(p) * by + 127) / 255, (qAlpha(p) * by + 127) / 255);
}

QRgb Plus(QRgb a, QRgb b) {
    return qRgba(std::min(255, qRed(a) + qRed(b)), std::min(255, qGreen(a) + qGreen(b)),
                 std::min(255, qBlue(a) + qBlue(b)), std::min(255, qAlpha(a) + qAlpha(b)));
}

QRgb Over(QRgb top, QRgb below) {
    return Plus(top, Scale(below, 255 - qAlpha(top)));
}

// A gradient filter's colours at 256 positions, premultiplied.
std::array<QRgb, 256> Ramp(const swf::Filter& f) {
    std::array<QRgb, 256> ramp{};
    const size_t n = std::min(f.colors.size(), f.ratios.size());
    if (n == 0)
        return ramp;
    for (int i = 0; i < 256; ++i) {
        size_t k = 0;
        while (k < n && f.ratios[k] < i)
            ++k;
        swf::Rgba c;
        if (k == 0) {
            c = f.colors[0];
        } else if (k == n) {
            c = f.colors[n - 1];
        } else {
            const double r0 = f.ratios[k - 1], r1 = f.ratios[k];
            const double t = r1 > r0 ? (i - r0) / (r1 - r0) : 1;
            auto mix = [t](uint8_t a, uint8_t b) { return uint8_t(std::lround(a + (b - a) * t)); };
            const swf::Rgba& a = f.colors[k - 1];
            const swf::Rgba& b = f.colors[k];
            c = {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
        }
        ramp[i] = PremultipliedColor(c, 255);
    }
    return ramp;
}

// Drop shadow, glow and gradient glow: a blurred copy of the alpha, coloured, under the
// object (outer) or inside it (inner).
void Shadow(QImage& image, const swf::Filter& f, double scale, Workers* workers) {
    const int w = image.width(), h = image.height();
    const bool inner = f.innerShadow;
    Plane alpha = AlphaPlane(image);
    Plane shade = alpha;
    if (inner)
        for (uint8_t& a : shade)
            a = 255 - a;
    shade = Shifted(shade, w, h, Offset(f, scale), inner ? 255 : 0);
    BlurPasses(shade, w, h, f, scale, workers);
    const double strength = std::isfinite(f.strength) ? std::max(0.0, f.strength) : 0.0;
    const bool gradient = f.type == Type::GradientGlow;
    const std::array<QRgb, 256> ramp = gradient ? Ramp(f) : std::array<QRgb, 256>{};
    const swf::Rgba color = f.colors.empty() ? swf::Rgba{0, 0, 0, 255} : f.colors[0];
    const bool hide = !f.compositeSource;
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            const uint8_t s = Strengthen(shade[i], strength);
            const QRgb shadow = gradient ? ramp[s] : PremultipliedColor(color, s);
            const QRgb src = row[x];
            const uint32_t sa = alpha[i];
            if (inner) {
                const QRgb inside = Scale(shadow, sa); // the shadow within the object
                row[x] = f.knockout || hide ? inside : Plus(inside, Scale(src, 255 - qAlpha(shadow)));
            } else if (f.knockout) {
                row[x] = Scale(shadow, 255 - sa);
            } else {
                row[x] = hide ? shadow : Over(src, shadow);
            }
        }
    }
}

// Bevel and gradient bevel: light on the side the angle comes from, shade on the other.
void Bevel(QImage& image, const swf::Filter& f, double scale, Workers* workers) {
    const int w = image.width(), h = image.height();
    Plane alpha = AlphaPlane(image);
    Plane blurred = alpha;
    BlurPasses(blurred, w, h, f, scale, workers);
    const QPointF o = Offset(f, scale);
    const Plane shadowSide = Shifted(blurred, w, h, o, 0);
    const Plane lightSide = Shifted(blurred, w, h, -o, 0);
    const double strength = std::isfinite(f.strength) ? std::max(0.0, f.strength) : 0.0;
    const bool gradient = f.type == Type::GradientBevel;
    const std::array<QRgb, 256> ramp = gradient ? Ramp(f) : std::array<QRgb, 256>{};
    // Movies hold the highlight colour first, then the shadow's.
    const swf::Rgba lightColor = f.colors.size() > 0 ? f.colors[0] : swf::Rgba{255, 255, 255, 255};
    const swf::Rgba shadowColor = f.colors.size() > 1 ? f.colors[1] : swf::Rgba{0, 0, 0, 255};
    const bool inner = f.innerShadow, full = f.onTop && !inner;
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            const double v =
                std::clamp((int(shadowSide[i]) - int(lightSide[i])) * strength, -255.0, 255.0);
            QRgb bevel;
            if (gradient) {
                // The ramp runs from the light (0) through the middle (128) to the shade (255).
                bevel = ramp[std::clamp(int(std::lround(127.5 + v / 2)), 0, 255)];
            } else if (v >= 0) {
                bevel = PremultipliedColor(shadowColor, uint32_t(std::lround(v)));
            } else {
                bevel = PremultipliedColor(lightColor, uint32_t(std::lround(-v)));
            }
            const uint32_t sa = alpha[i];
            if (inner)
                bevel = Scale(bevel, sa);
            else if (!full)
                bevel = Scale(bevel, 255 - sa);
            const QRgb src = row[x];
            if (f.knockout || !f.compositeSource)
                row[x] = bevel;
            else if (inner || full)
                row[x] = Plus(Scale(bevel, qAlpha(src) ? 255 : 0), Scale(src, 255 - qAlpha(bevel)));
            else
                row[x] = Over(src, bevel);
        }
    }
}

void Blur(QImage& image, const swf::Filter& f, double scale, Workers* workers) {
    const int w = image.width(), h = image.height();
    const double bx = BlurWidth(f.blurX, scale), by = BlurWidth(f.blurY, scale);
    // The four channels of each pixel are blurred side by side, each as a plane of its own.
    std::vector<uint8_t> scratch;
    for (int pass = 0; pass < Passes(f); ++pass)
        BoxPass<4>(image.bits(), w, h, image.bytesPerLine(), bx, by, scratch, workers);
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb p = row[x];
            const uint32_t a = qAlpha(p);
            // Blurred premultiplied channels stay within their alpha, save for rounding.
            auto c = [&](uint32_t v) { return std::min<uint32_t>(v, a); };
            row[x] = (a << 24) | (c(qRed(p)) << 16) | (c(qGreen(p)) << 8) | c(qBlue(p));
        }
    }
}

void ColorMatrix(QImage& image, const swf::Filter& f) {
    if (f.matrix.size() < 20)
        return;
    double m[20];
    for (int i = 0; i < 20; ++i)
        m[i] = std::isfinite(f.matrix[i]) ? f.matrix[i] : 0.0;
    for (int y = 0; y < image.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = qUnpremultiply(row[x]);
            const double in[4] = {double(qRed(p)), double(qGreen(p)), double(qBlue(p)),
                                  double(qAlpha(p))};
            int out[4];
            for (int k = 0; k < 4; ++k) {
                const double* r = m + 5 * k;
                const double v = r[0] * in[0] + r[1] * in[1] + r[2] * in[2] + r[3] * in[3] + r[4];
                out[k] = int(std::clamp(v, 0.0, 255.0) + 0.5);
            }
            row[x] = qPremultiply(qRgba(out[0], out[1], out[2], out[3]));
        }
    }
}

void Convolution(QImage& image, const swf::Filter& f) {
    const int mx = f.matrixX, my = f.matrixY;
    if (mx <= 0 || my <= 0 || f.matrix.size() < size_t(mx) * my)
        return;
    const int w = image.width(), h = image.height();
    const QImage source = image.copy();
    const double divisor = f.divisor != 0 && std::isfinite(f.divisor) ? f.divisor : 1.0;
    const double bias = std::isfinite(f.bias) ? f.bias : 0.0;
    const QRgb outside = qRgba(f.defaultColor.r, f.defaultColor.g, f.defaultColor.b, f.defaultColor.a);
    auto at = [&](int x, int y) -> QRgb {
        if (x < 0 || y < 0 || x >= w || y >= h) {
            if (!f.clamp)
                return outside;
            x = std::clamp(x, 0, w - 1);
            y = std::clamp(y, 0, h - 1);
        }
        return qUnpremultiply(reinterpret_cast<const QRgb*>(source.constScanLine(y))[x]);
    };
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            double sum[4] = {0, 0, 0, 0};
            for (int j = 0; j < my; ++j)
                for (int i = 0; i < mx; ++i) {
                    const double g = f.matrix[size_t(j) * mx + i];
                    if (g == 0 || !std::isfinite(g))
                        continue;
                    const QRgb p = at(x + i - mx / 2, y + j - my / 2);
                    sum[0] += qRed(p) * g;
                    sum[1] += qGreen(p) * g;
                    sum[2] += qBlue(p) * g;
                    sum[3] += qAlpha(p) * g;
                }
            auto channel = [&](int k) { return int(std::clamp(sum[k] / divisor + bias, 0.0, 255.0)); };
            const int a = f.preserveAlpha ? qAlpha(qUnpremultiply(row[x])) : channel(3);
            row[x] = qPremultiply(qRgba(channel(0), channel(1), channel(2), a));
        }
    }
}

} // namespace

void BoxBlurPlane(Plane& plane, int w, int h, double blurX, double blurY) {
    if (w <= 0 || h <= 0 || plane.size() < size_t(w) * h)
        return;
    std::vector<uint8_t> scratch;
    BoxPass<1>(plane.data(), w, h, w, blurX, blurY, scratch, nullptr);
}

QMargins FilterReach(const swf::Filter& f, double scale) {
    switch (f.type) {
    case Type::ColorMatrix:
    case Type::Convolution:
        return {};
    default:
        break;
    }
    const int rx = BoxReach(BlurWidth(f.blurX, scale)) * Passes(f);
    const int ry = BoxReach(BlurWidth(f.blurY, scale)) * Passes(f);
    const QPointF o = Offset(f, scale);
    // Offsets a rounding error away from whole pixels (cos 90 degrees) reach no further.
    const int ox = int(std::ceil(std::abs(o.x()) - 1e-6)), oy = int(std::ceil(std::abs(o.y()) - 1e-6));
    if (f.innerShadow)
        return {};
    if (f.type == Type::Bevel || f.type == Type::GradientBevel) // both sides of the object
        return {rx + ox, ry + oy, rx + ox, ry + oy};
    return {rx + (o.x() < 0 ? ox : 0), ry + (o.y() < 0 ? oy : 0), rx + (o.x() > 0 ? ox : 0),
            ry + (o.y() > 0 ? oy : 0)};
}

QMargins FilterReach(const std::vector<swf::Filter>& filters, double scale) {
    QMargins total;
    for (const swf::Filter& f : filters)
        total += FilterReach(f, scale);
    return total;
}

void ApplyFilter(QImage& image, const swf::Filter& filter, double scale, Workers* workers) {
    if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    switch (filter.type) {
    case Type::Blur:
        Blur(image, filter, scale, workers);
        break;
    case Type::DropShadow:
    case Type::Glow:
    case Type::GradientGlow:
        Shadow(image, filter, scale, workers);
        break;
    case Type::Bevel:
    case Type::GradientBevel:
        Bevel(image, filter, scale, workers);
        break;
    case Type::ColorMatrix:
        ColorMatrix(image, filter);
        break;
    case Type::Convolution:
        Convolution(image, filter);
        break;
    }
}

} // namespace render
