// The list view's model: row appearance, the selection kept in step with the playlist, and a
// consistent model through every kind of change.

#include "playlist/PlayListModel.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QItemSelectionModel>
#include <QListView>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh playlist and a model over it, watched by QAbstractItemModelTester in
// Fatal mode so that any inconsistent signal aborts the test; the model is attached to a real
// QListView so that the selection can be checked from the view's side.
class PlayListModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        model = std::make_unique<TPlayListModel>(list);
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        view.resize(300, 200);
        model->AttachView(&view);
    }

    void TearDown() override {
        // The tester goes before the model it watches, and both go while the view and the list
        // they refer to still exist.
        tester.reset();
        model.reset();
    }

    int ViewSelectedRow() const {
        const QModelIndexList rows = view.selectionModel()->selectedRows();
        // NoRow stands for a view whose selection model holds no rows.
        return rows.isEmpty() ? NoRow : rows.front().row();
    }

    TPlayListHelper list;
    QListView view;
    std::unique_ptr<TPlayListModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(PlayListModelTest, RowAppearanceAndTooltip) {
    // These lines yield three rows: a.swf with the title "Alpha" and the tooltip "About alpha",
    // b.swf, and a URL; relative names are resolved against "/m/".
    list.ParseLines({"a.swf|2", "Alpha", "\"About alpha\"", "", "b.swf", "http://h/c.swf"}, "/m/",
                    false);
    list.SetCurrent(1);
    ASSERT_EQ(model->rowCount(), 3);

    const QModelIndex current = model->index(1);
    // The playing row has no title, so it shows its file name without extension, in bold navy on
    // light blue, and its tooltip falls back to that name.
    EXPECT_EQ(current.data().toString(), "b");
    EXPECT_TRUE(current.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(current.data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 128));
    EXPECT_EQ(current.data(Qt::BackgroundRole).value<QColor>(), QColor(208, 227, 255));
    EXPECT_EQ(current.data(Qt::ToolTipRole).toString(), "b");

    const QModelIndex other = model->index(0);
    EXPECT_EQ(other.data().toString(), "Alpha");
    // Rows that are not playing leave font and background unset, so the view's defaults apply.
    EXPECT_FALSE(other.data(Qt::FontRole).isValid());
    EXPECT_FALSE(other.data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(other.data(Qt::ToolTipRole).toString(), "About alpha");
    EXPECT_EQ(other.data(TPlayListModel::PathRole).toString(), "/m/a.swf");
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(model->index(row).data(Qt::DecorationRole).value<QIcon>().isNull());

    // Moving the mark repaints every row; the new playing row is drawn in its colours.
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    list.SetCurrent(2);
    // One dataChanged spans rows 0 to 2, which is every row, rather than one signal per row.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 2);

    list.SelectItem(0);
    view.show();
    const QRect rect = view.visualRect(model->index(2));
    const QImage shot = view.viewport()->grab().toImage();
    // Row 0 is the selected one, so the pixel near row 2's right edge shows the playing colour,
    // not the selection highlight.
    EXPECT_EQ(QColor(shot.pixel(rect.right() - 2, rect.center().y())), QColor(208, 227, 255));

    // A title changed through the list shows in the model at once.
    list.Entry(0)->SetTitle("Renamed");
    EXPECT_EQ(model->index(0).data().toString(), "Renamed");
}

TEST_F(PlayListModelTest, SelectionStaysInStepBothWays) {
    QSignalSpy reports(model.get(), &TPlayListModel::SelectedRowChanged);
    list.ParseLines({"a.swf", "b.swf", "c.swf"}, "/m/", false);
    // Loading selects row 0 and reports it through SelectedRowChanged.
    EXPECT_EQ(ViewSelectedRow(), 0);
    EXPECT_EQ(view.currentIndex().row(), 0);
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last()[0].toInt(), 0);

    // The user picks a row in the view.
    view.selectionModel()->select(model->index(2), QItemSelectionModel::ClearAndSelect);
    // A selection made in the view reaches the list and is reported.
    EXPECT_EQ(list.SelectedRow(), 2);
    EXPECT_EQ(reports.last()[0].toInt(), 2);

    // The program picks one.
    list.SetCurrent(2);
    EXPECT_EQ(list.MovePrevious(), "/m/b.swf");
    // MovePrevious from playing row 2 returns row 1's path and moves the view's selection there.
    EXPECT_EQ(ViewSelectedRow(), 1);

    // Sorting keeps the selected and the playing entry, wherever they go.
    list.Sort(TPlayListHelper::SortReverse);
    // Reversing gives c, b, a: the selected b stays at row 1, and the playing c is now row 0 and
    // still bold.
    EXPECT_EQ(ViewSelectedRow(), 1);
    EXPECT_EQ(model->index(0).data().toString(), "c");
    EXPECT_TRUE(model->index(0).data(Qt::FontRole).value<QFont>().bold());

    // Deleting moves the selection to the row that takes the place.
    list.SelectItem(2);
    // Row 2 is the last row, so nothing takes its place and the selection moves to the new last
    // row, 1.
    list.DeleteSelected();
    EXPECT_EQ(ViewSelectedRow(), 1);
    EXPECT_EQ(model->rowCount(), 2);

    // A new load selects its first row and says so, even where row 0 was selected before.
    list.SelectItem(0);
    reports.clear();
    // Row 0 is selected both before and after, so this report comes from the load itself, not from
    // a change of row.
    list.ParseLines({"x.swf", "y.swf"}, "/m/", false);
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last()[0].toInt(), 0);
    // Loading leaves no override cursor behind.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    list.ClearEntries();
    EXPECT_EQ(ViewSelectedRow(), NoRow);
    EXPECT_EQ(reports.last()[0].toInt(), NoRow);
}

TEST_F(PlayListModelTest, ModelStaysConsistentThroughChanges) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/list.ztr";
    list.ParseLines({"a.swf", "b.swf", "c.swf", "d.swf"}, "/m/", false);
    list.SetCurrent(1);
    // Row 1 (b) moves to before index 4, the end, giving a, c, d, b, and the view's selection is
    // on b at row 3.
    list.MoveEntry(1, 4);
    EXPECT_EQ(model->index(3).data().toString(), "b");
    EXPECT_EQ(ViewSelectedRow(), 3);
    // Moving row 3 to index 0 brings b back to the front.
    list.MoveEntry(3, 0);
    EXPECT_EQ(model->index(0).data().toString(), "b");
    list.Sort(TPlayListHelper::SortByTitle);
    list.AddPath("/m/e.swf", true);
    // The appended e is the fifth row, row 4, and is selected.
    EXPECT_EQ(ViewSelectedRow(), 4);
    list.SavePlaylist(file);
    // Adding the saved playlist file appends its five entries, giving 10 rows; LoadPlaylist then
    // replaces them all, leaving 5.
    list.AddPath(file, false);
    EXPECT_EQ(model->rowCount(), 10);
    list.LoadPlaylist(file, false, false);
    EXPECT_EQ(model->rowCount(), 5);
    for (int i = 0; i < 5; ++i)
        list.DeleteSelected();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(PlayListModelTest, DroppingARowOnAnotherRow) {
    list.ParseLines({"a.swf", "b.swf", "c.swf"}, "/m/", false);
    list.SetCurrent(0);
    std::unique_ptr<QMimeData> dragged(model->mimeData({model->index(0)}));
    ASSERT_TRUE(model->canDropMimeData(dragged.get(), Qt::MoveAction, -1, -1, model->index(2)));

    // On empty space below the rows: nothing happens.
    EXPECT_FALSE(model->dropMimeData(dragged.get(), Qt::MoveAction, -1, -1, QModelIndex()));
    // On the last row: the dragged row lands before it and stays the playing one.
    EXPECT_TRUE(model->dropMimeData(dragged.get(), Qt::MoveAction, -1, -1, model->index(2)));
    // Row 0 dropped on row 2 lands before it: b, a, c; the playing index follows a to 1, and
    // Modified stays false.
    EXPECT_EQ(model->index(0).data().toString(), "b");
    EXPECT_EQ(model->index(1).data().toString(), "a");
    EXPECT_EQ(list.Current(), 1);
    EXPECT_EQ(ViewSelectedRow(), 1);
    EXPECT_FALSE(list.Modified());

    // Rows of another list, and drops with no row selected, are refused.
    TPlayListHelper otherList;
    TPlayListModel otherModel(otherList);
    otherList.ParseLines({"x.swf"}, "/m/", false);
    std::unique_ptr<QMimeData> foreign(otherModel.mimeData({otherModel.index(0)}));
    // Rows dragged from another model are refused, even though they look alike.
    EXPECT_FALSE(model->canDropMimeData(foreign.get(), Qt::MoveAction, -1, -1, model->index(0)));
    list.SelectItem(NoRow);
    std::unique_ptr<QMimeData> again(model->mimeData({model->index(0)}));
    // With no row selected, the drop fails and the order b, a, c is kept.
    EXPECT_FALSE(model->dropMimeData(again.get(), Qt::MoveAction, -1, -1, model->index(2)));
    EXPECT_EQ(model->index(0).data().toString(), "b");
}

} // namespace
