// Finding and loading the SWF engine plugin.

#include "player/FlashPlugin.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPluginLoader>

namespace {
// The loader stays for the process: controls made by the plugin live until the end.
QPluginLoader* loader = nullptr;
} // namespace

// Candidates are built from applicationDirPath, so the search follows the executable wherever it
// is installed; their order decides which existing file wins, both here and in LoadFlashPlugin.
QStringList FlashPluginCandidates() {
    const QString base = QCoreApplication::applicationDirPath();
    return {
        base + QStringLiteral("/plugins/libzentrope-swf.so"),
        base + QStringLiteral("/../lib/zentrope/plugins/libzentrope-swf.so"),
    };
}

QString FlashPluginFile() {
    // Once a plugin is loaded, the file in use is reported instead of searching again, so a file
    // that appears later under an earlier candidate does not change the answer.
    if (loader && loader->isLoaded())
        return QFileInfo(loader->fileName()).canonicalFilePath();
    for (const QString& candidate : FlashPluginCandidates()) {
        // isFile skips directories, and canonicalFilePath resolves links and the "/../lib" part of
        // the second candidate.
        if (QFileInfo(candidate).isFile())
            return QFileInfo(candidate).canonicalFilePath();
    }
    return QString();
}

TFlashControlFactory* LoadFlashPlugin(QString* fileName, QString* errorText) {
    if (loader && loader->isLoaded()) {
        if (fileName)
            *fileName = loader->fileName();
        // Repeated calls return the instance of the loader kept from the first success.
        return qobject_cast<TFlashControlFactory*>(loader->instance());
    }
    QString errors;
    for (const QString& candidate : FlashPluginCandidates()) {
        if (!QFileInfo::exists(candidate))
            continue;
        // Each attempt gets its own loader, kept in loader only if it yields a factory.
        auto* attempt = new QPluginLoader(candidate, QCoreApplication::instance());
        if (auto* factory = qobject_cast<TFlashControlFactory*>(attempt->instance())) {
            loader = attempt;
            if (fileName)
                *fileName = QFileInfo(candidate).canonicalFilePath();
            return factory;
        }
        // Each candidate's failure adds one line, so errorText lists every reason in search order.
        errors += attempt->errorString() + QLatin1Char('\n');
        attempt->unload();
        delete attempt;
    }
    // An empty list means no candidate existed at all.
    if (errorText)
        *errorText = errors.isEmpty() ? QStringLiteral("No Flash plugin found") : errors.trimmed();
    return nullptr;
}
