// Navigation, deleting, sorting and moving rows of the playlist.

#include "playlist/PlayListHelper.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A list of entries /m/<name>.swf, loaded as from a file.
void Fill(TPlayListHelper& list, const QStringList& names) {
    // ParseLines joins each bare line to the folder "/m/", so the name "b" becomes the entry
    // /m/b.swf with the title b; the navigation and delete expectations below depend on this.
    QStringList lines;
    for (const QString& name : names)
        lines.append(name + ".swf");
    list.ParseLines(lines, "/m/", false);
}

// Each entry's Row must match its index, so every test that reads titles also checks that rows
// were renumbered after a sort, move or delete.
QStringList Titles(const TPlayListHelper& list) {
    QStringList titles;
    for (int i = 0; i < list.EntryCount(); ++i) {
        titles.append(list.Entry(i)->Title());
        EXPECT_EQ(list.Entry(i)->Row(), i);
    }
    return titles;
}

TEST(PlaylistNavigation, MoveNextAndPrevious) {
    TPlayListHelper list;
    Fill(list, {"a", "b", "c"});
    // HasNext is already on straight after loading, even with nothing playing; the failed MoveNext
    // below is what turns it off.
    EXPECT_TRUE(list.HasNext());

    // No playing entry: nothing to move to, and both directions are off.
    EXPECT_EQ(list.MoveNext(), "");
    EXPECT_FALSE(list.HasNext());
    EXPECT_FALSE(list.HasPrevious());
    EXPECT_EQ(list.MovePrevious(), "");

    list.SetCurrent(0);
    EXPECT_TRUE(list.HasNext());
    EXPECT_FALSE(list.HasPrevious());
    // MoveNext returns the path one row past Current and selects that row. The flags then follow
    // row 1 of 3, so both directions are on.
    EXPECT_EQ(list.MoveNext(), "/m/b.swf");
    EXPECT_EQ(list.SelectedRow(), 1);
    EXPECT_EQ(list.Current(), 0); // the caller opens the path and marks it
    EXPECT_TRUE(list.HasPrevious());
    EXPECT_TRUE(list.HasNext());

    list.SetCurrent(2);
    EXPECT_FALSE(list.HasNext());
    // From the last row, MoveNext fails as in the empty case above. It returns an empty path and
    // clears HasPrevious as well, even though row 2 has rows before it.
    EXPECT_EQ(list.MoveNext(), "");
    EXPECT_FALSE(list.HasPrevious());
    EXPECT_EQ(list.MovePrevious(), "/m/b.swf");
    EXPECT_TRUE(list.HasNext());
    EXPECT_TRUE(list.HasPrevious());

    list.SetCurrent(1);
    EXPECT_EQ(list.MovePrevious(), "/m/a.swf");
    EXPECT_FALSE(list.HasPrevious());

    // MoveFirst does not depend on Current, which is 1 here. It returns row 0's path and selects
    // that row.
    EXPECT_EQ(list.MoveFirst(), "/m/a.swf");
    EXPECT_EQ(list.SelectedRow(), 0);
    EXPECT_TRUE(list.HasNext());

    // UpdateNavigation(2) computes the flags for row 2 of 3: there is a previous row, but no next
    // one.
    list.UpdateNavigation(2);
    EXPECT_TRUE(list.HasPrevious());
    EXPECT_FALSE(list.HasNext());
    list.UpdateNavigation(); // around the current row
    EXPECT_TRUE(list.HasPrevious());
    EXPECT_TRUE(list.HasNext());

    // On an empty list, MoveFirst returns an empty path, and setting NoRow leaves Current at
    // NoRow.
    TPlayListHelper empty;
    EXPECT_EQ(empty.MoveFirst(), "");
    empty.SetCurrent(NoRow);
    EXPECT_EQ(empty.Current(), NoRow);
}

// rows is how many of a, b and c are loaded, and selected and current are set before
// DeleteSelected. The remaining fields are what it must return and leave behind; result is
// compared verbatim.
struct DeleteCase {
    const char* name;
    int rows;
    int selected;
    int current;
    QString result;
    int selectedAfter;
    int currentAfter;
    bool hasPrevious;
    bool hasNext;
};

TEST(PlaylistDelete, Table) {
    const QStringList names = {"a", "b", "c"};
    // In "middle, playing", b is removed and c slides into row 1, so /m/c.swf is returned. With
    // two rows left, row 1 is the last, so HasNext is off. In "first, playing the last", Current
    // drops from 2 to 1 because a row before it went away.
    const DeleteCase cases[] = {
        {"last of three, not playing", 3, 2, 0, "", 1, 0, false, true},
        {"last of three, playing", 3, 2, 2, "/m/b.swf", 1, 1, true, false},
        {"middle, playing", 3, 1, 1, "/m/c.swf", 1, 1, true, false},
        {"first, playing the last", 3, 0, 2, "", 0, 1, true, false},
        {"the only row, playing", 1, 0, 0, "@", NoRow, NoRow, false, false},
        {"the only row, not playing", 1, 0, NoRow, "", NoRow, NoRow, false, false},
        {"nothing selected", 3, NoRow, 1, "", NoRow, 1, true, true},
    };
    for (const auto& c : cases) {
        TPlayListHelper list;
        Fill(list, names.mid(0, c.rows));
        list.SetCurrent(c.current);
        list.SetSelectedRow(c.selected);
        EXPECT_EQ(list.DeleteSelected(), c.result) << c.name;
        EXPECT_EQ(list.SelectedRow(), c.selectedAfter) << c.name;
        EXPECT_EQ(list.Current(), c.currentAfter) << c.name;
        EXPECT_EQ(list.HasPrevious(), c.hasPrevious) << c.name;
        EXPECT_EQ(list.HasNext(), c.hasNext) << c.name;
        // Only an actual deletion marks the list modified and removes a row; with NoRow selected,
        // nothing changes.
        EXPECT_EQ(list.Modified(), c.selected != NoRow) << c.name;
        EXPECT_EQ(list.EntryCount(), c.rows - (c.selected != NoRow ? 1 : 0)) << c.name;
    }
}

TEST(PlaylistSort, TextKeysKeepStateAndOrderOfEquals) {
    TPlayListHelper list;
    // Titles are chosen to differ from the file names, so sorting by title, by file name and by
    // path gives three different orders of the same five entries.
    list.ParseLines({"/z/banana.swf|1", "cherry", "", "/a/cherry.swf|1", "apple", "",
                     "/m/apple.swf|1", "banana", "", "/b/apple.swf|1", "apple", ""},
                    "", false);
    // The playing entry is /a/cherry.swf and the selected one is /m/apple.swf. Every sort must
    // keep these same entries marked, whatever rows they end up in.
    list.SetCurrent(1);
    list.SetSelectedRow(2);
    list.AddEntry("/q/date.swf")->SetTitle("date");
    // The flags are recorded before any sort, and each sort below must leave them unchanged.
    const bool hasPrevious = list.HasPrevious();
    const bool hasNext = list.HasNext();

    // The sorts run in sequence on one list. The file-name sort starts from the title order, so
    // the two apple.swf entries keep /b/apple.swf (title apple) ahead of /m/apple.swf (title
    // banana).
    const std::pair<int, QStringList> cases[] = {
        {TPlayListHelper::SortByTitle, {"apple", "apple", "banana", "cherry", "date"}},
        {TPlayListHelper::SortByFileName, {"apple", "banana", "cherry", "apple", "date"}},
        {TPlayListHelper::SortByPath, {"apple", "apple", "banana", "date", "cherry"}},
    };
    for (const auto& [mode, titles] : cases) {
        list.Sort(mode);
        EXPECT_EQ(Titles(list), titles) << mode;
        EXPECT_EQ(list.CurrentEntry()->Path(), "/a/cherry.swf") << mode;
        EXPECT_EQ(list.SelectedEntry()->Path(), "/m/apple.swf") << mode;
        // Each of these key sorts marks the list modified.
        EXPECT_TRUE(list.Modified()) << mode;
        EXPECT_EQ(list.HasPrevious(), hasPrevious) << mode;
        EXPECT_EQ(list.HasNext(), hasNext) << mode;
    }
    // Equal keys keep the order they had: /a/cherry.swf and /b/apple.swf by title.
    list.Sort(TPlayListHelper::SortByPath);
    list.Sort(TPlayListHelper::SortByTitle);
    EXPECT_EQ(list.Entry(0)->Path(), "/a/cherry.swf");
    list.Sort(42); // no such mode: nothing happens
    EXPECT_EQ(list.Entry(0)->Path(), "/a/cherry.swf");
}

TEST(PlaylistSort, BySizeLooksEachFileUpOnce) {
    QTemporaryDir dir;
    auto make = [&](const QString& name, int size) {
        QFile file(dir.path() + u'/' + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
        return file.fileName();
    };
    TPlayListHelper list;
    list.AddEntry(make("ten.swf", 10));
    list.AddEntry(make("empty.swf", 0));
    list.AddEntry("http://example.com/web.swf");
    list.AddEntry(make("five.swf", 5));
    list.AddEntry(dir.path() + "/missing.swf");
    // AddEntry numbers rows as it appends.
    for (int i = 0; i < list.EntryCount(); ++i)
        EXPECT_EQ(list.Entry(i)->Row(), i);

    // Sizes found: web 0? No: the web address and the missing file both get SizeMissing, which
    // sorts before the empty file's 0. That gives web, missing, empty (0), five (5), ten (10),
    // with the two SizeMissing entries in their added order.
    list.Sort(TPlayListHelper::SortByFileSize);
    EXPECT_EQ(Titles(list),
              QStringList({"http://example.com/web", "missing", "empty", "five", "ten"}));
    EXPECT_EQ(list.Entry(0)->FileSize(), TEntryInfo::SizeMissing);
    EXPECT_EQ(list.Entry(4)->FileSize(), 10);

    // Sizes are kept: a file that grows afterwards sorts by the size first seen.
    make("empty.swf", 100);
    // Reversing first scrambles the order, so the size sort that follows really has to reorder the
    // rows.
    list.Sort(TPlayListHelper::SortReverse);
    list.Sort(TPlayListHelper::SortByFileSize);
    // Had the size been read again, 100 bytes would put empty last at row 4.
    EXPECT_EQ(list.Entry(2)->Title(), "empty");
}

TEST(PlaylistSort, ReverseTwiceRestoresTheList) {
    TPlayListHelper list;
    // The leading "-" line does not become an entry. It ends up in ListSettings as "Subject=S", as
    // checked at the end of this test.
    list.ParseLines({"-Subject=S", "[E,x] a.swf|2", "Alpha", "\"one\",\"two\"", "", "b.swf",
                     "c.swf|1", "Gamma", ""},
                    "/m/", false);
    list.SetCurrent(0);
    list.SelectItem(2);
    auto snapshot = [&] {
        QStringList out;
        for (int i = 0; i < list.EntryCount(); ++i) {
            const TEntryInfo* e = list.Entry(i);
            // Joining path, title, description and flags text means the reversal must carry flags
            // and descriptions along with their entries.
            out << e->Path() + e->Title() + e->Description() + e->FlagsText();
        }
        return out;
    };
    const QStringList before = snapshot();

    list.Sort(TPlayListHelper::SortReverse);
    EXPECT_EQ(Titles(list), QStringList({"Gamma", "b", "Alpha"}));
    EXPECT_EQ(list.Current(), 2);
    // Current and selection follow their entries: rows 0 and 2 of three swap to 2 and 0.
    EXPECT_EQ(list.SelectedRow(), 0);
    list.Sort(TPlayListHelper::SortReverse);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(list.Current(), 0);
    EXPECT_EQ(list.SelectedRow(), 2);
    EXPECT_EQ(list.ListSettings(), QStringList({"Subject=S"}));
    // Unlike the key sorts, two reversals leave Modified off.
    EXPECT_FALSE(list.Modified());
}

TEST(PlaylistRows, MovingARowLandsItBeforeTheTarget) {
    const struct {
        int from;
        int before;
        QStringList titles;
    } cases[] = {
        {0, 2, {"b", "a", "c"}},                          // dropped on the last row: before it
        {2, 0, {"c", "a", "b"}}, {1, 1, {"a", "b", "c"}}, // on itself
        {1, 2, {"a", "b", "c"}},                          // on the row after it
        {0, 3, {"b", "c", "a"}}, // past the end (the panel never asks for this)
    };
    for (const auto& c : cases) {
        TPlayListHelper list;
        Fill(list, {"a", "b", "c"});
        list.SetCurrent(c.from);
        TEntryInfo* dragged = list.Entry(c.from);
        // The row is removed and reinserted in front of the row that was at before. For example, a
        // moved from 0 before 2 lands ahead of c, giving b, a, c. Moving before the row right
        // after it changes nothing.
        list.MoveEntry(c.from, c.before);
        EXPECT_EQ(Titles(list), c.titles) << c.from << " " << c.before;
        EXPECT_EQ(list.CurrentEntry(), dragged);
        // Only SetCurrent was called, yet the moved entry also becomes the selected one.
        EXPECT_EQ(list.SelectedEntry(), dragged);
        EXPECT_EQ(list.HasPrevious(), dragged->Row() > 0);
        // A move does not mark the list modified.
        EXPECT_FALSE(list.Modified());
    }
}

TEST(PlaylistRows, AddingAndClearing) {
    TPlayListHelper list;
    EXPECT_FALSE(list.Modified());
    list.AddPath("/m/a.swf", false); // nothing selected: the new row is
    EXPECT_EQ(list.SelectedRow(), 0);
    list.AddPath("/m/b.swf", false);
    EXPECT_EQ(list.SelectedRow(), 0);
    // Passing true selects the new row, here row 2.
    list.AddPath("/m/c.swf", true);
    EXPECT_EQ(list.SelectedRow(), 2);
    EXPECT_TRUE(list.Modified());
    EXPECT_EQ(list.SelectedPath(), "/m/c.swf");

    TEntryInfo* e = list.Entry(0);
    EXPECT_EQ(e->Title(), "a");
    EXPECT_EQ(e->ExecMode(), 0);
    EXPECT_EQ(e->FileSize(), TEntryInfo::SizeMissing);

    list.SetCurrent(1);
    list.SetFileName("/m/list.ztr");
    // ClearEntries drops every row and resets both Current and the selection to NoRow, but keeps
    // the list's file name.
    list.ClearEntries();
    EXPECT_EQ(list.EntryCount(), 0);
    EXPECT_EQ(list.Current(), NoRow);
    EXPECT_EQ(list.SelectedRow(), NoRow);
    EXPECT_EQ(list.SelectedPath(), "");
    EXPECT_EQ(list.FileName(), "/m/list.ztr");
}

TEST(EntryInfo, FlagsText) {
    const struct {
        int mode;
        QStringList extra;
        QString text;
    } cases[] = {
        {0, {}, ""}, {1, {}, "E"}, {2, {}, "EN"}, {0, {"x"}, "x"}, {1, {"x", "y z"}, "E,x,\"y z\""},
    };
    // Mode 1 with the extras x and "y z" gives E,x,"y z": the mode letters come first, then each
    // extra as comma text, quoted only when it contains a blank.
    for (const auto& c : cases) {
        TPlayListHelper list;
        TEntryInfo* e = list.AddEntry("/m/a.swf");
        e->SetExecMode(c.mode);
        e->SetExtraFlags(c.extra);
        EXPECT_EQ(e->FlagsText(), c.text);
        // A second entry parses the text from its defaults, so the round trip must rebuild both
        // the mode and the extras.
        TEntryInfo* back = list.AddEntry("/m/b.swf");
        back->SetFlagsText(c.text);
        EXPECT_EQ(back->ExecMode(), c.mode);
        EXPECT_EQ(back->ExtraFlags(), c.extra);
    }
}

} // namespace
