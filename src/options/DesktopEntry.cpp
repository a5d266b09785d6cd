/*
 * Composes the desktop entry and the shared-MIME XML package, and reads values back out of a
 * desktop entry. The executable path passes through two layers of escaping for the Exec key:
 * argument quoting, then string escaping. ParseExecLine undoes both layers, and DesktopEntryValue
 * finds a key inside the [Desktop Entry] group. A path with a control character makes ExecArgument
 * return empty, and DesktopEntryText then returns empty bytes.
 */
#include "options/DesktopEntry.h"

namespace {

bool HasControlCharacter(const QString& s) {
    for (QChar c : s) {
        // Anything below a space, and DEL.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// The characters that make an Exec argument need quotes.
bool NeedsQuotes(const QString& s) {
    // An empty argument is quoted, giving "" and not vanishing from the command line.
    if (s.isEmpty())
        return true;
    static const QString reserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`=");
    for (QChar c : s) {
        if (reserved.contains(c))
            return true;
    }
    return false;
}

QString XmlEscaped(const QString& s) {
    return s.toHtmlEscaped();
}

} // namespace

QString ExecArgument(const QString& argument) {
    if (HasControlCharacter(argument))
        return QString();
    QString quoted;
    if (NeedsQuotes(argument)) {
        quoted = QStringLiteral("\"");
        for (QChar c : argument) {
            // Inside double quotes, only these four characters take a backslash.
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                c == QLatin1Char('\\'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        quoted += QLatin1Char('"');
    } else {
        quoted = argument;
    }
    // The value is also a desktop entry string, whose own escapes come first when read.
    QString value;
    // Example: /a b\c is quoted as "/a b\\c", and this layer makes it "/a b\\\\c"; 100% needs no
    // quotes and becomes 100%%.
    for (QChar c : quoted) {
        if (c == QLatin1Char('\\'))
            value += QLatin1String("\\\\");
        else if (c == QLatin1Char('%'))
            value += QLatin1String("%%");
        else
            value += c;
    }
    return value;
}

QStringList ParseExecLine(const QString& exec) {
    // String escapes first.
    QString s;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        if (exec[i] == QLatin1Char('\\') && i + 1 < exec.size()) {
            const QChar n = exec[++i];
            if (n == QLatin1Char('s'))
                s += QLatin1Char(' ');
            else if (n == QLatin1Char('n'))
                s += QLatin1Char('\n');
            else if (n == QLatin1Char('t'))
                s += QLatin1Char('\t');
            else if (n == QLatin1Char('r'))
                s += QLatin1Char('\r');
            else if (n == QLatin1Char('\\'))
                s += QLatin1Char('\\');
            else
                s += QLatin1Char('\\'), s += n;
        } else {
            s += exec[i];
        }
    }
    QStringList args;
    QString current;
    bool inArg = false, quoted = false;
    // Splits at spaces and tabs outside quotes. Inside quotes, a backslash takes the next
    // character literally.
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < s.size()) {
                current += s[++i];
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inArg)
                args << current;
            current.clear();
            inArg = false;
        } else if (c == QLatin1Char('"')) {
            // A quote starts an argument even if nothing follows, so "" yields an empty argument.
            quoted = inArg = true;
        } else if (c == QLatin1Char('%') && i + 1 < s.size() && s[i + 1] == QLatin1Char('%')) {
            current += c;
            ++i;
            inArg = true;
        } else {
            current += c;
            inArg = true;
        }
    }
    // An unclosed quote makes the whole line invalid: the result is an empty list.
    if (quoted)
        return {};
    if (inArg)
        args << current;
    return args;
}

QByteArray DesktopEntryText(const QString& executable, const QStringList& mimeTypes) {
    const QString program = ExecArgument(executable);
    if (program.isEmpty())
        return QByteArray();
    QString types;
    // Each type is followed by ";"; no types leaves MimeType empty.
    for (const QString& type : mimeTypes)
        types += type + QLatin1Char(';');
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Zentrope\n"
                                        "GenericName=Flash movie player\n"
                                        "Comment=Play Flash movies and Zentrope playlists\n"
                                        "Exec=%1 %f\n"
                                        "Icon=%2\n"
                                        "Terminal=false\n"
                                        "Categories=AudioVideo;Video;Player;\n"
                                        "MimeType=%3\n")
                             .arg(program, QString::fromLatin1(OwnIconName), types);
    return text.toUtf8();
}

QString DesktopEntryValue(const QByteArray& text, const QString& key) {
    bool inside = false;
    const QByteArray wanted = key.toUtf8();
    // Group headers switch the search on only for [Desktop Entry]; the first matching key there
    // wins, and blanks around "=" and the key are trimmed, so "Exec = x" gives "x". A line that
    // begins with "=" is skipped.
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            inside = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (inside && eq > 0 && line.left(eq).trimmed() == wanted)
            return QString::fromUtf8(line.mid(eq + 1).trimmed());
    }
    return QString();
}

QByteArray MimePackageText(const QString& mimeType, const QString& description,
                           const QString& pattern) {
    const QString text =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
            "  <mime-type type=\"%1\">\n"
            "    <comment>%2</comment>\n"
            "    <sub-class-of type=\"text/plain\"/>\n"
            "    <icon name=\"%3\"/>\n"
            "    <glob pattern=\"%4\"/>\n"
            "  </mime-type>\n"
            "</mime-info>\n")
            .arg(XmlEscaped(mimeType), XmlEscaped(description), QString::fromLatin1(OwnIconName),
                 XmlEscaped(pattern));
    return text.toUtf8();
}
