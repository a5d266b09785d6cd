#pragma once
// The file dialogs of the playlist commands, kept apart so that tests can do without them.

#include <QString>
#include <QStringList>

class QWidget;

// "Text|pattern|Text|pattern" as the dialogs of the player write filters, in Qt's form
// "Text (pattern);;Text (pattern)". A text that already names its pattern is not repeated.
QString QtDialogFilter(const QString& filter);

// The filter of playlist files: the translated "PlaylistsFilter" text and " (*.ztr)|*.ztr".
QString PlaylistFileFilter();

// Asks where to save a playlist (default extension ".ztr", asks before replacing a file);
// "" when the user cancels.
QString AskPlaylistSaveName(QWidget* parent = nullptr);
// Asks which playlist to open; "" when the user cancels.
QString AskPlaylistOpenName(QWidget* parent = nullptr);
// Asks for movies, programs and playlists to add to the list, several at once; in the order
// the dialog gives them, empty when the user cancels.
QStringList AskAddFileNames(QWidget* parent = nullptr);
