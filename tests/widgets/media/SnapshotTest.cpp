// Snapshot files: the name rules, the fixed folder created with its missing parents and the
// error texts when it cannot be, and the BMP and JPEG writers.

#include "media/Snapshot.h"
#include "playlist/PlayerError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A picture with distinct areas, so that a writer that swaps channels or rows shows.
QImage TestPicture() {
    // The picture is 48 by 32, split at x = 16 and y = 16, so the left areas are 16 wide and the
    // right ones 32. Swapped red and blue, or flipped rows, would move a clearly different colour
    // into each area.
    QImage image(48, 32, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y,
                           x < 16 ? (y < 16 ? qRgb(220, 30, 30) : qRgb(30, 200, 40))
                                  : (y < 16 ? qRgb(20, 40, 210) : qRgb(240, 240, 60)));
    return image;
}

struct TDifference {
    int worst = 0;
    double mean = 0;
};

// Walks a's size only, so b must be at least as large. worst is the largest single channel
// difference. mean divides the sum by width × height × 3 values, which is 4608 for the 48 by 32
// picture.
TDifference ChannelDifference(const QImage& a, const QImage& b) {
    TDifference d;
    long long sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int e : {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q))}) {
                d.worst = std::max(d.worst, e);
                sum += e;
            }
        }
    d.mean = double(sum) / (3.0 * a.width() * a.height());
    return d;
}

// Returns the message of an EPlayerError thrown by the action. Any other exception passes through.
// A normal return gives a marker text that matches none of the expected messages.
QString ThrownText(const std::function<void()>& action) {
    try {
        action();
    } catch (const EPlayerError& e) {
        return e.Message();
    }
    return QStringLiteral("(nothing thrown)");
}

} // namespace

// The name is the last path part with only its final extension dropped, then "-", the frame and
// the format's extension. A name that starts with a dot counts as all extension, and a query after
// a URL's file is dropped. A negative frame gives "--", and a format without a writer, such as 7,
// gives no extension.
TEST(Snapshot, NameRules) {
    const struct {
        const char* path;
        int frame;
        int format;
        const char* name;
    } rows[] = {
        {"C:\\Movies\\intro.swf", 41, sfJpeg, "intro-41.jpg"},
        {"/home/ann/movies/intro.swf", 41, sfBitmap, "intro-41.bmp"},
        {"", 0, sfBitmap, "-0.bmp"}, // the idle movie
        {"/m/archive.part2.swf", 3, sfJpeg, "archive.part2-3.jpg"},
        {"/m/noextension", 7, sfJpeg, "noextension-7.jpg"},
        {"/m.d/movie", 7, sfJpeg, "movie-7.jpg"}, // a dot in a folder is no extension
        {"C:intro.swf", 1, sfJpeg, "intro-1.jpg"},
        {"movie.swf", 12, sfJpeg, "movie-12.jpg"},
        {"http://host.example/games/movie.swf", 5, sfJpeg, "movie-5.jpg"},
        {"HTTP://host.example/movie.SWF", 5, sfBitmap, "movie-5.bmp"},
        {"https://host.example/a/b.swf?x=1", 2, sfJpeg, "b-2.jpg"},
        {"http://host.example/", 9, sfJpeg, "-9.jpg"},
        {"/m/.hidden", 4, sfJpeg, "-4.jpg"},
        {"/m/intro.swf", -1, sfJpeg, "intro--1.jpg"},
        {"/m/intro.swf", 8, 7, "intro-8"}, // a format without a writer has no extension
    };
    for (const auto& r : rows)
        EXPECT_EQ(SnapshotName(QString::fromLatin1(r.path), r.frame, r.format), r.name) << r.path;
}

// Both "shots" and "shots/new" are missing at first. The call creates both and joins the folder to
// the file name with a single "/".
TEST(Snapshot, FixedFolderIsCreatedWithMissingParents) {
    QTemporaryDir root;
    const QString deep = root.filePath("shots/new");
    EXPECT_EQ(SnapshotFolderPath(deep, "a-1.jpg"), deep + "/a-1.jpg");
    EXPECT_TRUE(QFileInfo(deep).isDir());
    // An existing folder, with its trailing "/", is used as it is.
    EXPECT_EQ(SnapshotFolderPath(deep + "/", "a-1.jpg"), deep + "/a-1.jpg");
}

// An empty or bare relative folder gives a message without a path. A path under a plain file gives
// "File exists : " followed by the path. A folder that can't be written in gives "Permission
// denied : " followed by the path.
TEST(Snapshot, FolderErrors) {
    QTemporaryDir root;
    QFile file(root.filePath("plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(ThrownText([] { SnapshotFolderPath(QString(), "a-1.jpg"); }),
              "Unable to create directory");
    EXPECT_EQ(ThrownText([] { SnapshotFolderPath("no-such-bare-name", "a-1.jpg"); }),
              "Unable to create directory");
    const QString underFile = root.filePath("plain/sub");
    EXPECT_EQ(ThrownText([&] { SnapshotFolderPath(underFile, "a-1.jpg"); }),
              "File exists : " + underFile);
    // Root ignores permission bits, so the locked-folder checks run only for other users.
    if (getuid() != 0) {
        QDir(root.path()).mkdir("locked");
        // The owner may read and enter the folder but not write in it, so neither a subfolder nor
        // a file can be created inside.
        QFile::setPermissions(root.filePath("locked"), QFile::ReadOwner | QFile::ExeOwner);
        const QString denied = root.filePath("locked/a/b");
        EXPECT_EQ(ThrownText([&] { SnapshotFolderPath(denied, "a-1.jpg"); }),
                  "Permission denied : " + denied);
        // The failed call leaves no partial parent behind.
        EXPECT_FALSE(QFileInfo::exists(root.filePath("locked/a")));
        const QString target = root.filePath("locked/x-1.bmp");
        EXPECT_EQ(ThrownText([&] { SaveSnapshot(TestPicture(), target, sfBitmap); }),
                  "Cannot create file " + target);
        EXPECT_FALSE(QFileInfo::exists(target));
        // Write permission is given back so that QTemporaryDir can remove the folder at the end.
        QFile::setPermissions(root.filePath("locked"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

TEST(Snapshot, BitmapKeepsEveryPixel) {
    QTemporaryDir root;
    const QString path = root.filePath("a-1.bmp");
    ASSERT_TRUE(SaveSnapshot(TestPicture(), path, sfBitmap));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The BMP file header takes 14 bytes and the info header 40, so a file must be longer than 54
    // bytes to hold pixels. Offset 28 is the bits-per-pixel field of the info header.
    ASSERT_GT(bytes.size(), 54);
    EXPECT_EQ(bytes.left(2), "BM");
    EXPECT_EQ(static_cast<unsigned char>(bytes[28]), 24); // bits per pixel
    const QImage back(path);
    ASSERT_EQ(back.size(), QSize(48, 32));
    // At 24 bits per pixel every channel is stored exactly, so the read-back must match to the
    // last value.
    EXPECT_EQ(ChannelDifference(back, TestPicture()).worst, 0);
}

TEST(Snapshot, JpegIsBaselineQualityNinety) {
    // Encoding to memory lets the markers be searched for directly in the bytes.
    const QByteArray bytes = EncodeJpeg(TestPicture(), 90);
    ASSERT_TRUE(bytes.startsWith("\xFF\xD8"));
    // Baseline frames have the SOF0 marker; progressive ones SOF2.
    EXPECT_TRUE(bytes.contains("\xFF\xC0"));
    EXPECT_FALSE(bytes.contains("\xFF\xC2"));
    // The first quantiser of the luminance table: 16 scaled to quality 90 is 3.
    const qsizetype dqt = bytes.indexOf("\xFF\xDB");
    ASSERT_GE(dqt, 0);
    // After FF DB come a two-byte length and one byte of precision and table id, so offset 5 holds
    // the first table value. With the usual IJG scaling, quality 90 gives a factor of 200 - 2·90 =
    // 20, and (16·20 + 50) / 100 = 3.
    EXPECT_EQ(static_cast<unsigned char>(bytes[dqt + 5]), 3);

    QTemporaryDir root;
    const QString path = root.filePath("a-1.jpg");
    // A file of that name already exists and holds no image, so reading a JPEG back afterwards
    // shows that the save replaced it.
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older file of that name");
    old.close();
    ASSERT_TRUE(SaveSnapshot(TestPicture(), path, sfJpeg));
    const QImage back(path, "JPG");
    ASSERT_EQ(back.size(), QSize(48, 32));
    // The decoder blends colour across the areas' edges; on the whole the picture stays.
    EXPECT_LE(ChannelDifference(back, TestPicture()).mean, 6.0);
}

TEST(Snapshot, UnknownFormatWritesNothing) {
    QTemporaryDir root;
    const QString path = root.filePath("a-1");
    // Format 2 has no writer: the save returns false and leaves no file at the path.
    EXPECT_FALSE(SaveSnapshot(TestPicture(), path, 2));
    EXPECT_FALSE(QFileInfo::exists(path));
}
