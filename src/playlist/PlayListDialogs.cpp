#include "playlist/PlayListDialogs.h"

#include "i18n/TranslateComponent.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>

namespace {

QFileDialog::Options DialogOptions() {
    // Without a display server the platform's own dialog cannot be shown.
    if (QGuiApplication::platformName() == u"offscreen")
        return QFileDialog::DontUseNativeDialog;
    return {};
}

QWidget* DialogParent(QWidget* parent) {
    return parent ? parent : QApplication::activeWindow();
}

} // namespace

QString QtDialogFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString& text = parts[i];
        QString pattern = parts[i + 1];
        pattern.replace(u';', u' ');
        // Linux file names need no dot to match "all files".
        if (pattern == u"*.*")
            pattern = QStringLiteral("*");
        out.append(text.contains(u'(') ? text : text + QStringLiteral(" (") + pattern + u')');
    }
    return out.join(QStringLiteral(";;"));
}

QString PlaylistFileFilter() {
    return TranslateString(QStringLiteral("PlaylistsFilter")) + QStringLiteral(" (*.ztr)|*.ztr");
}

QString AskPlaylistSaveName(QWidget* parent) {
    QFileDialog dialog(DialogParent(parent), QString(), QString(),
                       QtDialogFilter(PlaylistFileFilter()));
    dialog.setOptions(DialogOptions());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("ztr"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().front();
}

QString AskPlaylistOpenName(QWidget* parent) {
    return QFileDialog::getOpenFileName(DialogParent(parent), QString(), QString(),
                                        QtDialogFilter(PlaylistFileFilter()), nullptr,
                                        DialogOptions());
}

QStringList AskAddFileNames(QWidget* parent) {
    const QString filter =
        QStringLiteral("Macromedia Flash files (*.swf)|*.swf|Exe files (*.exe)|*.exe|"
                       "Zentrope playlists (*.ztr)|*.ztr|All files|*.*");
    return QFileDialog::getOpenFileNames(DialogParent(parent), QString(), QString(),
                                         QtDialogFilter(filter), nullptr, DialogOptions());
}
