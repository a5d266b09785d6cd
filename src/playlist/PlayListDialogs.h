#pragma once
// The file dialogs of the player and the playlist commands, kept apart so that tests can do
// without them.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QFileDialog;
class QWidget;

// "Text|pattern|Text|pattern" as the dialogs of the player write filters, in Qt's form
// "Text (pattern);;Text (pattern)". A text that already names its pattern is not repeated.
QString QtDialogFilter(const QString& filter);

// The filter of playlist files: the translated "PlaylistsFilter" text and " (*.ztr)|*.ztr".
QString PlaylistFileFilter();

// The folder a file dialog starts in: `preferred` (the current movie's or playlist's folder)
// when it exists, else the folder last chosen in a file dialog, else the home folder.
QString DialogStartFolder(const QString& preferred);

// Shows a file dialog modally, starting in DialogStartFolder(preferred); the chosen files,
// empty when the user cancels. The chosen file's folder becomes the last folder used.
QStringList RunFileDialog(QFileDialog& dialog, const QString& preferred);

// Tests answer file dialogs here instead of on screen: the answer sees the dialog as it
// would be shown and gives the chosen files (empty: cancelled); std::nullopt shows it.
using TFileDialogAnswer = std::function<std::optional<QStringList>(QFileDialog&)>;
void SetFileDialogAnswer(TFileDialogAnswer answer);

// Asks where to save a playlist (default extension ".ztr", asks before replacing a file);
// "" when the user cancels.
QString AskPlaylistSaveName(QWidget* parent = nullptr, const QString& folder = QString());
// Asks which playlist to open; "" when the user cancels.
QString AskPlaylistOpenName(QWidget* parent = nullptr, const QString& folder = QString());
// Asks for movies, programs and playlists to add to the list, several at once; in the order
// the dialog gives them, empty when the user cancels.
QStringList AskAddFileNames(QWidget* parent = nullptr, const QString& folder = QString());
