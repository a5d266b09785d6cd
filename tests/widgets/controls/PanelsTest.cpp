// The program's own panels and track bar: dropped files, mouse enter and leave, and the
// selection band that shows only when asked for.

#include "controls/DropFilesPanel.h"
#include "controls/ExtPanel.h"
#include "controls/NTrackBar.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

std::unique_ptr<QMimeData> UriList(const QStringList& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << (path.startsWith(u"http") ? QUrl(path) : QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

// Drags over target and drops there; Qt delivers the drop only after an accepted enter.
bool DragAndDrop(QWidget* target, const QMimeData* data, Qt::DropActions actions,
                 Qt::DropAction proposed, bool* entered = nullptr) {
    QDragEnterEvent enter(QPoint(5, 5), actions, data, Qt::LeftButton, Qt::NoModifier);
    enter.setDropAction(proposed);
    QApplication::sendEvent(target, &enter);
    if (entered)
        *entered = enter.isAccepted();
    QDropEvent drop(QPointF(5, 5), actions, data, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(proposed);
    drop.setAccepted(false);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

TEST(DropFilesPanel, HandsLocalFilesOnAsCopies) {
    TDropFilesPanel panel;
    QList<TDropFilesMessage> got;
    panel.OnDropFiles = [&](TDropFilesMessage& m) { got << m; };
    auto data = UriList({"/m/a.swf", "http://h/b.swf", "/m/c d.swf"});

    // Offered as a move, the drop is taken as a copy: the file manager keeps its files.
    EXPECT_TRUE(DragAndDrop(&panel, data.get(), Qt::CopyAction | Qt::MoveAction, Qt::MoveAction));
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].Files, (QStringList{"/m/a.swf", "/m/c d.swf"}));
    EXPECT_EQ(got[0].Target, DropOnPanel);

    // A move-only drag, or one without local files, is refused.
    bool entered = true;
    EXPECT_FALSE(DragAndDrop(&panel, data.get(), Qt::MoveAction, Qt::MoveAction, &entered));
    EXPECT_FALSE(entered);
    auto web = UriList({"http://h/b.swf"});
    EXPECT_FALSE(DragAndDrop(&panel, web.get(), Qt::CopyAction, Qt::CopyAction, &entered));
    EXPECT_FALSE(entered);
    EXPECT_EQ(got.size(), 1);

    // Without a handler a drop does nothing.
    panel.OnDropFiles = nullptr;
    DragAndDrop(&panel, data.get(), Qt::CopyAction, Qt::CopyAction);
    EXPECT_EQ(got.size(), 1);
}

TEST(ExtPanel, ReportsEnterAndLeave) {
    TExtPanel panel;
    QStringList events;
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&panel, &enter); // no handlers: nothing to call
    panel.OnMouseEnter = [&](QObject* sender) { events << (sender == &panel ? "enter" : "?"); };
    panel.OnMouseLeave = [&](QObject* sender) { events << (sender == &panel ? "leave" : "?"); };
    QApplication::sendEvent(&panel, &enter);
    QApplication::sendEvent(&panel, &leave);
    EXPECT_EQ(events, (QStringList{"enter", "leave"}));
}

TEST(NTrackBar, SelectionBandOnlyWhenAskedFor) {
    TNTrackBar bar(Qt::Horizontal);
    bar.resize(120, 24);
    bar.setRange(0, 100);
    bar.SetSelection(60, 20);
    EXPECT_FALSE(bar.SelRangeVisible());
    EXPECT_EQ(bar.SelStart(), 20);
    EXPECT_EQ(bar.SelEnd(), 60);
    EXPECT_GE(bar.minimumHeight(), 18);
    const QImage without = bar.grab().toImage();
    EXPECT_TRUE(bar.setProperty("selrangevisible", true));
    EXPECT_TRUE(bar.SelRangeVisible());
    const QImage with = bar.grab().toImage();
    EXPECT_NE(with, without);
}

} // namespace
