#pragma once
// The most-recently-used lists: TRecentList keeps the paths by the list's rules and reads and
// writes them in a section of the settings file ("Count", "Item0", "Item1", ...); TRecentFiles
// shows such a list as menu items directly after an anchor item and reports a chosen item.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QMenu;
class TIniFile;

// A menu caption for a path: the path itself up to 45 characters, else its first 20
// characters, "..." and its last 21.
QString ShortenPath(const QString& path);

// The paths of one list, most recent first.
class TRecentList {
public:
    // A maximum below 1 keeps one path.
    explicit TRecentList(int maximum);

    int Maximum() const { return FMaximum; }
    const QStringList& Paths() const { return FPaths; }
    int IndexOf(const QString& path) const;

    // Reads at most Maximum paths of "Count"; empty values are skipped.
    void Load(const TIniFile& ini, const QString& section);
    // Writes "Count" and one "Item" key per path; throws EIniFileError when the file refuses.
    void Save(TIniFile& ini, const QString& section) const;

    // What Add changed, for the menu that shows the list.
    struct TChange {
        bool Changed = false; // false: the path was already the most recent one
        int Removed = -1;     // the index (before the insertion) of the path that went, or -1
    };
    // Puts path at the top; an older spelling of it, or the oldest path beyond the maximum,
    // goes.
    TChange Add(const QString& path);

private:
    int FMaximum;
    QStringList FPaths;
};

class TRecentFiles : public QObject {
    Q_OBJECT
public:
    // The items follow anchor in menu. A placeholderTag other than 0 names items (by their data)
    // that go once the list has items. ini may be null: the list then lives in memory only.
    TRecentFiles(QMenu* menu, QAction* anchor, int placeholderTag, int maximum,
                 const QString& section, TIniFile* ini, QObject* parent = nullptr);

    const QStringList& Paths() const { return FList.Paths(); }
    const TRecentList& List() const { return FList; }
    // The menu items of the paths, in list order.
    QList<QAction*> Items() const { return FItems; }

    void LoadRecent();
    // Throws EIniFileError when the file refuses.
    void SaveRecent() const;
    void AddRecent(const QString& path);

    // Called with the path of a chosen item.
    std::function<void(const QString& path)> OnOpen;

private:
    QAction* NewItem(const QString& path, int position);
    void RecentClick(QAction* item);
    void ApplyPlaceholderRule();

    QMenu* FMenu;
    QAction* FAnchor;
    int FPlaceholderTag;
    QString FSection;
    TIniFile* FIni;
    TRecentList FList;
    QList<QAction*> FItems;
};
