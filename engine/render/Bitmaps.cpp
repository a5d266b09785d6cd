/*
 * Turns bitmap character data into premultiplied ARGB32 images. JPEG goes through libjpeg, whose
 * fatal errors become a longjmp back into DecodeJpegOnce, which then returns whatever rows were
 * already read. When a first pass yields nothing, the stream is tried again with inner
 * end/start-of-image pairs taken out. DecodeBitsJpeg sniffs the bytes: it hands PNG and GIF to
 * Qt's readers and everything else to DecodeJpeg, passing the movie's tables only for version 1.
 * For version 3 and later it folds in the inflated alpha plane. Lossless bitmaps are decoded by
 * the swf layer and copied row by row.
 */
#include "engine/render/Bitmaps.h"

#include "engine/swf/Decode.h"
#include "engine/swf/Limits.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include <QBuffer>
#include <QImageReader>

namespace render {

namespace {

// The manager comes first, so the pointer libjpeg holds in info->err, which points at mgr, can be
// cast back to the whole struct to reach the jump buffer.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg expects error_exit never to return; this one jumps back to the setjmp in DecodeJpegOnce.
void OnJpegError(j_common_ptr info) {
    auto* err = reinterpret_cast<JpegError*>(info->err);
    std::longjmp(err->jump, 1);
}

void OnJpegMessage(j_common_ptr, int) {} // warnings about damaged data are not news

// Some encoders wrote an extra end-of-image/start-of-image pair before the real start.
std::span<const uint8_t> SkipBogusHeader(std::span<const uint8_t> d) {
    // For example, FF D9 FF D8 FF D8 ... loses its first four bytes; the loop repeats while
    // further such pairs lead the data.
    while (d.size() >= 4 && d[0] == 0xFF && d[1] == 0xD9 && d[2] == 0xFF && d[3] == 0xD8)
        d = d.subspan(4);
    return d;
}

// Older movies join tables and image with a stray EOI+SOI inside the stream.
std::vector<uint8_t> WithoutInnerMarkers(std::span<const uint8_t> d) {
    std::vector<uint8_t> out;
    out.reserve(d.size());
    // The i > 0 test leaves a pair at the very start alone. Inside the stream, FF D9 FF D8 is
    // dropped whole by moving i past its last three bytes before the loop's own increment.
    for (size_t i = 0; i < d.size(); ++i) {
        if (i > 0 && i + 3 < d.size() && d[i] == 0xFF && d[i + 1] == 0xD9 && d[i + 2] == 0xFF &&
            d[i + 3] == 0xD8) {
            i += 3;
            continue;
        }
        out.push_back(d[i]);
    }
    return out;
}

enum class Kind { Jpeg, Png, Gif, Unknown };

// Only a few leading bytes are compared. A leading FF D9 also counts as JPEG, so streams opening
// with an end marker still reach the JPEG decoder.
Kind Sniff(std::span<const uint8_t> d) {
    if (d.size() >= 8 && d[0] == 0x89 && d[1] == 'P' && d[2] == 'N' && d[3] == 'G')
        return Kind::Png;
    if (d.size() >= 6 && d[0] == 'G' && d[1] == 'I' && d[2] == 'F')
        return Kind::Gif;
    if (d.size() >= 2 && d[0] == 0xFF && (d[1] == 0xD8 || d[1] == 0xD9))
        return Kind::Jpeg;
    return Kind::Unknown;
}

QImage DecodeJpegOnce(std::span<const uint8_t> data, std::span<const uint8_t> tables) {
    jpeg_decompress_struct info;
    JpegError err;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnJpegError;
    err.mgr.emit_message = OnJpegMessage;
    // Everything the jump may skip over lives outside this frame's locals that change.
    QImage* volatile image = new QImage();
    // setjmp returns 0 on the first pass and 1 when OnJpegError jumps back. The image sits behind
    // a volatile pointer to heap storage, so its value after the jump is reliable and the rows
    // already written can be returned.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        // What was decoded before the damage stays; the rest is grey as libjpeg leaves it.
        QImage partial = *image;
        delete image;
        return partial;
    }
    jpeg_create_decompress(&info);
    if (!tables.empty()) {
        // The tables stream is read with require_image FALSE, so its tables stay in info for the
        // image stream read next through the same struct.
        jpeg_mem_src(&info, tables.data(), tables.size());
        jpeg_read_header(&info, FALSE);
    }
    jpeg_mem_src(&info, data.data(), data.size());
    // The size comes from the header and is checked before any pixel memory is allocated; a zero
    // or disallowed size gives a null image.
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_width == 0 ||
        info.image_height == 0 || !swf::BitmapSizeAllowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        delete image;
        return {};
    }
    info.out_color_space = JCS_EXT_BGRX; // QImage::Format_RGB32 in memory on little-endian
    jpeg_start_decompress(&info);
    *image = QImage(info.output_width, info.output_height, QImage::Format_RGB32);
    if (image->isNull()) {
        jpeg_destroy_decompress(&info);
        delete image;
        return {};
    }
    image->fill(Qt::black);
    // Rows are read one at a time straight into the image's scanlines, so an error part way
    // through leaves the earlier rows in place.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image->scanLine(info.output_scanline);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    QImage done = *image;
    delete image;
    return done;
}

} // namespace

QImage DecodeJpeg(std::span<const uint8_t> data, std::span<const uint8_t> tables) {
    data = SkipBogusHeader(data);
    tables = SkipBogusHeader(tables);
    if (data.size() < 4)
        return {};
    QImage image = DecodeJpegOnce(data, tables);
    // A second pass runs only when taking out inner markers actually changed the stream.
    if (image.isNull()) {
        std::vector<uint8_t> joined = WithoutInnerMarkers(data);
        if (joined.size() != data.size())
            image = DecodeJpegOnce(joined, tables);
    }
    return image;
}

QImage DecodeBitsJpeg(const swf::DefineBitsJpeg& bits, std::span<const uint8_t> tables) {
    std::span<const uint8_t> data = bits.imageData;
    QImage image;
    // Anything not sniffed as PNG or GIF, Unknown included, goes to the JPEG decoder.
    switch (Sniff(SkipBogusHeader(data))) {
    case Kind::Png:
    case Kind::Gif: {
        QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()),
                                                   qsizetype(data.size()));
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        // The header's size is checked before any pixel is allocated.
        const QSize size = reader.size();
        if (size.isValid() && !swf::BitmapSizeAllowed(size.width(), size.height()))
            return {};
        image = reader.read();
        // PNG and GIF return here, so the alphaData plane is only ever applied to JPEG data.
        return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    default:
        // Only version 1 uses the movie's shared tables; later versions are decoded from their own
        // data alone.
        image = DecodeJpeg(data, bits.version == 1 ? tables : std::span<const uint8_t>{});
        break;
    }
    if (image.isNull())
        return image;
    if (bits.version < 3 || bits.alphaData.empty())
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);

    const size_t count = size_t(image.width()) * image.height();
    std::vector<uint8_t> alpha;
    // The plane is inflated to one byte per pixel, row by row at the image's width.
    swf::Inflate(bits.alphaData, count, alpha);
    alpha.resize(count, 255); // a short plane leaves the rest opaque
    // The colour data of JPEG3 is stored already multiplied by its alpha.
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        const uint8_t* a = alpha.data() + size_t(y) * image.width();
        for (int x = 0; x < image.width(); ++x) {
            int av = a[x];
            // Capping each channel at the alpha keeps the pixel a valid premultiplied value: red
            // 200 under alpha 128 is stored as 128.
            int r = std::min(qRed(src[x]), av), g = std::min(qGreen(src[x]), av),
                b = std::min(qBlue(src[x]), av);
            dst[x] = qRgba(r, g, b, av);
        }
    }
    return out;
}

QImage DecodeBitsLossless(const swf::DefineBitsLossless& bits) {
    // Zero or disallowed sizes give a null image before any pixel is decoded.
    if (bits.width == 0 || bits.height == 0 || !swf::BitmapSizeAllowed(bits.width, bits.height))
        return {};
    std::vector<uint32_t> pixels;
    swf::DecodeLosslessPixels(bits, pixels);
    const size_t count = size_t(bits.width) * bits.height;
    // A short pixel list is padded with 0, that is, fully transparent pixels.
    pixels.resize(count, 0);
    QImage out(bits.width, bits.height, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    for (int y = 0; y < bits.height; ++y)
        std::memcpy(out.scanLine(y), pixels.data() + size_t(y) * bits.width, bits.width * 4);
    return out;
}

} // namespace render
