#pragma once
// What a second start tells the running player: the marker name that finds it, the two
// messages, the joined command line they carry, and the framed records that put the messages
// on the local socket between the two processes. Plain logic, no sockets.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// Restore and bring to front; no text.
inline constexpr quint32 WM_INSTANCE_RESTORE = 11123;
// Open what the second start received; the text is the joined command line.
inline constexpr quint32 WM_INSTANCE_PARAMS = 11124;

// "OnlyOne" followed by the executable's file name (no folder), cut to 200 characters.
QString InstanceMarkerName(const QString& executablePath);

// Every parameter as a blank and the parameter in double quotes, appended in order:
// {"/a b.swf"} gives ` "/a b.swf"`. No parameters give "".
QString JoinCommandLine(const QStringList& params);

// The parameters of a joined command line. A text in the joined format is split at each
// quote-blank-quote; any other text is one parameter with blanks, control characters and
// then double quotes removed from both ends (empty text gives none). A parameter that itself
// holds quote-blank-quote cannot be told apart from two parameters.
QStringList SplitJoinedCommandLine(const QString& text);

struct TInstanceRecord {
    quint32 message = 0;
    QString text;
    bool operator==(const TInstanceRecord&) const = default;
};

// One framed record: the message number and the byte length of the UTF-8 text, each as four
// bytes, most significant first, then the text.
QByteArray EncodeInstanceRecord(const TInstanceRecord& record);

// Collects the bytes of one connection and checks them as they come. A stream is good only
// when every record names a known message, the restore carries no text, the text is valid
// UTF-8 and within MaxTextBytes, there are at most MaxRecords records, and the stream ends on a
// record's boundary. Once bad, it stays bad.
class TInstanceRecordReader {
public:
    static constexpr quint32 MaxTextBytes = 1 << 20;
    static constexpr int MaxRecords = 8;

    // False once the stream is known to be bad.
    bool Feed(const QByteArray& bytes);
    bool Failed() const { return FFailed; }
    // The records of a stream that ended; nothing when it was bad or ended inside a record.
    std::optional<std::vector<TInstanceRecord>> Finish() const;

private:
    bool TakeRecords();

    QByteArray FPending;
    std::vector<TInstanceRecord> FRecords;
    bool FFailed = false;
};
