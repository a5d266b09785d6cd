#pragma once
// The executable's entry sequence, from process start to process end: the settings file, the
// installer words, the screen-saver roles, the single-instance check, the language, the main
// window and its message loop, and the restart after a change of language.

#include <QString>

// Returns the process's exit code.
int RunPlayer(int argc, char** argv);

// The executable as the settings file and the screen-saver roles see it (not resolved through
// links, so that a copy or link named "ztr.scr" is seen under that name).
QString ExecutablePath(const char* argv0);
