#pragma once
// The playlist: its entries in play order, the playing and the selected entry, the navigation
// state, and the reader and writer of ".ztr" files. Plain data without widgets; the list view
// shows it through TPlayListModel, which listens as the TPlayListObserver.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TPlayListHelper;

// A row index of the list; NoRow stands for "none".
constexpr int NoRow = -1;

// One playlist entry: a movie file, a web address, or a program to start.
class TEntryInfo {
public:
    // FileSize values before and instead of a real size.
    static constexpr qint64 SizeUnknown = -1;
    static constexpr qint64 SizeMissing = -2;

    const QString& Title() const { return FTitle; }
    // Changes the title (and the row's caption) only when the text differs.
    void SetTitle(const QString& text);

    // An absolute file path, a command line, or an "http://" address.
    const QString& Path() const { return FPath; }
    void SetPath(const QString& path) { FPath = path; }

    // Free text; lines are separated by CR LF.
    const QString& Description() const { return FDescription; }
    void SetDescription(const QString& text);

    // 0 open as a movie, 1 run as a program and wait, 2 run without waiting.
    int ExecMode() const { return FExecMode; }
    void SetExecMode(int mode) { FExecMode = mode; }

    // Flag words other than "E"/"EN", kept to be written back unchanged.
    const QStringList& ExtraFlags() const { return FExtraFlags; }
    void SetExtraFlags(const QStringList& flags) { FExtraFlags = flags; }

    // The flag prefix text without brackets ("E", "EN,x", ...) and its reader.
    QString FlagsText() const;
    void SetFlagsText(const QString& text);

    // Size of the file in bytes, looked up on the first call and kept; SizeMissing for web
    // addresses and paths that match nothing.
    qint64 FileSize();

    int Row() const { return FRow; }

private:
    friend class TPlayListHelper;
    TEntryInfo(TPlayListHelper* owner, const QString& path);

    TPlayListHelper* FOwner;
    QString FTitle;
    QString FPath;
    QString FDescription;
    QStringList FExtraFlags;
    qint64 FFileSize = SizeUnknown;
    int FExecMode = 0;
    int FRow = NoRow;
};

// What a view needs to hear to stay in step with the list. Every call comes from the helper;
// the default implementations ignore it.
class TPlayListObserver {
public:
    virtual ~TPlayListObserver() = default;
    // A bulk change (a load) begins and ends: repainting waits and the cursor shows it is busy.
    virtual void BeginBulkChange() {}
    virtual void EndBulkChange() {}
    // A short busy period without a bulk change (sorting).
    virtual void BeginBusy() {}
    virtual void EndBusy() {}
    virtual void RowsAboutToBeInserted(int first, int last) {}
    virtual void RowsInserted() {}
    virtual void RowsAboutToBeRemoved(int first, int last) {}
    virtual void RowsRemoved() {}
    // A row moves so that it lands before the row now at index before.
    virtual void RowAboutToBeMoved(int from, int before) {}
    virtual void RowMoved() {}
    // The order of the rows changes as a whole.
    virtual void LayoutAboutToChange() {}
    virtual void LayoutChanged() {}
    virtual void RowChanged(int row) {}
    // The playing row changed: every row is drawn again.
    virtual void CurrentChanged() {}
    // The row (or NoRow) became the selected one, set by the program: show and scroll to it.
    virtual void ItemSelected(int row) {}
};

class TPlayListHelper {
public:
    enum TSortMode { SortByTitle = 0, SortByFileName, SortByPath, SortByFileSize, SortReverse };

    TPlayListHelper();
    ~TPlayListHelper();
    TPlayListHelper(const TPlayListHelper&) = delete;
    TPlayListHelper& operator=(const TPlayListHelper&) = delete;

    // One observer at a time (the list view's model); null detaches it.
    void SetObserver(TPlayListObserver* observer) { FObserver = observer; }

    // Reading and writing playlist files. Errors raise EPlayerError.
    void LoadPlaylist(const QString& path, bool onlyIfExists, bool append);
    void ParseLines(const QStringList& lines, const QString& baseFolder, bool append);
    void WriteLines(QStringList& lines, const QString& baseFolder) const;
    // Writes the list to fileName, asking for a name first when it is "". Returns the name
    // used, "" when the user cancelled. FileName is left to the caller.
    QString SavePlaylist(const QString& fileName);
    // Replaces the list by the movies of a browser cache folder ("" is Internet Explorer's
    // cache); progress hears each folder the scan enters. Movies of a Firefox cache are named
    // by the address they came from. FileName stays as it is.
    void ImportFolder(const QString& folder, bool bySignature,
                      const std::function<void(const QString& folder)>& progress = {});
    // The question for a file name; the default shows the save dialog of the main window.
    using TAskFileName = std::function<QString()>;
    void SetAskSaveName(TAskFileName ask) { FAskSaveName = std::move(ask); }

    // Entries.
    TEntryInfo* AddEntry(const QString& path);
    void AddPath(const QString& path, bool select);
    void ClearEntries();
    // Removes the selected entry. Returns the path to open next, "@" when the playing entry
    // went and nothing is left to take its place, "" when nothing is to be done.
    QString DeleteSelected();
    // Moves the entry of row from so that it lands before the row now at index before (a row
    // dragged and dropped there). Modified stays as it is.
    void MoveEntry(int from, int before);
    int EntryCount() const { return static_cast<int>(FEntries.size()); }
    TEntryInfo* Entry(int row) const;

    // Navigation: each returns the path to open, "" when there is none.
    QString MoveNext();
    QString MovePrevious();
    QString MoveFirst();
    void SetCurrent(int row);
    int Current() const { return FCurrent ? FCurrent->FRow : NoRow; }
    TEntryInfo* CurrentEntry() const { return FCurrent; }
    // Recomputes HasPrevious and HasNext around row; NoRow means the current row.
    void UpdateNavigation(int row = NoRow);
    bool HasPrevious() const { return FHasPrevious; }
    bool HasNext() const { return FHasNext; }

    // Selection: one row at most.
    void SelectItem(int row);
    // The view reports a selection the user made; nothing is sent back to it.
    void SetSelectedRow(int row);
    int SelectedRow() const { return FSelected ? FSelected->FRow : NoRow; }
    TEntryInfo* SelectedEntry() const { return FSelected; }
    QString SelectedPath() const;

    void Sort(int mode);

    bool Modified() const { return FModified; }
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& name) { FFileName = name; }

    // The playlist's own "name=value" lines, in file order.
    const QStringList& ListSettings() const { return FListSettings; }
    void SetListSettings(const QStringList& lines) { FListSettings = lines; }
    QString PlaylistSetting(const QString& name) const;

private:
    friend class TEntryInfo;
    class TBulkGuard;
    class TBusyGuard;

    void InsertEntry(int row, std::unique_ptr<TEntryInfo> entry);
    void RemoveRow(int row);
    void Renumber(int from);

    std::vector<std::unique_ptr<TEntryInfo>> FEntries;
    TPlayListObserver* FObserver = nullptr;
    TEntryInfo* FCurrent = nullptr;
    TEntryInfo* FSelected = nullptr;
    QStringList FListSettings;
    QString FFileName;
    TAskFileName FAskSaveName;
    bool FModified = false;
    bool FHasPrevious = false;
    bool FHasNext = false;
};
