#pragma once
// Small helpers for the language tests: files written into a temporary folder.

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

inline QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = QDir(dir.path()).filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

inline QString Folder(const QTemporaryDir& dir) {
    return dir.path() + QLatin1Char('/');
}

// Windows need an application object; the tests draw nothing on screen.
inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "unit_i18n";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}
