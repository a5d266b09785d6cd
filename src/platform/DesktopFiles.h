#pragma once
// The user's freedesktop folders as file associations use them: where mimeapps.list, desktop
// entries, MIME packages and icons live, reading and writing them (writes replace a file in one
// step and follow a symbolic link to its target), the system's MIME types of a file name, and
// the database tools run after a change. Nothing is written outside the user's own folders.

#include <QByteArray>
#include <QString>
#include <QStringList>

struct TXdgPlaces {
    QString ConfigHome;     // ~/.config
    QString DataHome;       // ~/.local/share
    QStringList ConfigDirs; // /etc/xdg
    QStringList DataDirs;   // /usr/local/share, /usr/share
    QStringList Desktops;   // XDG_CURRENT_DESKTOP, lower case

    // From the environment, with the freedesktop defaults for unset or relative values.
    static TXdgPlaces FromEnvironment();

    // The user's own list of default applications.
    QString UserMimeAppsList() const;
    // Every mimeapps.list in the order readers consult them, the user's first.
    QStringList MimeAppsLists() const;
    // The folder of the user's desktop entries and of the user's MIME packages.
    QString UserApplications() const;
    QString UserMimeFolder() const;
    // The installed desktop entry of an id ("vendor-app.desktop" may sit in "vendor/"); empty
    // when none exists.
    QString FindDesktopEntry(const QString& id) const;
};

// The whole file; false when it cannot be read (a missing file reads as empty and true).
bool ReadWholeFile(const QString& path, QByteArray& data);
// Writes the file in one step (a new file renamed over the old one; a link's target is
// written, the link stays). Missing folders are created. False on any failure.
bool WriteFileAtomically(const QString& path, const QByteArray& data);

// The system's MIME type of files named "*.<suffix>" followed by its aliases; empty when the
// suffix names no type.
QStringList MimeTypeNamesOfSuffix(const QString& suffix);

// Runs update-mime-database and update-desktop-database on the user's folders when they are
// installed; their absence or failure is not an error.
void UpdateDesktopDatabases(const TXdgPlaces& places);

// Installs an icon file (PNG of a given size, or scalable SVG) as the user's hicolor icon name.
bool InstallUserIcon(const TXdgPlaces& places, const QString& name, const QByteArray& data,
                     const QString& sizeFolder, const QString& extension);
