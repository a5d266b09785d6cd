#pragma once
// Snapshot files: the name made from the movie's path and frame, the place in the fixed
// snapshot folder, and the BMP and JPEG writers. Failures throw EPlayerError with the text the
// user sees; nothing is written then.

#include <QImage>
#include <QString>

enum TSnapFormat { sfBitmap = 0, sfJpeg = 1 };

// ".bmp" or ".jpg"; empty for a format that has no writer.
QString SnapshotExtension(int format);

// The movie's file name without its last extension, "-", the frame number and the format's
// extension: "C:\Movies\intro.swf" on frame 41 as JPEG gives "intro-41.jpg". "\", ":" and "/"
// all end folders, so a web address gives only the part after its last "/" and no name
// can lead out of the folder it is saved in.
QString SnapshotName(const QString& moviePath, int frameNum, int format);

// The path in the fixed folder, the folder created with its missing parents first.
QString SnapshotFolderPath(const QString& folder, const QString& name);

// Saves the picture: format 0 as a 24-bit BMP, 1 as a baseline JPEG of quality 90; any other
// format saves nothing and returns false. An existing file is replaced.
bool SaveSnapshot(const QImage& picture, const QString& path, int format);

// The JPEG bytes of a picture through libjpeg: 24-bit colour, baseline, the given quality and
// the library's defaults otherwise.
QByteArray EncodeJpeg(const QImage& picture, int quality);
