/*
 * Builds snapshot file names and paths and writes a picture as BMP through Qt's image writer or as
 * JPEG through libjpeg. The whole encoded file is made in memory before any file is opened. It is
 * then written through QSaveFile. An encoding or writing failure throws EPlayerError with the
 * "Cannot create file" text; a folder that cannot be made throws the system's error text with the
 * folder.
 */
#include "media/Snapshot.h"

#include "platform/Folders.h"
#include "playlist/PlayerError.h"

#include <QBuffer>
#include <QImageWriter>
#include <QSaveFile>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>

namespace {

// Passed to jpeg_set_quality, whose scale runs from 0 to 100.
constexpr int JpegQuality = 90;

// A backslash, a drive colon or a slash all end the folder part.
bool IsFolderEnd(QChar c) {
    return c == QLatin1Char('\\') || c == QLatin1Char(':') || c == QLatin1Char('/');
}

// libjpeg ends the process on an error unless told otherwise; this jumps back instead.
struct TJpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg expects error_exit not to return. The cast holds because info->err points at the
// manager, the first member of TJpegError. The jump makes setjmp in EncodeJpeg return 1.
[[noreturn]] void JpegErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<TJpegError*>(info->err)->jump, 1);
}

QString CannotCreate(const QString& path) {
    return QStringLiteral("Cannot create file %1").arg(path);
}

} // namespace

QString SnapshotExtension(int format) {
    switch (format) {
    case sfBitmap:
        return QStringLiteral(".bmp");
    case sfJpeg:
        return QStringLiteral(".jpg");
    default:
        return QString();
    }
}

QString SnapshotName(const QString& moviePath, int frameNum, int format) {
    // The file-name part: after the last "\", ":" or "/" (of a web address too).
    QString name = moviePath;
    qsizetype end = name.size();
    while (end > 0 && !IsFolderEnd(name[end - 1]))
        --end;
    name = name.mid(end);
    // The last dot only: "a.b.swf" gives "a.b". ".swf" truncates to nothing, and frame 7 as JPEG
    // then gives "-7.jpg".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name + QLatin1Char('-') + QString::number(frameNum) + SnapshotExtension(format);
}

QString SnapshotFolderPath(const QString& folder, const QString& name) {
    int error = 0;
    // ForceFolders fills error, which strerror turns into the system's message for the exception
    // text.
    if (!ForceFolders(folder, &error))
        throw EPlayerError(QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral(" : ") +
                           folder);
    // Avoids a doubled "/" when the folder already ends in one.
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QByteArray EncodeJpeg(const QImage& picture, int quality) {
    // Three bytes per pixel in R, G, B order, matching input_components 3 and JCS_RGB, so each
    // scan line can go to libjpeg as it is. A null picture gives empty bytes, and SaveSnapshot
    // then throws.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        return QByteArray();
    jpeg_compress_struct info{};
    TJpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Only plain data lives across the jump: the image and the buffer are released after it.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return QByteArray();
    }
    jpeg_create_compress(&info);
    // A null buffer and a size of 0 make libjpeg allocate and grow its own buffer; after
    // jpeg_finish_compress they hold the whole file.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(rgb.width());
    info.image_height = static_cast<JDIMENSION>(rgb.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // TRUE forces the quantisation values into the baseline range.
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // The bytes are copied out before the library's buffer is freed.
    QByteArray bytes(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

bool SaveSnapshot(const QImage& picture, const QString& path, int format) {
    QByteArray bytes;
    if (format == sfJpeg) {
        bytes = EncodeJpeg(picture, JpegQuality);
    } else if (format == sfBitmap) {
        // BMP output goes to an in-memory buffer first, like the JPEG path, so a failed encoding
        // touches no file.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "bmp");
        if (!writer.write(picture.convertToFormat(QImage::Format_RGB888)))
            bytes.clear();
    } else {
        // An unknown format neither throws nor creates a file.
        return false;
    }
    if (bytes.isEmpty())
        throw EPlayerError(CannotCreate(path));
    // Written beside the target and renamed over it: a failure leaves any old file whole.
    QSaveFile file(path);
    // A short write counts as a failure too; without a commit the temporary file is dropped.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EPlayerError(CannotCreate(path));
    return true;
}
