/*
 * Turns a parameter list into one text and back, and frames records as two big-endian 32-bit
 * words, a message code and the text's byte length, followed by the UTF-8 text.
 * TInstanceRecordReader takes such bytes in chunks of any size through Feed. Finish hands out the
 * parsed records only when no check failed and no partial record is left over.
 */
#include "app/InstanceMessages.h"

#include "app/StrUtils.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <climits>

namespace {

constexpr int HeaderBytes = 8;

quint32 ReadWord(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
}

void AppendWord(QByteArray& out, quint32 value) {
    out.append(char(value >> 24));
    out.append(char(value >> 16));
    out.append(char(value >> 8));
    out.append(char(value));
}

bool IsBlankOrControl(QChar c) {
    return c.unicode() <= 0x20 || c.unicode() == 0x7F;
}

} // namespace

QString InstanceMarkerName(const QString& executablePath) {
    // The marker name is "OnlyOne" plus the executable's file name, cut to 200 characters.
    return (QStringLiteral("OnlyOne") + QFileInfo(executablePath).fileName()).left(200);
}

QString JoinCommandLine(const QStringList& params) {
    QString text;
    for (const QString& param : params)
        text += QStringLiteral(" \"%1\"").arg(param);
    return text;
}

QStringList SplitJoinedCommandLine(const QString& text) {
    const QLatin1String separator("\" \"");
    if (text.size() >= 3 && text.startsWith(QLatin1String(" \"")) &&
        text.endsWith(QLatin1Char('"')))
        return text.mid(2, text.size() - 3).split(separator);
    // Not in the joined format: the whole text is one parameter, as a single quoted path is.
    qsizetype first = 0;
    qsizetype last = text.size() - 1;
    while (first <= last && IsBlankOrControl(text[first]))
        ++first;
    while (last >= first && IsBlankOrControl(text[last]))
        --last;
    const QString one =
        TrimChars(text.mid(first, last - first + 1), TCharSet{QLatin1Char('"')}, 1, INT_MAX);
    return one.isEmpty() ? QStringList() : QStringList{one};
}

QByteArray EncodeInstanceRecord(const TInstanceRecord& record) {
    const QByteArray text = record.text.toUtf8();
    QByteArray out;
    AppendWord(out, record.message);
    AppendWord(out, quint32(text.size()));
    out += text;
    return out;
}

bool TInstanceRecordReader::Feed(const QByteArray& bytes) {
    if (FFailed)
        return false;
    FPending += bytes;
    FFailed = !TakeRecords();
    if (FFailed)
        FPending.clear();
    return !FFailed;
}

bool TInstanceRecordReader::TakeRecords() {
    // The header is checked before its text arrives, so a bad code, length or record count fails
    // at once; an incomplete text returns true and waits in FPending for the next Feed.
    while (FPending.size() >= HeaderBytes) {
        const quint32 message = ReadWord(FPending.constData());
        const quint32 length = ReadWord(FPending.constData() + 4);
        if (message != WM_INSTANCE_RESTORE && message != WM_INSTANCE_PARAMS)
            return false;
        if (length > MaxTextBytes || (message == WM_INSTANCE_RESTORE && length != 0))
            return false;
        if (int(FRecords.size()) >= MaxRecords)
            return false;
        if (FPending.size() < HeaderBytes + qsizetype(length))
            return true;
        QStringDecoder decode(QStringDecoder::Utf8);
        QString text = decode(FPending.mid(HeaderBytes, length));
        if (decode.hasError())
            return false;
        FRecords.push_back({message, std::move(text)});
        FPending.remove(0, HeaderBytes + length);
    }
    return true;
}

std::optional<std::vector<TInstanceRecord>> TInstanceRecordReader::Finish() const {
    if (FFailed || !FPending.isEmpty())
        return std::nullopt;
    return FRecords;
}
