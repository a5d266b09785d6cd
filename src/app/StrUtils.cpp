/*
 * Small string and command-line helpers. Every switch test reads CommandLineParams, which gives
 * the process arguments without the program, or a list that SetCommandLineParams set earlier.
 * IsSwitchParam is the shared rule that FindCmdLineSwitch applies. FindSwitchPrefix applies it
 * only when its character set is not empty. The trimming, shortening and accelerator functions
 * stand alone and return new strings.
 */
#include "app/StrUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <optional>

namespace {

// Once set, this list replaces the process arguments for every later switch test; nothing shown
// clears it again.
std::optional<QStringList> paramsOverride;

// Folds only a to z, so StartsText compares accented and other letters exactly as written.
QChar AsciiUpper(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ? QChar(c.unicode() - 32) : c;
}

} // namespace

const TCharSet& SwitchChars() {
    static const TCharSet chars{QLatin1Char('-'), QLatin1Char('/')};
    return chars;
}

QString TrimChars(const QString& s, const TCharSet& chars, int mode, int maxCount) {
    if (mode < 0 || mode > 2)
        return s;
    const qsizetype n = s.size();
    // The limit caps how many characters go at each end, and a negative maxCount trims nothing.
    // Example: TrimChars("--a--", {'-'}, 1, 1) takes one '-' from each end and gives "-a-".
    const qsizetype limit = std::min<qsizetype>(std::max(maxCount, 0), n);
    qsizetype first = 0;
    qsizetype last = n - 1;
    if (mode == 0 || mode == 1) {
        while (first < n && first < limit && chars.contains(s[first]))
            ++first;
        // first reaches n only when limit equals n and every character was trimmed from the left;
        // the right pass is then skipped.
        if (first == n)
            return QString();
    }
    if (mode == 1 || mode == 2) {
        qsizetype passed = 0;
        while (last >= 0 && passed < limit && chars.contains(s[last])) {
            --last;
            ++passed;
        }
    }
    // The right pass alone can empty the string, as with "--" in mode 2: last falls to -1, below
    // first at 0.
    if (last < first)
        return QString();
    return s.mid(first, last - first + 1);
}

void ReplaceChar(QString& s, QChar from, QChar to) {
    s.replace(from, to);
}

QString ShortenMiddle(const QString& s, int maxLen) {
    const qsizetype n = s.size();
    if (n <= maxLen)
        return s;
    // Example: 12 characters with maxLen 10 give h = 3, so 3 + 3 + 4 = 10 characters. With an odd
    // maxLen the result is one shorter. With maxLen 5 or less only the dots remain.
    const int h = maxLen / 2 - 2;
    if (h <= 0)
        return QStringLiteral("...");
    // The tail is one character longer than the head; the total stays within maxLen.
    return s.left(h) + QStringLiteral("...") + s.right(h + 1);
}

bool StartsText(const QString& prefix, const QString& s) {
    if (prefix.size() > s.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (AsciiUpper(prefix[i]) != AsciiUpper(s[i]))
            return false;
    }
    return true;
}

QStringList CommandLineParams() {
    if (paramsOverride)
        return *paramsOverride;
    QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty())
        args.removeFirst();
    return args;
}

void SetCommandLineParams(const QStringList& paramsWithoutProgram) {
    paramsOverride = paramsWithoutProgram;
}

bool IsSwitchParam(const QString& param, const TCharSet& chars) {
    if (param.isEmpty() || !chars.contains(param[0]))
        return false;
    // A Unix-style absolute path such as "/home/x" must not count as a switch. A single "/s" stays
    // a switch unless a file of that name exists.
    if (param[0] == QLatin1Char('/') &&
        (param.indexOf(QLatin1Char('/'), 1) > 0 || QFileInfo::exists(param)))
        return false;
    return true;
}

bool FindCmdLineSwitch(const QString& name, const TCharSet& chars, bool ignoreCase) {
    const Qt::CaseSensitivity cs = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (const QString& param : CommandLineParams()) {
        // Only the text after the first character is compared, so "-s" and "/s" both match the
        // name "s".
        if (IsSwitchParam(param, chars) && QStringView(param).mid(1).compare(name, cs) == 0)
            return true;
    }
    return false;
}

bool FindSwitchPrefix(const QString& prefix, const TCharSet& chars) {
    for (const QString& param : CommandLineParams()) {
        if (param.isEmpty())
            continue;
        // When chars is empty, any first character is accepted and skipped, and the rest is tested
        // for the prefix without regard to ASCII case.
        if ((chars.isEmpty() || IsSwitchParam(param, chars)) && StartsText(prefix, param.mid(1)))
            return true;
    }
    return false;
}

QString GetTempDir() {
    QString dir = QDir::tempPath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString AbsoluteCleanPath(const QString& path) {
    if (path.isEmpty() || path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return path;
    // A relative path is resolved against the working folder at the time of this call, not when
    // the path was first given.
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

QString StripAccelerator(const QString& caption) {
    QString result;
    result.reserve(caption.size());
    for (int i = 0; i < caption.size(); ++i) {
        // An '&' is skipped and the character after it is kept as it stands, so "&File" gives
        // "File" and "A&&B" gives "A&B". A lone '&' at the end is dropped.
        if (caption[i] == QLatin1Char('&') && ++i >= caption.size())
            break;
        result += caption[i];
    }
    return result;
}
