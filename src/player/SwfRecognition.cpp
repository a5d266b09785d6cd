#include "player/SwfRecognition.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace {

// Projectors put their movie on a block boundary; the fallback scan reads whole blocks.
constexpr qint64 BlockSize = 4096;
// Bytes after the movie that belong to the projector.
constexpr qint64 TrailerSize = 8;
constexpr qint64 CopyChunk = 256 * 1024;

bool IsSignature(const QByteArray& bytes) {
    if (bytes.size() != 3)
        return false;
    const QByteArray upper = bytes.toUpper();
    return upper == "FWS" || upper == "CWS";
}

// The movie's offset on a block boundary after the first block, -1 when there is none.
qint64 ProbeBlocks(QFile& file) {
    for (qint64 offset = BlockSize;; offset += BlockSize) {
        if (!file.seek(offset))
            return -1;
        const QByteArray bytes = file.read(3);
        if (bytes.size() < 3)
            return -1;
        if (IsSignature(bytes))
            return offset;
    }
}

// The first "FWS" (exact case) inside one block, -1 when there is none. A signature that
// straddles two blocks is not seen.
qint64 ScanBlocks(QFile& file) {
    if (!file.seek(0))
        return -1;
    for (qint64 offset = 0;; offset += BlockSize) {
        const QByteArray block = file.read(BlockSize);
        const qsizetype hit = block.indexOf("FWS");
        if (hit >= 0)
            return offset + hit;
        if (block.size() < BlockSize)
            return -1;
    }
}

bool CopyRange(QFile& source, qint64 start, qint64 end, const QString& targetPath) {
    if (!source.seek(start))
        return false;
    // Written beside the target and renamed, so a failed copy leaves no half movie.
    QSaveFile target(targetPath);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    qint64 left = end - start;
    while (left > 0) {
        const QByteArray chunk = source.read(std::min(left, CopyChunk));
        if (chunk.isEmpty() || target.write(chunk) != chunk.size())
            return false;
        left -= chunk.size();
    }
    return target.commit();
}

// Only regular files (or links to them) are opened: opening a pipe found in a scanned folder
// would wait for a writer forever, and a device never ends.
bool IsRegularFile(const QString& path) {
    return QFileInfo(path).isFile();
}

} // namespace

bool IsSwfFile(const QString& path) {
    QFile file(path);
    if (!IsRegularFile(path) || !file.open(QIODevice::ReadOnly))
        return false;
    return IsSignature(file.read(3));
}

bool ExtractProjectorMovie(const QString& exePath, const QString& swfPath) {
    QFile file(exePath);
    if (!IsRegularFile(exePath) || !file.open(QIODevice::ReadOnly))
        return false;
    qint64 start = ProbeBlocks(file);
    if (start < 0)
        start = ScanBlocks(file);
    const qint64 size = file.size();
    // A signature at 0 is a plain movie with another name, not a projector.
    if (start <= 0 || size - start <= TrailerSize)
        return false;
    return CopyRange(file, start, size - TrailerSize, swfPath);
}
