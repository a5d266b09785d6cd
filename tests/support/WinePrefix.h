#pragma once
// A small Wine prefix for tests: the two registry files and drive C: as Wine lays it out
// (dosdevices/c: a link to drive_c).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

inline void WriteTestFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// Creates the prefix in folder; returns the Unix path of drive C:.
inline QString MakeWinePrefix(const QString& folder, const QByteArray& userReg,
                              const QByteArray& systemReg) {
    QDir().mkpath(folder + "/drive_c");
    QDir().mkpath(folder + "/dosdevices");
    QFile::link("../drive_c", folder + "/dosdevices/c:");
    const QByteArray head = "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1\n\n";
    if (!userReg.isNull())
        WriteTestFile(folder + "/user.reg", head + userReg);
    if (!systemReg.isNull())
        WriteTestFile(folder + "/system.reg", head + systemReg);
    return folder + "/drive_c";
}
