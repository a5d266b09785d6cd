/*
 * Text helpers of the playlist format: comma lists with quoted items, path parts in which
 * backslashes and colons separate only in Windows-style paths, and decoding of playlist bytes.
 * SplitPlaylistText cuts the bytes into lines and DecodePlaylistLine decodes each line on its own
 * as ASCII, UTF-8 or Windows-1252, so one file may mix them.
 */
#include "playlist/PlayListFormat.h"

#include <QStringDecoder>

namespace {

bool IsControlOrBlank(QChar c) {
    return c.unicode() <= 32;
}

// Paths of playlists written on Windows keep their drive letters and backslashes.
bool IsWindowsStyle(const QString& path) {
    // Windows-style means a drive letter ("C:") or two leading backslashes; only such paths split
    // at "\" and ":".
    return (path.size() >= 2 && path[1] == u':') || path.startsWith(u"\\\\");
}

bool IsSeparator(QChar c, bool windowsStyle) {
    return c == u'/' || (windowsStyle && (c == u'\\' || c == u':'));
}

int LastSeparator(const QString& path, bool windowsStyle) {
    for (int i = path.size() - 1; i >= 0; --i) {
        if (IsSeparator(path[i], windowsStyle))
            return i;
    }
    return -1;
}

// The bytes 0x80..0x9F of Windows-1252; the five unassigned ones keep their value.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes from 0x80 to 0x9F come from the table, every other byte keeps its value as a Latin-1 code
// point; the text has as many characters as there are bytes.
QString DecodeCp1252(const QByteArray& bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        text[i] = (b >= 0x80 && b <= 0x9F) ? QChar(Cp1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

} // namespace

// Cuts characters up to code 32, NUL included, from both ends; a text made only of them gives "".
QString TrimControl(const QString& s) {
    int first = 0;
    int last = s.size() - 1;
    while (first <= last && IsControlOrBlank(s[first]))
        ++first;
    while (last >= first && IsControlOrBlank(s[last]))
        --last;
    return s.mid(first, last - first + 1);
}

QString CommaText(const QStringList& items) {
    // A lone empty item is written as "" so it reads back as one item, since ReadCommaText of an
    // empty text gives none.
    if (items.size() == 1 && items.front().isEmpty())
        return QStringLiteral("\"\"");
    QString out;
    for (int i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += u',';
        const QString& item = items[i];
        bool quote = false;
        for (QChar c : item) {
            // Items holding blanks, control characters, quotes or commas are quoted with inner
            // quotes doubled: say "hi" becomes "say ""hi""". Empty items among others are written
            // bare, as in a,,b.
            if ((c.unicode() >= 1 && c.unicode() <= 32) || c == u'"' || c == u',') {
                quote = true;
                break;
            }
        }
        if (quote) {
            QString doubled = item;
            doubled.replace(u'"', QStringLiteral("\"\""));
            out += u'"' + doubled + u'"';
        } else {
            out += item;
        }
    }
    return out;
}

QStringList ReadCommaText(const QString& input) {
    // A NUL ends the text, as it does in the file.
    const int nul = input.indexOf(QChar(0));
    const QString s = nul >= 0 ? input.left(nul) : input;
    const int n = s.size();
    auto skipBlanks = [&](int i) {
        while (i < n && s[i].unicode() >= 1 && s[i].unicode() <= 32)
            ++i;
        return i;
    };

    QStringList items;
    int i = skipBlanks(0);
    // An unquoted item ends at any blank or comma, so blanks split items as commas do: a b reads
    // as two items. An unclosed quote runs to the end.
    while (i < n) {
        QString item;
        if (s[i] == u'"') {
            ++i;
            while (i < n) {
                if (s[i] == u'"') {
                    if (i + 1 < n && s[i + 1] == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += s[i++];
            }
        } else {
            const int start = i;
            while (i < n && !IsControlOrBlank(s[i]) && s[i] != u',')
                ++i;
            item = s.mid(start, i - start);
        }
        items.append(item);
        i = skipBlanks(i);
        // After one comma, a second comma yields an empty item on the next pass, and a comma at
        // the very end adds an empty last item: a,,b, gives a, "", b and "".
        if (i < n && s[i] == u',') {
            if (i == n - 1)
                items.append(QString());
            i = skipBlanks(i + 1);
        }
    }
    return items;
}

bool IsWebAddress(const QString& path) {
    return path.startsWith(u"http://", Qt::CaseInsensitive) ||
           path.startsWith(u"https://", Qt::CaseInsensitive);
}

bool HasDrivePart(const QString& path) {
    return path.startsWith(u'/') || IsWindowsStyle(path);
}

QString FileNamePart(const QString& path) {
    // "C:\m\clip.swf" gives "clip.swf" and FolderPart gives "C:\m\"; in "/home/u/a\b.swf" the
    // backslash stays in the name "a\b.swf"; with no separator the whole path is the name and the
    // folder is "".
    return path.mid(LastSeparator(path, IsWindowsStyle(path)) + 1);
}

QString FolderPart(const QString& path) {
    return path.left(LastSeparator(path, IsWindowsStyle(path)) + 1);
}

QString DefaultTitle(const QString& path) {
    const bool web = IsWebAddress(path);
    // A web address keeps its host and folders; its ":" and "/" end an extension.
    const bool windowsStyle = web || IsWindowsStyle(path);
    QString title = web ? path : FileNamePart(path);
    const int dot = title.lastIndexOf(u'.');
    if (dot >= 0 && LastSeparator(title, windowsStyle) < dot)
        title.truncate(dot);
    return title;
}

// Only A to Z are folded, so any other letters must match exactly.
bool SameTextAscii(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= u'A' && x <= u'Z')
            x += 32;
        if (y >= u'A' && y <= u'Z')
            y += 32;
        if (x != y)
            return false;
    }
    return true;
}

QString DecodePlaylistLine(const QByteArray& line) {
    bool ascii = true;
    for (char c : line) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    // Pure ASCII needs no choice of decoding; otherwise UTF-8 is tried, and Windows-1252 takes any
    // line that is not valid UTF-8.
    if (ascii)
        return QString::fromLatin1(line);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(line);
    if (!utf8.hasError())
        return text;
    return DecodeCp1252(line);
}

QStringList SplitPlaylistText(const QByteArray& bytes) {
    QStringList lines;
    // A NUL ends the text. Each CR, LF or CR LF ends one line, so "a\r\r\nb" gives "a", "" and
    // "b"; a line break at the end adds no empty line.
    const qsizetype nul = bytes.indexOf('\0');
    const qsizetype end = nul >= 0 ? nul : bytes.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < end) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines.append(DecodePlaylistLine(bytes.mid(start, i - start)));
            i += (c == '\r' && i + 1 < end && bytes[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < end)
        lines.append(DecodePlaylistLine(bytes.mid(start, end - start)));
    return lines;
}
