// Where the playlist panel sits: docked at the left or right edge beside the main window's
// separator, or floating in a window of its own; chosen from the "Playlist layout" submenu or
// by dragging the panel's caption bar. QMainWindow lays the movie area out again itself.

#include "player/PlayerDlg.h"

#include "controls/Command.h"
#include "controls/EventHook.h"

#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

namespace {

constexpr int DockLeft = 0;
constexpr int DockRight = 1;
constexpr int DockFloating = 2;
// The separator cannot make the docked panel narrower than this.
constexpr int MinListWidth = 100;

const char* const LayoutItems[] = {"LeftLayoutMI", "RightLayoutMI", "FloatLayoutMI"};

} // namespace

void TPlayerForm::InitDocking() {
    ListPanel->setMinimumWidth(MinListWidth);
    // A drag of the caption bar ends with the button's release; a move done by the program
    // (docking by a double-click, say) comes without one.
    connect(ListPanel, &QDockWidget::topLevelChanged, this, [this] {
        if (QGuiApplication::mouseButtons() == Qt::NoButton)
            PanelMoved();
    });
    connect(ListPanel, &QDockWidget::dockLocationChanged, this, [this] {
        if (QGuiApplication::mouseButtons() == Qt::NoButton)
            PanelMoved();
    });
    TEventHook::Install(ListPanel, [this](QEvent* event) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // The start of a drag: the width to keep wherever the panel lands.
            if (!ListPanel->isFloating())
                FSavedListWidth = ListPanel->width();
            break;
        case QEvent::MouseButtonRelease:
            QTimer::singleShot(0, this, [this] { PanelMoved(); });
            break;
        case QEvent::Close:
            // The floating window closed by its own button.
            Cmd(QStringLiteral("ListCmd"))->SetChecked(false);
            break;
        default:
            break;
        }
        return false;
    });

    for (int dock = 0; dock < 3; ++dock) {
        auto* item = findChild<QAction*>(QString::fromLatin1(LayoutItems[dock]));
        if (!item)
            continue;
        item->setEnabled(true);
        connect(item, &QAction::triggered, this, [this, dock] { ListLayoutClick(dock); });
    }
    if (auto* layoutMenu = findChild<QMenu*>(QStringLiteral("ListLayoutMI"))) {
        connect(layoutMenu, &QMenu::aboutToShow, this, [this] {
            if (auto* item = findChild<QAction*>(QString::fromLatin1(LayoutItems[FListDock])))
                item->setChecked(true);
        });
    }
}

void TPlayerForm::ListCmdExecute() {
    ShowPlaylist(Cmd(QStringLiteral("ListCmd"))->Checked());
}

void TPlayerForm::ShowPlaylist(bool visible) {
    if (!visible) {
        ListPanel->hide();
        return;
    }
    if (!FListPlaced) {
        FSavedListWidth = ListPanel->width();
        if (FListDock == DockFloating) {
            // First place: 50 pixels into the window that holds the panel now, at the panel's
            // top, with its height.
            QPoint origin;
            int height = 0;
            if (!ListPanel->isHidden() && !ListPanel->isFloating()) {
                origin = ListPanel->mapToGlobal(QPoint(50, 0));
                height = ListPanel->height();
            } else {
                const int top = menuBar() ? menuBar()->sizeHint().height() : 0;
                origin = geometry().topLeft() + QPoint(50, top);
                height = geometry().height() - top;
            }
            if (FFloatX == -1)
                FFloatX = origin.x();
            if (FFloatY == -1)
                FFloatY = origin.y();
            if (FFloatH == -1)
                FFloatH = height;
            ListPanel->setTitleBarWidget(nullptr);
            ListPanel->setFloating(true);
            ListPanel->resize(FSavedListWidth, FFloatH);
            ListPanel->move(FFloatX, FFloatY);
        } else {
            ListPanel->setFloating(false);
            ListPanel->setTitleBarWidget(ListCaptionPanel);
            addDockWidget(FListDock == DockLeft ? Qt::LeftDockWidgetArea : Qt::RightDockWidgetArea,
                          ListPanel);
        }
        FListPlaced = true;
        ListPanel->setWindowTitle(ListCaptionLabel->text());
    }
    ListPanel->show();
    if (!ListPanel->isFloating())
        resizeDocks({ListPanel}, {FSavedListWidth}, Qt::Horizontal);
}

void TPlayerForm::ListLayoutClick(int dock) {
    // A hidden panel keeps its layout; the submenu shows the one in force when it opens.
    if (ListPanel->isHidden() || dock == FListDock)
        return;
    FSavedListWidth = ListPanel->width();
    FListDock = dock;
    FListPlaced = false;
    ShowPlaylist(true);
}

void TPlayerForm::PanelMoved() {
    if (!FListPlaced)
        return;
    const bool floating = ListPanel->isFloating();
    // The caption bar shows exactly while the panel is docked; floating, the window's own
    // title bar shows the caption.
    if (floating && ListPanel->titleBarWidget()) {
        ListPanel->setTitleBarWidget(nullptr);
        ListPanel->show();
    } else if (!floating && !ListPanel->titleBarWidget()) {
        ListPanel->setTitleBarWidget(ListCaptionPanel);
    }
    ListPanel->setWindowTitle(ListCaptionLabel->text());
    if (floating) {
        FListDock = DockFloating;
    } else {
        FListDock = dockWidgetArea(ListPanel) == Qt::LeftDockWidgetArea ? DockLeft : DockRight;
        resizeDocks({ListPanel}, {FSavedListWidth}, Qt::Horizontal);
    }
}
