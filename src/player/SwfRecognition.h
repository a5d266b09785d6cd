#pragma once
// Tests on SWF movies by their signature: whether a file is a movie, and copying the movie out
// of a Flash projector (an executable that carries one). Neither raises: failures give false.

#include <QString>

// True when the file's first three bytes read "FWS" or "CWS", in any letter case.
bool IsSwfFile(const QString& path);

// Finds the movie inside the projector exePath and writes it to swfPath (replacing a file
// there), without the 8 bytes that end a projector. False, and nothing written, when no movie
// is found after the program part or a file cannot be read or written.
bool ExtractProjectorMovie(const QString& exePath, const QString& swfPath);
