#pragma once
// The program's own 16 x 16 pictures of the menus and tool bars, drawn in code so that they
// look the same on every desktop and need no icon theme.

#include <QImage>

enum class TProgramPicture {
    Open,
    OpenUrl,
    SaveAs,
    Close,
    Snapshot,
    FullScreen,
    Options,
    Playlist,
    Play,
    Pause,
    Stop,
    Previous,
    Next,
    Mute,
    Help,
    About,
    AddToList,
    DelFromList,
    OpenList,
    SaveList,
    Count
};

// One picture with a transparent background.
QImage ProgramPicture(TProgramPicture picture);
