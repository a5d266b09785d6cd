/*
 * Holds the playlist as an owned vector of entries, and tells an optional observer of each row
 * insert, removal, move, reorder and edit so that a view can mirror it. Loading reads the file
 * bytes up to a NUL and splits them into lines. It then drops up to three header lines and hands
 * the rest to ParseLines, which builds the entries inside a bulk guard. Saving writes a header,
 * the setting lines and the WriteLines output through QSaveFile. FCurrent and FSelected point into
 * the owned entries, so RemoveRow and ClearEntries null them before the entries go. Each entry's
 * FRow is renumbered after inserts, removals, moves and sorts.
 */
#include "playlist/PlayListHelper.h"

#include "dialogs/WebLinks.h"
#include "playlist/CacheImport.h"
#include "playlist/PlayListDialogs.h"
#include "playlist/PlayListFormat.h"
#include "playlist/PlayerError.h"

#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace {

// A relative path field that the reader would take for something else is written whole.
bool ReadsBackAsRelative(const QString& field) {
    // A field stays relative only when ParseLines would read it back as the same relative path. It
    // must not be empty, and must not start with "-" (a setting), "#" (a comment) or "[" (a flag
    // prefix). It must hold no backslash, which the reader turns into "/", must not be absolute or
    // a web address, and must have no outer characters the reader would trim. For example,
    // "-x.avi" fails, so the whole absolute path is written.
    return !field.isEmpty() && !field.startsWith(u'-') && !field.startsWith(u'#') &&
           !field.startsWith(u'[') && !field.contains(u'\\') && !HasDrivePart(field) &&
           !IsWebAddress(field) && TrimControl(field) == field;
}

// A description's lines: a final line break adds no empty line.
QStringList DescriptionLines(const QString& text) {
    // Example: "a\r\nb\n" gives ["a","b"], "a\r\rb" gives ["a","","b"], and "" gives an empty
    // list.
    QStringList lines;
    int start = 0;
    int i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, i - start));
            // CR LF is stepped over as one break, so it does not yield an extra empty line.
            i += (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

// The folder a playlist's relative entries are taken from, with its trailing "/".
QString BaseFolderOf(const QString& playlistPath) {
    // At the root, absolutePath already ends in "/", so no second one is added; entry paths are
    // later joined to this by plain concatenation.
    const QString folder = QFileInfo(playlistPath).absolutePath();
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// Reads the file up to its first NUL byte, so a binary file costs no more than its text part.
QByteArray ReadPlaylistBytes(const QString& path) {
    QFile file(path);
    // A folder is refused up front and raises the same error as a file that cannot be opened.
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        throw EPlayerError(QStringLiteral("Cannot open file %1").arg(path));
    QByteArray bytes;
    constexpr qint64 chunk = 64 * 1024;
    while (true) {
        // An empty read means either the end of the file or a read error; error() tells them
        // apart.
        const QByteArray part = file.read(chunk);
        if (part.isEmpty()) {
            if (file.error() != QFileDevice::NoError)
                throw EPlayerError(QStringLiteral("Cannot open file %1").arg(path));
            break;
        }
        // The bytes after the NUL are dropped and the rest of the file is never read, which agrees
        // with SplitPlaylistText ending the text at a NUL.
        const int nul = part.indexOf('\0');
        if (nul >= 0) {
            bytes.append(part.left(nul));
            break;
        }
        bytes.append(part);
    }
    return bytes;
}

} // namespace

// ---- TEntryInfo ----

TEntryInfo::TEntryInfo(TPlayListHelper* owner, const QString& path)
    : FOwner(owner), FTitle(DefaultTitle(path)), FPath(path) {}

// Equal text returns without notifying. An entry not yet in a list (FRow is NoRow) changes
// silently.
void TEntryInfo::SetTitle(const QString& text) {
    if (text == FTitle)
        return;
    FTitle = text;
    if (FOwner && FOwner->FObserver && FRow != NoRow)
        FOwner->FObserver->RowChanged(FRow);
}

// Unlike SetTitle, this notifies even when the text is unchanged.
void TEntryInfo::SetDescription(const QString& text) {
    FDescription = text;
    if (FOwner && FOwner->FObserver && FRow != NoRow)
        FOwner->FObserver->RowChanged(FRow);
}

// Example: FExecMode 2 with extra flags ["x","a b"] gives EN,x,"a b". Any mode other than 1 or 2
// adds no word.
QString TEntryInfo::FlagsText() const {
    QString text;
    if (FExecMode == 1)
        text = QStringLiteral("E");
    else if (FExecMode == 2)
        text = QStringLiteral("EN");
    if (!FExtraFlags.isEmpty()) {
        if (!text.isEmpty())
            text += u',';
        text += CommaText(FExtraFlags);
    }
    return text;
}

// Adds to the present state rather than replacing it: "E" or "EN" set the mode, and every other
// item is appended to FExtraFlags. Matching ignores case, so "e" sets mode 1.
void TEntryInfo::SetFlagsText(const QString& text) {
    if (text.isEmpty())
        return;
    for (const QString& raw : ReadCommaText(text)) {
        const QString item = TrimControl(raw);
        if (item.isEmpty())
            continue;
        if (SameTextAscii(item, QStringLiteral("E")))
            FExecMode = 1;
        else if (SameTextAscii(item, QStringLiteral("EN")))
            FExecMode = 2;
        else
            FExtraFlags.append(item);
    }
}

// SizeUnknown marks a size not yet looked up, so only the first call touches the file system. A
// dangling symlink counts as present, and like a folder it gets size 0 because it is not a file.
qint64 TEntryInfo::FileSize() {
    if (FFileSize != SizeUnknown)
        return FFileSize;
    const QFileInfo info(FPath);
    if (FPath.isEmpty() || IsWebAddress(FPath) || (!info.exists() && !info.isSymLink()))
        FFileSize = SizeMissing;
    else
        FFileSize = info.isFile() ? info.size() : 0;
    return FFileSize;
}

// ---- TPlayListHelper ----

// Repainting waits and the cursor shows work for as long as the guard lives.
class TPlayListHelper::TBulkGuard {
public:
    // Begin is sent on construction and end on destruction, so the end is sent even when the
    // guarded code throws.
    explicit TBulkGuard(TPlayListObserver* observer) : FObserver(observer) {
        if (FObserver)
            FObserver->BeginBulkChange();
    }
    ~TBulkGuard() {
        if (FObserver)
            FObserver->EndBulkChange();
    }

private:
    TPlayListObserver* FObserver;
};

// The same pattern for BeginBusy and EndBusy, used where rows change without a bulk reset.
class TPlayListHelper::TBusyGuard {
public:
    explicit TBusyGuard(TPlayListObserver* observer) : FObserver(observer) {
        if (FObserver)
            FObserver->BeginBusy();
    }
    ~TBusyGuard() {
        if (FObserver)
            FObserver->EndBusy();
    }

private:
    TPlayListObserver* FObserver;
};

TPlayListHelper::TPlayListHelper() = default;
TPlayListHelper::~TPlayListHelper() = default;

// Rows out of range, NoRow included, give null, so SetCurrent and SelectItem can pass any row.
TEntryInfo* TPlayListHelper::Entry(int row) const {
    if (row < 0 || row >= EntryCount())
        return nullptr;
    return FEntries[row].get();
}

// A change at from leaves earlier rows in place, so only the tail is rewritten; a negative from
// starts at 0.
void TPlayListHelper::Renumber(int from) {
    for (int i = std::max(from, 0); i < EntryCount(); ++i)
        FEntries[i]->FRow = i;
}

// row must lie in 0..EntryCount() and is not checked here. The observer hears the insert before
// and after it happens.
void TPlayListHelper::InsertEntry(int row, std::unique_ptr<TEntryInfo> entry) {
    if (FObserver)
        FObserver->RowsAboutToBeInserted(row, row);
    FEntries.insert(FEntries.begin() + row, std::move(entry));
    Renumber(row);
    if (FObserver)
        FObserver->RowsInserted();
}

// The erase destroys the entry, so FSelected and FCurrent are cleared first if they point to it.
// row must be valid.
void TPlayListHelper::RemoveRow(int row) {
    if (FObserver)
        FObserver->RowsAboutToBeRemoved(row, row);
    TEntryInfo* entry = FEntries[row].get();
    if (FSelected == entry)
        FSelected = nullptr;
    if (FCurrent == entry)
        FCurrent = nullptr;
    FEntries.erase(FEntries.begin() + row);
    Renumber(row);
    if (FObserver)
        FObserver->RowsRemoved();
}

// The returned pointer remains owned by the list.
TEntryInfo* TPlayListHelper::AddEntry(const QString& path) {
    std::unique_ptr<TEntryInfo> entry(new TEntryInfo(this, path));
    TEntryInfo* added = entry.get();
    InsertEntry(EntryCount(), std::move(entry));
    FModified = true;
    return added;
}

// A path ending in ".ztr", in any letter case, is appended as a playlist (only if the file exists)
// instead of becoming an entry, and select is then not used. A plain entry is selected when asked,
// or when nothing was selected.
void TPlayListHelper::AddPath(const QString& path, bool select) {
    if (path.endsWith(u".ztr", Qt::CaseInsensitive)) {
        LoadPlaylist(path, true, true);
        return;
    }
    TEntryInfo* entry = AddEntry(path);
    if (select || !FSelected)
        SelectItem(entry->FRow);
}

// Current and selection are cleared even for an empty list. The observer hears one removal of all
// rows, and FModified and FListSettings are left alone.
void TPlayListHelper::ClearEntries() {
    FCurrent = nullptr;
    FSelected = nullptr;
    if (FEntries.empty())
        return;
    if (FObserver)
        FObserver->RowsAboutToBeRemoved(0, EntryCount() - 1);
    FEntries.clear();
    if (FObserver)
        FObserver->RowsRemoved();
}

// Example with rows A, B, C, where B is selected and playing: B goes, k=1 selects C, C becomes
// current and its path is returned. With only B in the list, k becomes -1, nothing is selected,
// SelectedPath is "" and "@" is returned.
QString TPlayListHelper::DeleteSelected() {
    if (!FSelected)
        return QString();
    QString result = FSelected == FCurrent ? QStringLiteral("@") : QString();
    int k = FSelected->FRow;
    FModified = true;
    RemoveRow(k);
    if (k >= EntryCount())
        k = EntryCount() - 1;
    if (k >= 0 && k < EntryCount())
        SelectItem(k);
    if (result == u"@") {
        const QString next = SelectedPath();
        if (!next.isEmpty())
            result = next;
        SetCurrent(SelectedRow());
    }
    // The current entry may now sit at a new index, so the flags are recomputed around it.
    UpdateNavigation(NoRow);
    return result;
}

// Example with rows A, B, C, D, from 0 and before 3: A is taken out, leaving B, C, D, and is
// inserted at 2, giving B, C, A, D.
void TPlayListHelper::MoveEntry(int from, int before) {
    if (from < 0 || from >= EntryCount() || before < 0 || before > EntryCount())
        return;
    // Dropped on itself or on the row just after it: the order stays as it is.
    if (before != from && before != from + 1) {
        if (FObserver)
            FObserver->RowAboutToBeMoved(from, before);
        std::unique_ptr<TEntryInfo> entry = std::move(FEntries[from]);
        FEntries.erase(FEntries.begin() + from);
        const int to = before > from ? before - 1 : before;
        FEntries.insert(FEntries.begin() + to, std::move(entry));
        Renumber(std::min(from, to));
        if (FObserver)
            FObserver->RowMoved();
    }
    // This is the moved entry's final row, and it is also right when nothing moved. If the entry
    // now there is the playing one, SetCurrent refreshes the flags and redraws.
    const int row = before > from ? before - 1 : before;
    if (FCurrent && FCurrent->FRow == row)
        SetCurrent(row);
    SelectItem(row);
}

// Only the selection and the flags change; FCurrent stays. With no current entry, or at the last
// row, both flags end false.
QString TPlayListHelper::MoveNext() {
    FHasPrevious = false;
    FHasNext = false;
    if (!FCurrent || FCurrent->FRow + 1 >= EntryCount())
        return QString();
    const int row = FCurrent->FRow + 1;
    SelectItem(row);
    FHasPrevious = true;
    FHasNext = row + 1 < EntryCount();
    return FEntries[row]->FPath;
}

QString TPlayListHelper::MovePrevious() {
    FHasPrevious = false;
    FHasNext = false;
    if (!FCurrent || FCurrent->FRow <= 0)
        return QString();
    const int row = FCurrent->FRow - 1;
    SelectItem(row);
    FHasNext = true;
    FHasPrevious = row > 0;
    return FEntries[row]->FPath;
}

// Selects the first row without making it current, and sets the flags as if row 0 were playing.
QString TPlayListHelper::MoveFirst() {
    if (FEntries.empty())
        return QString();
    SelectItem(0);
    UpdateNavigation(0);
    return FEntries[0]->FPath;
}

// A row out of range leaves no entry current.
void TPlayListHelper::SetCurrent(int row) {
    FCurrent = Entry(row);
    UpdateNavigation(row);
    if (FObserver)
        FObserver->CurrentChanged();
}

// Example: with 3 entries, row 2 gives HasPrevious true and HasNext false; NoRow with nothing
// playing gives both false.
void TPlayListHelper::UpdateNavigation(int row) {
    if (row == NoRow)
        row = Current();
    const bool exists = row >= 0 && row < EntryCount();
    FHasPrevious = exists && row > 0;
    FHasNext = exists && row + 1 < EntryCount();
}

// This is the program-driven path, which the view is told about. SetSelectedRow is the view-driven
// path and sends nothing back, so the two do not loop.
void TPlayListHelper::SelectItem(int row) {
    FSelected = Entry(row);
    if (FObserver)
        FObserver->ItemSelected(SelectedRow());
}

void TPlayListHelper::SetSelectedRow(int row) {
    FSelected = Entry(row);
}

QString TPlayListHelper::SelectedPath() const {
    return FSelected ? FSelected->FPath : QString();
}

// The name matches in any case, and the first matching line wins. "" for no match cannot be told
// apart from an empty value.
QString TPlayListHelper::PlaylistSetting(const QString& name) const {
    for (const QString& line : FListSettings) {
        const int eq = line.indexOf(u'=');
        if (eq >= 0 && line.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

// Modes out of range do nothing. The observer hears one layout change around the whole reorder.
void TPlayListHelper::Sort(int mode) {
    if (mode < SortByTitle || mode > SortReverse)
        return;
    TBusyGuard busy(FObserver);
    if (FObserver)
        FObserver->LayoutAboutToChange();
    if (mode == SortReverse) {
        std::reverse(FEntries.begin(), FEntries.end());
    } else if (mode == SortByFileSize) {
        // Sizes are looked up first so the comparison reads only cached values. Missing files (-2)
        // sort first, and entries of equal size keep their order.
        for (auto& entry : FEntries)
            entry->FileSize();
        std::stable_sort(FEntries.begin(), FEntries.end(),
                         [](const auto& p, const auto& q) { return p->FFileSize < q->FFileSize; });
    } else {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseSensitive);
        auto key = [mode](const TEntryInfo& e) {
            if (mode == SortByTitle)
                return e.FTitle;
            return mode == SortByFileName ? FileNamePart(e.FPath) : e.FPath;
        };
        // Keys are made once per entry, not once per comparison.
        std::vector<std::pair<QCollatorSortKey, std::unique_ptr<TEntryInfo>>> keyed;
        keyed.reserve(FEntries.size());
        for (auto& entry : FEntries) {
            QCollatorSortKey sortKey = collator.sortKey(key(*entry));
            // Entries move out of FEntries into keyed, which leaves null pointers there until the
            // sorted entries are moved back.
            keyed.emplace_back(std::move(sortKey), std::move(entry));
        }
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& p, const auto& q) { return p.first.compare(q.first) < 0; });
        for (size_t i = 0; i < keyed.size(); ++i)
            FEntries[i] = std::move(keyed[i].second);
    }
    Renumber(0);
    if (FObserver)
        FObserver->LayoutChanged();
}

// ---- The playlist file ----

void TPlayListHelper::LoadPlaylist(const QString& path, bool onlyIfExists, bool append) {
    // Appending leaves FFileName alone, so a later save still targets the list's own file.
    if (!append)
        FFileName = path;
    QStringList lines;
    const QFileInfo info(path);
    // With onlyIfExists, a missing file gives no lines. ParseLines still runs, so a load that does
    // not append then just clears the list.
    if (!onlyIfExists || info.exists()) {
        lines = SplitPlaylistText(ReadPlaylistBytes(path));
        // The header lines are dropped before the count suffixes are read.
        if (lines.size() > 2) {
            // Only the first three lines are checked, from the last back, so that a removal does
            // not shift the lines still to be checked.
            for (int i = 2; i >= 0; --i) {
                if (lines[i].isEmpty() || lines[i].startsWith(u'#'))
                    lines.removeAt(i);
            }
        }
    }
    ParseLines(lines, BaseFolderOf(path), append);
}

void TPlayListHelper::ParseLines(const QStringList& lines, const QString& baseFolder, bool append) {
    // An entry line is "[flags] path|n". An n of 1 takes the next line as the title; an n of 2
    // also takes the line after it as the description, in comma text.
    TBulkGuard bulk(FObserver);
    FHasPrevious = false;
    FHasNext = false;
    if (!append) {
        ClearEntries();
        FListSettings.clear();
    }

    QString pendingFlags;
    for (int i = 0; i < lines.size(); ++i) {
        QString t = TrimControl(lines[i]);
        if (t.isEmpty())
            continue;
        if (t.startsWith(u'-')) {
            FListSettings.append(t.mid(1));
            continue;
        }
        if (t.startsWith(u'#'))
            continue;

        QString title;
        QString description;
        const int bar = t.indexOf(u'|');
        if (bar >= 0) {
            bool ok = false;
            // An unreadable count is 0, so the suffix is dropped and no lines are taken. Example:
            // "a.avi|2", "My title", "x,y" gives the title "My title" and the description
            // "x\r\ny\r\n", which SetDescription then trims to "x\r\ny".
            int n = TrimControl(t.mid(bar + 1)).toInt(&ok);
            if (!ok)
                n = 0;
            t.truncate(bar);
            if (n > 0 && ++i < lines.size())
                title = lines[i];
            if (n > 1 && ++i < lines.size())
                description = ReadCommaText(lines[i]).join(QStringLiteral("\r\n")) + "\r\n";
        }

        t = TrimControl(t);
        QString flags = pendingFlags;
        if (t.startsWith(u'[')) {
            // Looks for the "]" that closes the prefix; a blank before it means there is no
            // prefix. Example: "[E] run.exe" gives flags "E" and path "run.exe", while "[a b] x"
            // stays whole. A prefix on the line replaces any pending flags.
            int found = t.size() - 1;
            for (int k = 1; k < t.size() - 1; ++k) {
                if (t[k] == u']' || t[k] == u' ') {
                    found = k;
                    break;
                }
            }
            if (found > 0 && t[found] == u']') {
                flags = t.mid(1, found - 1);
                t = TrimControl(t.mid(found + 1));
            }
        }

        if (t.isEmpty()) {
            // A line with only a flag prefix: the flags go to the next entry line.
            pendingFlags = flags;
            continue;
        }
        pendingFlags.clear();
        // A path is relative when it is neither a web address nor absolute. ImportFolder passes an
        // empty base, so its paths stay as found.
        if (!IsWebAddress(t) && !HasDrivePart(t)) {
            // Relative paths of playlists written on Windows use backslashes.
            t.replace(u'\\', u'/');
            t = baseFolder + t;
        }
        TEntryInfo* entry = AddEntry(t);
        if (!title.isEmpty())
            entry->SetTitle(title);
        entry->SetDescription(TrimControl(description));
        entry->SetFlagsText(flags);
    }

    // The first row ends selected but none is current, and HasNext only says there is more than
    // one entry.
    if (!FEntries.empty())
        SelectItem(0);
    FHasNext = EntryCount() > 1;
    FModified = false;
}

void TPlayListHelper::ImportFolder(const QString& folder, bool bySignature,
                                   const std::function<void(const QString&)>& progress) {
    QStringList movies;
    {
        TBusyGuard busy(FObserver);
        // The scan runs under the busy cursor. With bySignature, a known source address becomes
        // the title through the "|1" suffix.
        CollectCacheMovies(movies, folder, bySignature, progress);
    }
    QStringList lines;
    for (const QString& path : movies) {
        const QString address = bySignature ? CacheEntryAddress(path) : QString();
        if (address.isEmpty())
            lines << path;
        else
            lines << path + QStringLiteral("|1") << address;
    }
    ParseLines(lines, QString(), false);
}

void TPlayListHelper::WriteLines(QStringList& lines, const QString& baseFolder) const {
    // Writes what ParseLines reads back. The count is 2 with a description, 1 when the title
    // differs from the default title apart from ASCII case, and otherwise 0 with no extra lines.
    // Example: path /m/a.avi, base /m/, title "Film" gives "a.avi|1", "Film", "".
    for (const auto& entry : FEntries) {
        QString field = entry->FPath;
        if (!baseFolder.isEmpty() && field.startsWith(baseFolder)) {
            const QString rest = field.mid(baseFolder.size());
            if (ReadsBackAsRelative(rest))
                field = rest;
        }

        const QString description = TrimControl(entry->FDescription);
        int count = 0;
        if (!description.isEmpty())
            count = 2;
        else if (!SameTextAscii(entry->FTitle, DefaultTitle(entry->FPath)))
            count = 1;

        QString head = count > 0 ? field + u'|' + QString::number(count) : field;
        const QString flags = TrimControl(entry->FlagsText());
        if (!flags.isEmpty())
            head = u'[' + flags + QStringLiteral("] ") + head;
        lines.append(head);
        if (count > 0)
            lines.append(entry->FTitle);
        if (count > 1)
            lines.append(CommaText(DescriptionLines(entry->FDescription)));
        if (count > 0)
            lines.append(QString());
    }
}

QString TPlayListHelper::SavePlaylist(const QString& fileName) {
    QString name = fileName;
    if (name.isEmpty()) {
        // A question set through SetAskSaveName replaces the dialog, which opens in the current
        // file's folder. An empty answer writes nothing.
        name = FAskSaveName ? FAskSaveName()
                             : AskPlaylistSaveName(nullptr, FolderPart(FFileName));
        if (name.isEmpty())
            return QString();
    }

    QStringList lines;
    lines << QStringLiteral("# Zentrope playlist") << QStringLiteral("# Version 1.5")
          << QStringLiteral("# Zentrope on the web: %1").arg(ProductPageAddress())
          << QString();
    for (const QString& setting : FListSettings)
        lines.append(u'-' + setting);
    // Paths become relative to the folder of the file being written, not to that of FFileName.
    WriteLines(lines, BaseFolderOf(name));

    QByteArray bytes;
    for (const QString& line : lines) {
        // Every line is written as UTF-8 with CR LF, so reading it back takes the UTF-8 branch of
        // SplitPlaylistText.
        bytes += line.toUtf8();
        bytes += "\r\n";
    }

    // Written beside the target and renamed over it, so a failed save leaves the old file.
    QSaveFile file(name);
    // Any failure throws before FModified is reset.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EPlayerError(QStringLiteral("Cannot create file %1").arg(name));
    FModified = false;
    return name;
}
