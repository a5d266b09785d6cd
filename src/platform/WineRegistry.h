#pragma once
// The Windows registry of the user's Wine prefix, read only: the one place a Linux desktop keeps
// what Windows programs wrote there (Internet Explorer's cache folder, a registered Opera).
// user.reg holds the current user's keys, system.reg the machine's; the prefix's drive letters
// are the links in its dosdevices folder.

#include <QHash>
#include <QString>
#include <optional>

enum class TRegRoot { CurrentUser, LocalMachine };

struct TRegValue {
    // Text: a string value, plain or with environment references; Other: any other type.
    enum TKind { Text, Other };
    TKind Kind = Text;
    QString Data;
};

class TWineRegistry {
public:
    // $WINEPREFIX when it is set, else ~/.wine.
    static QString DefaultPrefix();
    explicit TWineRegistry(const QString& prefix = DefaultPrefix());

    // The values of key by lower-cased name ("" is the key's default value); nullopt when the
    // key cannot be opened: no prefix, no registry file, or no such key. Key names are compared
    // without regard to case; leading backslashes are ignored.
    std::optional<QHash<QString, TRegValue>> ReadKey(TRegRoot root, const QString& key) const;
    // One value of key; a missing value reads as an empty text. nullopt as for ReadKey.
    std::optional<TRegValue> ReadValue(TRegRoot root, const QString& key,
                                       const QString& name) const;

    // %NAME% references with the prefix's own environment (its environment keys, then
    // SystemRoot, windir and USERPROFILE as Wine sets them); undefined names stay as written.
    QString ExpandEnvironment(const QString& text) const;
    // A path of the prefix such as "C:\users\me\..." as a path on this system; each part that
    // does not exist as written is matched without regard to case, as Windows would. "" for a
    // path without a drive letter.
    QString UnixPath(const QString& windowsPath) const;

private:
    QString FPrefix;
};
