// Finding and loading the SWF engine plugin.

#include "player/PlayerDlg.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPluginLoader>

TFlashControlFactory* LoadFlashPlugin(QString* fileName, QString* errorText) {
    // The loader stays for the process: controls made by the plugin live until the end.
    static QPluginLoader* loader = nullptr;
    if (loader && loader->isLoaded()) {
        if (fileName)
            *fileName = loader->fileName();
        return qobject_cast<TFlashControlFactory*>(loader->instance());
    }
    const QString base = QCoreApplication::applicationDirPath();
    const QStringList candidates = {
        base + QStringLiteral("/plugins/libzentrope-swf.so"),
        base + QStringLiteral("/../lib/zentrope/plugins/libzentrope-swf.so"),
    };
    QString errors;
    for (const QString& candidate : candidates) {
        if (!QFileInfo::exists(candidate))
            continue;
        auto* attempt = new QPluginLoader(candidate, QCoreApplication::instance());
        if (auto* factory = qobject_cast<TFlashControlFactory*>(attempt->instance())) {
            loader = attempt;
            if (fileName)
                *fileName = QFileInfo(candidate).canonicalFilePath();
            return factory;
        }
        errors += attempt->errorString() + QLatin1Char('\n');
        attempt->unload();
        delete attempt;
    }
    if (errorText)
        *errorText = errors.isEmpty() ? QStringLiteral("No Flash plugin found") : errors.trimmed();
    return nullptr;
}
