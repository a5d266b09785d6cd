/*
 * Routes every file dialog of the player through one path: each Ask function builds a QFileDialog
 * with a Qt filter and passes it to RunFileDialog. RunFileDialog sets the start folder, lets the
 * test hook answer first, and remembers the folder of the chosen file. lastFolder and
 * fileDialogAnswer are shared by all dialogs of the program.
 */
#include "playlist/PlayListDialogs.h"

#include "i18n/TranslateComponent.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>

namespace {

// Folder of the first file last chosen; empty until a dialog returns a file.
QString lastFolder;
TFileDialogAnswer fileDialogAnswer;

QFileDialog::Options DialogOptions() {
    // Without a display server the platform's own dialog cannot be shown.
    if (QGuiApplication::platformName() == u"offscreen")
        return QFileDialog::DontUseNativeDialog;
    return {};
}

QWidget* DialogParent(QWidget* parent) {
    // Without a given parent the active window, if any, owns the dialog.
    return parent ? parent : QApplication::activeWindow();
}

} // namespace

QString QtDialogFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // Texts and patterns come in pairs, and a final text without a pattern is dropped. "All
    // files|*.*" gives "All files (*)", while "Flash (*.swf)|*.swf" keeps its text as it is.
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

QString DialogStartFolder(const QString& preferred) {
    if (!preferred.isEmpty() && QFileInfo(preferred).isDir())
        return preferred;
    if (!lastFolder.isEmpty() && QFileInfo(lastFolder).isDir())
        return lastFolder;
    return QDir::homePath();
}

QStringList RunFileDialog(QFileDialog& dialog, const QString& preferred) {
    // The dialog's own options are kept; the offscreen option is only added to them.
    dialog.setOptions(dialog.options() | DialogOptions());
    dialog.setDirectory(DialogStartFolder(preferred));
    QStringList files;
    // The test hook is asked first; only std::nullopt lets the dialog be shown.
    std::optional<QStringList> answer = fileDialogAnswer ? fileDialogAnswer(dialog) : std::nullopt;
    if (answer)
        files = *answer;
    else if (dialog.exec() == QDialog::Accepted)
        files = dialog.selectedFiles();
    // The first chosen file decides the folder, even when several are chosen.
    if (!files.isEmpty())
        lastFolder = QFileInfo(files.front()).absolutePath();
    return files;
}

void SetFileDialogAnswer(TFileDialogAnswer answer) {
    fileDialogAnswer = std::move(answer);
}

QString AskPlaylistSaveName(QWidget* parent, const QString& folder) {
    QFileDialog dialog(DialogParent(parent), QString(), QString(),
                       QtDialogFilter(PlaylistFileFilter()));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt appends ".ztr" to a name typed without an extension.
    dialog.setDefaultSuffix(QStringLiteral("ztr"));
    const QStringList files = RunFileDialog(dialog, folder);
    return files.isEmpty() ? QString() : files.front();
}

QString AskPlaylistOpenName(QWidget* parent, const QString& folder) {
    QFileDialog dialog(DialogParent(parent), QString(), QString(),
                       QtDialogFilter(PlaylistFileFilter()));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    const QStringList files = RunFileDialog(dialog, folder);
    return files.isEmpty() ? QString() : files.front();
}

QStringList AskAddFileNames(QWidget* parent, const QString& folder) {
    const QString filter =
        QStringLiteral("Macromedia Flash files (*.swf)|*.swf|Exe files (*.exe)|*.exe|"
                       "Zentrope playlists (*.ztr)|*.ztr|All files|*.*");
    QFileDialog dialog(DialogParent(parent), QString(), QString(), QtDialogFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    return RunFileDialog(dialog, folder);
}
