// Prints how long the playlist takes to load, sort and save 10,000 entries, with and without
// the list view's model listening. Not a test: run it by hand (build target bench_playlist).

#include "playlist/PlayListModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// The number of entries written, and the count checked at exit.
constexpr int EntryCount = 10000;

// Writes a playlist text file with EntryCount entries, each made of a path line, a title line, a
// quoted-strings line and a blank line. It returns an empty string when the file cannot be written
// in full.
QString WritePlaylist(const QString& folder) {
    QByteArray bytes = "# Zentrope playlist\r\n# Version 1.5\r\n\r\n-Subject=Bench\r\n";
    for (int i = 0; i < EntryCount; ++i) {
        // The movie numbers are taken in an order other than 0, 1, 2, ..., so the file is not
        // already in title order.
        const QByteArray n = QByteArray::number((i * 7919) % EntryCount);
        bytes += "movies/movie" + n + ".swf|2\r\nMovie number " + n +
                 "\r\n\"first line\",\"second line\"\r\n\r\n";
    }
    const QString path = folder + "/bench.ztr";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// nsecsElapsed / 1e6 gives milliseconds with a fractional part.
template <typename F> double Milliseconds(F&& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    // An existing QT_QPA_PLATFORM is kept. Otherwise the offscreen platform lets the view run
    // without a display.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // The temporary folder and both playlists are removed when dir goes out of scope.
    QTemporaryDir dir;
    const QString path = WritePlaylist(dir.path());
    if (path.isEmpty()) {
        std::fprintf(stderr, "cannot write the playlist\n");
        return 1;
    }

    // A helper with no model listening gives the baseline timing.
    TPlayListHelper plain;
    std::printf("load %d entries, no view:   %8.1f ms\n", EntryCount,
                Milliseconds([&] { plain.LoadPlaylist(path, false, false); }));

    TPlayListHelper shown;
    // The model is attached and the view shown before loading, so the timing includes the model
    // and view updates.
    TPlayListModel model(shown);
    QListView view;
    model.AttachView(&view);
    view.resize(300, 600);
    view.show();
    std::printf("load %d entries, list view: %8.1f ms\n", EntryCount,
                Milliseconds([&] { shown.LoadPlaylist(path, false, false); }));
    std::printf("sort by title:                %8.1f ms\n",
                Milliseconds([&] { shown.Sort(TPlayListHelper::SortByTitle); }));
    std::printf("sort by size (first time):    %8.1f ms\n",
                Milliseconds([&] { shown.Sort(TPlayListHelper::SortByFileSize); }));
    std::printf("save:                         %8.1f ms\n",
                Milliseconds([&] { shown.SavePlaylist(dir.path() + "/saved.ztr"); }));
    // The exit status checks that the shown helper ended up with every entry.
    return shown.EntryCount() == EntryCount ? 0 : 1;
}
