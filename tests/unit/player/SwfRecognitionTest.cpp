// Recognising movies by their signature and copying the movie out of a projector.

#include "player/SwfRecognition.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Program bytes that hold no signature in any letter case.
QByteArray Filler(qsizetype size) {
    // 'M' occurs in neither signature, so only the texts that Layout places can match.
    return QByteArray(size, 'M');
}

// size bytes of filler with each signature text placed at its offset.
QByteArray Layout(qsizetype size, const std::vector<std::pair<qsizetype, QByteArray>>& marks) {
    QByteArray bytes = Filler(size);
    for (const auto& [offset, text] : marks)
        bytes.replace(offset, text.size(), text);
    return bytes;
}

class SwfRecognition : public ::testing::Test {
protected:
    // EXPECT is used rather than ASSERT because ASSERT cannot be used in a function that returns a
    // value. The path is returned even when writing failed.
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.path() + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return path;
    }

    QByteArray Read(const QString& path) {
        QFile file(path);
        // A file that cannot be opened reads as empty bytes.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

TEST_F(SwfRecognition, IsSwfFileBySignature) {
    // A file counts as a movie when its first three bytes are FWS or CWS in any letter case. ZWS,
    // GWS, a signature at offset 1 and files shorter than three bytes do not count.
    const std::pair<QByteArray, bool> cases[] = {
        {"FWS\x06rest", true}, {"CWS", true},  {"cws", true}, {"fWs\x0a", true},
        {"ZWS\x0d", false},    {"FW", false},  {"", false},   {"XFWS", false},
        {" FWS", false},       {"GWS", false},
    };
    int i = 0;
    for (const auto& [bytes, expected] : cases) {
        // Each case gets its own numbered file, so file0.bin holds the "FWS" case that the link
        // below points at.
        const QString path = Write(QStringLiteral("file%1.bin").arg(i++), bytes);
        EXPECT_EQ(IsSwfFile(path), expected) << bytes.toStdString();
    }
    EXPECT_FALSE(IsSwfFile(dir.path() + "/missing.swf"));
    // A folder is not a movie.
    EXPECT_FALSE(IsSwfFile(dir.path()));
    // A link to a movie is a movie.
    ASSERT_TRUE(QFile::link(dir.path() + "/file0.bin", dir.path() + "/link.swf"));
    EXPECT_TRUE(IsSwfFile(dir.path() + "/link.swf"));
}

// A pipe or a device met while scanning folders gives false at once instead of blocking.
TEST_F(SwfRecognition, SpecialFilesAreNoMovies) {
    const QString fifo = dir.path() + "/cache.fifo";
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    EXPECT_FALSE(IsSwfFile(fifo));
    EXPECT_FALSE(ExtractProjectorMovie(fifo, dir.path() + "/out.swf"));
    // /dev/zero is a character device that never reaches end of file, so it has to be turned down
    // as well.
    EXPECT_FALSE(ExtractProjectorMovie("/dev/zero", dir.path() + "/out.swf"));
    // Neither failure leaves an output file behind.
    EXPECT_FALSE(QFile::exists(dir.path() + "/out.swf"));
}

struct ProjectorCase {
    const char* name;
    QByteArray bytes;
    qsizetype movieStart; // -1: no movie is found
};

TEST_F(SwfRecognition, ExtractsTheMovieOfAProjector) {
    // The cases give the search rules. At each multiple of 4096, either signature is accepted in
    // any case, and a hit there wins over any other. Elsewhere only upper-case "FWS" is scanned
    // for: the first hit is taken, a signature across a block edge or at offset 0 is not found,
    // and a hit in the last short block is. The last 8 bytes are never part of the movie, so a
    // movie needs 9 bytes from its signature on: with CWS at 4096 in 4105 bytes, the movie is 4105
    // - 4096 - 8 = 1 byte.
    const ProjectorCase cases[] = {
        {"CWS on the first block boundary", Layout(9000, {{4096, "CWS"}}), 4096},
        {"FWS off the boundaries, found by the scan", Layout(9000, {{5000, "FWS"}}), 5000},
        {"CWS off the boundaries is not scanned for", Layout(9000, {{5000, "CWS"}}), -1},
        {"FWS split across the first two blocks", Layout(9000, {{4094, "FWS"}}), -1},
        {"fws on a boundary: case ignored there", Layout(12000, {{8192, "fws"}}), 8192},
        {"fws off the boundaries: case counts in the scan", Layout(12000, {{5000, "fws"}}), -1},
        {"a boundary wins over an earlier scan hit", Layout(12000, {{100, "FWS"}, {8192, "CWS"}}),
         8192},
        {"the scan takes the first hit", Layout(12000, {{5000, "FWS"}, {6000, "FWS"}}), 5000},
        {"scan hit in the last, short block", Layout(9000, {{8990, "FWS"}}), 8990},
        {"plain movie named .exe", Layout(9000, {{0, "FWS"}}), -1},
        {"only 8 bytes after the signature", Layout(4104, {{4096, "CWS"}}), -1},
        {"9 bytes after the signature", Layout(4105, {{4096, "CWS"}}), 4096},
        {"no signature", Filler(20000), -1},
        {"two bytes", "FW", -1},
        {"empty", "", -1},
    };
    for (const auto& c : cases) {
        const QString exe = Write("game.exe", c.bytes);
        const QString swf = dir.path() + "/game.swf";
        // Removing the output first keeps a file left by the previous case from passing the
        // existence check.
        QFile::remove(swf);
        EXPECT_EQ(ExtractProjectorMovie(exe, swf), c.movieStart >= 0) << c.name;
        if (c.movieStart >= 0)
            EXPECT_EQ(Read(swf), c.bytes.mid(c.movieStart, c.bytes.size() - c.movieStart - 8))
                << c.name;
        else
            EXPECT_FALSE(QFile::exists(swf)) << c.name;
    }
    // A missing input fails and creates no output.
    EXPECT_FALSE(ExtractProjectorMovie(dir.path() + "/missing.exe", dir.path() + "/out.swf"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/out.swf"));
}

TEST_F(SwfRecognition, ReplacesTheTargetAndReportsWriteFailures) {
    const QByteArray exe = Layout(10000, {{4096, "FWS"}});
    const QString exePath = Write("game.exe", exe);
    // The 50000-byte target is longer than the movie, so any bytes left over from it would show.
    const QString swf = Write("game.swf", QByteArray(50000, 'x'));
    EXPECT_TRUE(ExtractProjectorMovie(exePath, swf));
    // The movie is 10000 - 4096 - 8 = 1896 bytes.
    EXPECT_EQ(Read(swf), exe.mid(4096, 10000 - 4096 - 8));
    // Only the input and the target remain, so no temporary file is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);

    // The target's folder is a file: nothing can be written.
    EXPECT_FALSE(ExtractProjectorMovie(exePath, swf + "/inner.swf"));
}

// Real movies are recognised, and a projector made around one gives the movie back whole.
TEST_F(SwfRecognition, CorpusMoviesInAProjector) {
    // ZT_CORPUS_DIR is set at build time, and each corpus movie is a test.swf in its own
    // subfolder.
    QDir corpus(QStringLiteral(ZT_CORPUS_DIR "/avm1"));
    const QStringList names = corpus.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Without a corpus the test is skipped rather than failed.
    if (names.isEmpty())
        GTEST_SKIP() << "no corpus at " << ZT_CORPUS_DIR;
    int checked = 0;
    for (const QString& name : names) {
        const QString movie = corpus.filePath(name + "/test.swf");
        if (!QFile::exists(movie))
            continue;
        EXPECT_TRUE(IsSwfFile(movie)) << name.toStdString();
        const QByteArray bytes = Read(movie);
        // 4096 bytes of filler put the movie on the first block boundary, and "TRAILER!" is
        // exactly the 8 bytes that are dropped, so the output must equal the movie byte for byte.
        const QString exe = Write("projector.exe", Filler(4096) + bytes + "TRAILER!");
        const QString out = dir.path() + "/movie.swf";
        EXPECT_TRUE(ExtractProjectorMovie(exe, out)) << name.toStdString();
        EXPECT_EQ(Read(out), bytes) << name.toStdString();
        // Checking stops after 25 movies, and at least one must have been found.
        if (++checked == 25)
            break;
    }
    EXPECT_GT(checked, 0);
}

} // namespace
