#include "platform/XScreenSaverFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>
#include <vector>

namespace {

struct TRange {
    qsizetype begin = 0;
    qsizetype end = 0; // one past the last byte
};

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// A physical line continues on the next when it ends in an odd number of backslashes.
bool Continues(const QByteArray& text, qsizetype lineEnd, qsizetype lineBegin) {
    qsizetype i = lineEnd;
    if (i > lineBegin && text[i - 1] == '\r')
        --i;
    int backslashes = 0;
    while (i > lineBegin && text[i - 1] == '\\') {
        ++backslashes;
        --i;
    }
    return backslashes % 2 == 1;
}

qsizetype LineEnd(const QByteArray& text, qsizetype from) {
    const qsizetype nl = text.indexOf('\n', from);
    return nl < 0 ? text.size() : nl;
}

// The resource "programs" of the file: the range of its value, from after the colon to the
// end of its last line (without the line break). None when the file has no such resource.
std::optional<TRange> FindProgramsValue(const QByteArray& text) {
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype begin = pos;
        qsizetype end = LineEnd(text, pos);
        while (end < text.size() && Continues(text, end, pos)) {
            pos = end + 1;
            end = LineEnd(text, pos);
        }
        // Does this logical line set "programs"?
        qsizetype i = begin;
        while (i < end && IsSpace(text[i]))
            ++i;
        if (text.mid(i, 8) == "programs") {
            i += 8;
            while (i < end && IsSpace(text[i]))
                ++i;
            if (i < end && text[i] == ':')
                return TRange{i + 1, end};
        }
        pos = end + 1;
    }
    return std::nullopt;
}

// Skips blanks and line continuations forward from i, up to end.
qsizetype SkipFiller(const QByteArray& text, qsizetype i, qsizetype end) {
    while (i < end) {
        if (IsSpace(text[i]) || text[i] == '\n')
            ++i;
        else if (text[i] == '\\' && i + 1 < end && text[i + 1] == '\n')
            i += 2;
        else
            break;
    }
    return i;
}

// The same backwards: the end of the text before the filler that ends at i.
qsizetype SkipFillerBack(const QByteArray& text, qsizetype i, qsizetype begin) {
    while (i > begin) {
        if (IsSpace(text[i - 1]))
            --i;
        else if (text[i - 1] == '\n' && i - 2 >= begin && text[i - 2] == '\\')
            i -= 2;
        else if (text[i - 1] == '\n')
            --i;
        else
            break;
    }
    return i;
}

struct TEntry {
    TRange core;           // the entry without the filler around it
    qsizetype separatorAt; // the backslash of the "\n" after it, -1 when none follows
};

std::vector<TEntry> SplitEntries(const QByteArray& text, TRange value) {
    std::vector<TEntry> entries;
    qsizetype pieceBegin = value.begin;
    auto finish = [&](qsizetype pieceEnd, qsizetype separatorAt) {
        const qsizetype b = SkipFiller(text, pieceBegin, pieceEnd);
        const qsizetype e = SkipFillerBack(text, pieceEnd, b);
        if (e > b)
            entries.push_back({{b, e}, separatorAt});
    };
    for (qsizetype i = value.begin; i < value.end; ++i) {
        if (text[i] != '\\' || i + 1 >= value.end)
            continue;
        if (text[i + 1] == 'n') {
            finish(i, i);
            pieceBegin = i + 2;
        }
        ++i; // an escaped character or a line continuation
    }
    finish(value.end, -1);
    return entries;
}

// The file name of the program an entry runs: its command's first word without quotes.
QString ProgramFileName(const QByteArray& entry) {
    QByteArray rest = entry.trimmed();
    if (rest.startsWith('-'))
        rest = rest.mid(1).trimmed();
    // A visual: one word ending in a colon, before the name or command.
    const qsizetype colon = rest.indexOf(':');
    if (colon > 0) {
        const QByteArray word = rest.left(colon);
        if (!word.contains(' ') && !word.contains('\t') && !word.contains('/') &&
            !word.contains('"') && !word.contains('\''))
            rest = rest.mid(colon + 1).trimmed();
    }
    if (rest.startsWith('"')) {
        const qsizetype close = rest.indexOf('"', 1);
        rest = close < 0 ? QByteArray() : rest.mid(close + 1).trimmed();
    }
    QByteArray program;
    if (rest.startsWith('\'') || rest.startsWith('"')) {
        const qsizetype close = rest.indexOf(rest[0], 1);
        program = rest.mid(1, close < 0 ? -1 : close - 1);
    } else {
        qsizetype end = 0;
        while (end < rest.size() && !IsSpace(rest[end]) && rest[end] != '\n' &&
               rest[end] != '\\')
            ++end;
        program = rest.left(end);
    }
    return QFileInfo(QString::fromUtf8(program)).fileName();
}

} // namespace

QString XScreenSaverFilePath() {
    return QDir::homePath() + QStringLiteral("/.xscreensaver");
}

QByteArray XScreenSaverCommand(const QString& program, const QString& arguments) {
    for (QChar c : program) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QByteArray();
    }
    QByteArray path = program.toUtf8();
    static const QByteArray plain =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+,@%";
    bool needsQuotes = path.isEmpty();
    for (char c : path)
        needsQuotes = needsQuotes || (!plain.contains(c) && uchar(c) < 0x80);
    if (needsQuotes)
        path = '\'' + path.replace("'", "'\\''") + '\'';
    QByteArray command = path;
    if (!arguments.isEmpty())
        command += ' ' + arguments.toUtf8();
    return command.replace("\\", "\\\\");
}

QByteArray SetXScreenSaverProgram(const QByteArray& content, const QString& programFileName,
                                  const QString& name, const QByteArray& command) {
    const QByteArray entry = '"' + name.toUtf8() + "\"\t" + command;
    QByteArray text = content;
    const std::optional<TRange> value = FindProgramsValue(text);
    if (!value) {
        if (!text.isEmpty() && !text.endsWith('\n'))
            text += '\n';
        return text + "programs:\t\\\n\t\t\t\t" + entry + "\t\\n\\\n\n";
    }
    const std::vector<TEntry> entries = SplitEntries(text, *value);
    for (const TEntry& e : entries) {
        if (ProgramFileName(text.mid(e.core.begin, e.core.end - e.core.begin)) ==
            programFileName)
            return text.replace(e.core.begin, e.core.end - e.core.begin, entry);
    }
    const QByteArray line = "\t\t\t\t" + entry + "\t\\n";
    if (entries.empty())
        return text.insert(value->end, "\\\n" + line);
    const TEntry& last = entries.back();
    if (last.separatorAt < 0)
        return text.insert(last.core.end, "\t\\n\\\n" + line);
    // After the last separator: on a new line of the list, which then goes on as it did.
    const qsizetype at = last.separatorAt + 2;
    if (at + 1 < text.size() && text[at] == '\\' && text[at + 1] == '\n')
        return text.insert(at + 2, line + "\\\n");
    return text.insert(at, "\\\n" + line);
}

bool SetXScreenSaverProgramInFile(const QString& filePath, const QString& programFileName,
                                  const QString& name, const QByteArray& command) {
    QString target = filePath;
    const QFileInfo info(filePath);
    if (info.isSymLink() && info.exists())
        target = info.canonicalFilePath();
    QByteArray content;
    QFile in(target);
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly))
            return false;
        content = in.readAll();
        if (in.error() != QFile::NoError)
            return false;
        in.close();
    }
    const QByteArray changed = SetXScreenSaverProgram(content, programFileName, name, command);
    if (changed == content && in.exists())
        return true;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(changed) != changed.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}
