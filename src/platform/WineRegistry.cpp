/*
 * Reads Wine's text registry files straight from a prefix, without running Wine. ReadKey scans
 * user.reg or system.reg for one key section and parses each value line through Unescape, HexText
 * and ParseData. ReadValue and ExpandEnvironment are built on ReadKey; the latter merges the
 * environment keys and resolves %NAME% references through ExpandReferences. UnixPath turns a drive
 * path into a path under the prefix's dosdevices folder, matching each part case-insensitively
 * when the exact spelling is absent. Each call opens and reads the file again.
 */
#include "platform/WineRegistry.h"

#include "platform/Environment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <functional>
#include <utility>

#include <pwd.h>
#include <unistd.h>

namespace {

QString RegistryFile(const QString& prefix, TRegRoot root) {
    return prefix + (root == TRegRoot::CurrentUser ? QStringLiteral("/user.reg")
                                                   : QStringLiteral("/system.reg"));
}

int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Reads a quoted or bare text of the .reg format from at (after an opening quote when quoted)
// up to end (a closing quote, or "]" for key names), undoing the escapes Wine writes.
QString Unescape(const QString& line, qsizetype& at, QChar end) {
    QString out;
    while (at < line.size()) {
        const QChar c = line[at++];
        if (c == end)
            break;
        // A backslash at the very end of the line is kept as a plain character.
        if (c != u'\\' || at >= line.size()) {
            out += c;
            continue;
        }
        const QChar e = line[at++];
        // The letter escapes of C and the control characters they stand for.
        if (const qsizetype letter = QStringView(u"abefnrtv").indexOf(e); letter >= 0) {
            out += QChar(u"\a\b\x1b\f\n\r\t\v"[letter]);
        } else if (e == u'x') {
            // Up to four hex digits are taken: "\x41," gives "A,", and "\x" with no digits gives
            // "x".
            int n = 0;
            uint code = 0;
            while (n < 4 && at < line.size() && HexDigit(line[at]) >= 0) {
                code = code * 16 + HexDigit(line[at++]);
                ++n;
            }
            out += n ? QChar(char16_t(code)) : QChar(u'x');
        } else if (e >= u'0' && e <= u'7') {
            // Up to three octal digits in all, so "\101" gives "A".
            uint code = e.unicode() - '0';
            for (int n = 1; n < 3 && at < line.size() && line[at] >= u'0' && line[at] <= u'7'; ++n)
                code = code * 8 + (line[at++].unicode() - '0');
            out += QChar(char16_t(code));
        } else {
            // Any other escaped character stands for itself, which covers an escaped backslash and
            // an escaped quote.
            out += e;
        }
    }
    return out;
}

// The text of a "hex(1):" or "hex(2):" value: UTF-16LE bytes up to the first NUL.
QString HexText(const QString& bytes) {
    QByteArray data;
    // Parts that are not hex numbers are skipped, and an odd last byte is dropped. Example:
    // "41,00,42,00,00,00" gives "AB".
    for (const QString& part : bytes.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint b = part.trimmed().toUInt(&ok, 16);
        if (ok)
            data.append(char(b));
    }
    QString text;
    for (qsizetype i = 0; i + 1 < data.size(); i += 2) {
        const char16_t u = char16_t(uchar(data[i]) | uchar(data[i + 1]) << 8);
        if (u == 0)
            break;
        text += QChar(u);
    }
    return text;
}

TRegValue ParseData(const QString& line, qsizetype at) {
    TRegValue value;
    const QString rest = line.mid(at);
    if (rest.startsWith(u'"')) {
        ++at;
        value.Data = Unescape(line, at, u'"');
    } else if (rest.startsWith(QLatin1String("str(1):\"")) ||
               rest.startsWith(QLatin1String("str(2):\""))) {
        // Skips the prefix together with its opening quote, 8 characters.
        at += 8;
        value.Data = Unescape(line, at, u'"');
    } else if (rest.startsWith(QLatin1String("hex(1):")) ||
               rest.startsWith(QLatin1String("hex(2):"))) {
        value.Data = HexText(rest.mid(7));
    } else {
        // Any other form, such as dword: or plain hex:, is marked Other and no data is read.
        value.Kind = TRegValue::Other;
    }
    return value;
}

QString NormalKey(QString key) {
    // Leading backslashes are ignored, so that "\Software" and "Software" name the same key.
    while (key.startsWith(u'\\'))
        key.remove(0, 1);
    return key;
}

} // namespace

QString TWineRegistry::DefaultPrefix() {
    // An empty WINEPREFIX counts as unset.
    const QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (!prefix.isEmpty())
        return QDir::cleanPath(prefix);
    return QDir::homePath() + QStringLiteral("/.wine");
}

TWineRegistry::TWineRegistry(const QString& prefix) : FPrefix(prefix) {}

std::optional<QHash<QString, TRegValue>> TWineRegistry::ReadKey(TRegRoot root,
                                                                const QString& key) const {
    if (FPrefix.isEmpty())
        return std::nullopt;
    QFile file(RegistryFile(FPrefix, root));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString wanted = NormalKey(key);
    std::optional<QHash<QString, TRegValue>> values;
    QString line;
    while (!file.atEnd()) {
        QString part = QString::fromUtf8(file.readLine()).trimmed();
        // Long binary values go on over several lines, each but the last ending in "\".
        if (part.endsWith(u'\\') && !part.endsWith(QLatin1String("\\\\"))) {
            line += part.chopped(1);
            continue;
        }
        line += part;
        const QString text = std::exchange(line, QString());
        if (text.startsWith(u'[')) {
            // Only the first matching section is read. The next header ends it, and subkeys have
            // headers of their own.
            if (values)
                break; // the key ended
            qsizetype at = 1;
            // Key names are written with doubled backslashes, which Unescape reduces to one before
            // the case-insensitive comparison.
            if (NormalKey(Unescape(text, at, u']')).compare(wanted, Qt::CaseInsensitive) == 0)
                values.emplace();
            continue;
        }
        if (!values)
            continue;
        qsizetype at = 0;
        QString name;
        if (text.startsWith(QLatin1String("@="))) {
            // The default value "@" is stored under the empty name.
            at = 2;
        } else if (text.startsWith(u'"')) {
            at = 1;
            name = Unescape(text, at, u'"');
            if (at >= text.size() || text[at] != u'=')
                continue;
            ++at;
        } else {
            continue; // "#time=" and the like
        }
        // Names are stored lowercased, and a name given twice keeps its last value.
        values->insert(name.toLower(), ParseData(text, at));
    }
    // nullopt when the section was never found; a found section without values gives an empty
    // hash.
    return values;
}

std::optional<TRegValue> TWineRegistry::ReadValue(TRegRoot root, const QString& key,
                                                  const QString& name) const {
    const auto values = ReadKey(root, key);
    if (!values)
        return std::nullopt;
    // The name is lowercased to match how ReadKey stores names.
    return values->value(name.toLower());
}

QString TWineRegistry::ExpandEnvironment(const QString& text) const {
    if (!text.contains(u'%'))
        return text;
    QHash<QString, TRegValue> environment;
    const std::pair<TRegRoot, const char*> keys[] = {
        {TRegRoot::LocalMachine,
         "System\\CurrentControlSet\\Control\\Session Manager\\Environment"},
        {TRegRoot::CurrentUser, "Environment"},
        {TRegRoot::CurrentUser, "Volatile Environment"},
    };
    // Later keys win, as the user's variables override the machine's.
    for (const auto& [root, key] : keys) {
        if (const auto values = ReadKey(root, QString::fromLatin1(key)))
            environment.insert(*values);
    }
    // C:\windows is used unless the machine's SystemRoot value is non-empty text.
    QString systemRoot = QStringLiteral("C:\\windows");
    if (const auto value =
            ReadValue(TRegRoot::LocalMachine,
                      QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion"),
                      QStringLiteral("SystemRoot"));
        value && value->Kind == TRegValue::Text && !value->Data.isEmpty())
        systemRoot = value->Data;
    const auto builtIn = [&](const QString& name) -> std::optional<QString> {
        if (name.compare(QLatin1String("SystemRoot"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("windir"), Qt::CaseInsensitive) == 0)
            return systemRoot;
        if (name.compare(QLatin1String("USERPROFILE"), Qt::CaseInsensitive) == 0) {
            // Wine names the profile after the Unix user.
            const passwd* pw = getpwuid(getuid());
            if (pw)
                return QStringLiteral("C:\\users\\") + QString::fromLocal8Bit(pw->pw_name);
        }
        return std::nullopt;
    };
    // Values may refer to further variables (windir is "%SystemRoot%"); a few rounds suffice.
    std::function<std::optional<QString>(const QString&)> lookup;
    int depth = 0;
    lookup = [&](const QString& name) -> std::optional<QString> {
        // Names in environment were lowercased by ReadKey, so lookup ignores case. Names that are
        // absent or not text fall back to builtIn.
        const auto it = environment.constFind(name.toLower());
        if (it == environment.constEnd() || it->Kind != TRegValue::Text)
            return builtIn(name);
        // A value nested four deep is returned unexpanded, so a variable that refers to itself
        // stops after four rounds.
        if (depth >= 4)
            return it->Data;
        ++depth;
        // windir holding "%SystemRoot%" expands here, and SystemRoot in turn comes from the
        // environment or from builtIn.
        const QString expanded = ExpandReferences(it->Data, lookup);
        --depth;
        return expanded;
    };
    return ExpandReferences(text, lookup);
}

QString TWineRegistry::UnixPath(const QString& windowsPath) const {
    // Only paths that start with an ASCII drive letter and a colon are mapped; anything else gives
    // an empty string.
    if (FPrefix.isEmpty() || windowsPath.size() < 2 || windowsPath[1] != u':' ||
        !windowsPath[0].isLetter() || windowsPath[0].unicode() > 127)
        return QString();
    // Example: "C:\Windows\System32" starts from <prefix>/dosdevices/c:.
    QString path = FPrefix + QStringLiteral("/dosdevices/") + windowsPath[0].toLower() + u':';
    const QStringList parts =
        windowsPath.mid(2).split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        QString next = path + u'/' + part;
        // A part with no exact match is sought case-insensitively among the folder's entries. When
        // none matches, its own spelling is kept, so the result may not exist.
        if (!QFileInfo::exists(next) && part != u"." && part != u"..") {
            QDirIterator it(path,
                            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            while (it.hasNext()) {
                it.next();
                if (it.fileName().compare(part, Qt::CaseInsensitive) == 0) {
                    next = it.filePath();
                    break;
                }
            }
        }
        path = next;
    }
    return path;
}
