// How the main window presents the movie: full screen with its control strip, always on top,
// zoom, quality and scale mode, the checks of the View and Play menus, the slider's pictures
// and the movie drawn anew after every change of its area's size.

#include "player/PlayerDlg.h"

#include "controls/Command.h"
#include "controls/ExtPanel.h"
#include "controls/ProgramIcons.h"
#include "controls/SliderPictures.h"
#include "media/ViewModes.h"

#include <QAction>
#include <QBoxLayout>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QToolBar>
#include <QWindow>

namespace {

struct TTaggedItem {
    const char* name;
    int tag;
};

const TTaggedItem QualityItems[] = {{"LowMI", 0}, {"MedMI", 1}, {"HighMI", 2}};
const TTaggedItem ZoomItems[] = {{"NormalZoomMI", 100}, {"N501", 50}, {"N2001", 25}};
const TTaggedItem ScaleItems[] = {
    {"ShowAllMI", 0}, {"NoborderMI", 1}, {"ExactFitMI", 2}, {"NoscaleMI", 3}};

} // namespace

void TPlayerForm::InitViewModes() {
    auto connectItems = [this](const auto& items, void (TPlayerForm::*handler)(int)) {
        for (const TTaggedItem& item : items) {
            auto* action = findChild<QAction*>(QString::fromLatin1(item.name));
            if (!action)
                continue;
            action->setEnabled(true);
            const int tag = item.tag;
            connect(action, &QAction::triggered, this, [this, handler, tag] {
                try {
                    (this->*handler)(tag);
                } catch (const std::exception& e) {
                    ShowError(QString::fromUtf8(e.what()));
                }
            });
        }
    };
    connectItems(QualityItems, &TPlayerForm::QualityClick);
    connectItems(ZoomItems, &TPlayerForm::ZoomClick);
    connectItems(ScaleItems, &TPlayerForm::ChangeScaleClick);
    if (auto* menu = findChild<QMenu*>(QStringLiteral("ViewMI")))
        connect(menu, &QMenu::aboutToShow, this, [this] { ViewMIClick(); });
    if (auto* menu = findChild<QMenu*>(QStringLiteral("QualityMI")))
        connect(menu, &QMenu::aboutToShow, this, [this] { QualityMIClick(); });
    if (auto* menu = findChild<QMenu*>(QStringLiteral("MovieMI")))
        connect(menu, &QMenu::aboutToShow, this, [this] { MovieMIClick(); });

    if (auto* strip = qobject_cast<TExtPanel*>(ControlPanel))
        strip->OnMouseEnter = [this](QObject*) { ShowControlBars(true); };

    FSliderStyle = new TPictureSliderStyle(Trackbar);
    Trackbar->setStyle(FSliderStyle);
    SetSliderPictures(Trackbar->isEnabled());
}

void TPlayerForm::FullScreenCmdExecute() {
    TCommand* list = Cmd(QStringLiteral("ListCmd"));
    if (!FFullScreen) {
        FFullScreen = true;
        // The playlist goes away for the time of full screen; running the command hides it.
        FSavedListShown = list->Checked();
        list->SetChecked(true);
        list->Execute();
        FSavedBounds = geometry();
        // The window manager takes the caption and border away and covers the screen that
        // holds the window.
        setWindowState(windowState() | Qt::WindowFullScreen);
        raise();
        activateWindow();
        SetNormalLayout(false);
        menuBar()->hide();
    } else {
        FFullScreen = false;
        setWindowState(windowState() & ~Qt::WindowFullScreen);
        SetNormalLayout(true);
        menuBar()->show();
        if (!(windowState() & Qt::WindowMaximized))
            setGeometry(FSavedBounds);
        // A playlist shown before comes back; one opened during full screen stays open.
        if (list->Checked() != FSavedListShown) {
            list->SetChecked(false);
            list->Execute();
        }
        update();
    }
    FormResize();
}

void TPlayerForm::SetNormalLayout(bool normal) {
    BottomPanel->setVisible(normal);
    ShowControlBars(normal);
    ControlPanel->setVisible(!normal);
    auto* panel = static_cast<QFrame*>(FlashPanel);
    panel->setFrameStyle(normal ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame);
    const int margin = normal ? 1 : 0;
    panel->layout()->setContentsMargins(margin, margin, margin, margin);
}

void TPlayerForm::ShowControlBars(bool visible) {
    ToolBar->setVisible(visible);
    Trackbar->setVisible(visible);
    RestackBottomBars();
}

void TPlayerForm::RestackBottomBars() {
    // The movie first, then from the top down the slider, the tool bar and the status panel;
    // the strip lies below the movie panel in the window's own layout.
    auto* layout = qobject_cast<QBoxLayout*>(FlashPanel->layout());
    if (!layout)
        return;
    const QWidget* order[] = {Trackbar, ToolBar, BottomPanel};
    const int first = layout->count() - 3;
    for (int i = 0; i < 3; ++i) {
        if (layout->indexOf(order[i]) == first + i)
            continue;
        for (const QWidget* bar : order)
            layout->removeWidget(const_cast<QWidget*>(bar));
        for (const QWidget* bar : order)
            layout->addWidget(const_cast<QWidget*>(bar));
        break;
    }
}

void TPlayerForm::HideControlBarsInFullScreen() {
    if (FFullScreen)
        ShowControlBars(false);
}

void TPlayerForm::SetSliderPictures(bool enabled) {
    if (!FSliderStyle)
        return;
    FSliderStyle->SetPictures(
        SliderPicture(enabled ? QStringLiteral("HRULER") : QStringLiteral("HRULERD")),
        SliderPicture(enabled ? QStringLiteral("HTHUMB") : QStringLiteral("HTHUMBD")));
    Trackbar->update();
}

void TPlayerForm::AlwaysOnTopCmdExecute() {
    SetTopmost(Cmd(QStringLiteral("AlwaysOnTopCmd"))->Checked());
}

void TPlayerForm::SetTopmost(bool onTop) {
    // Changing the widget's flags would hide and re-create the window; the native window
    // takes the hint in place (the window manager's "above" state), neither moved nor
    // activated.
    overrideWindowFlags(onTop ? windowFlags() | Qt::WindowStaysOnTopHint
                              : windowFlags() & ~Qt::WindowStaysOnTopHint);
    if (QWindow* window = windowHandle())
        window->setFlags(windowFlags());
}

void TPlayerForm::ZoomClick(int tag) {
    if (FFlash)
        FFlash->Zoom(ZoomFactor(FZoom, tag));
    FZoom = tag;
}

void TPlayerForm::QualityClick(int tag) {
    if (FFlash)
        FFlash->SetQuality2(QualityForTag(tag));
}

void TPlayerForm::ChangeScaleClick(int tag) {
    if (FFlash)
        FFlash->SetScaleMode(tag);
}

void TPlayerForm::QualityMIClick() {
    if (!FFlash)
        return;
    const int checked = QualityItemForText(FFlash->Quality2());
    for (const TTaggedItem& item : QualityItems) {
        if (auto* action = findChild<QAction*>(QString::fromLatin1(item.name)))
            action->setChecked(item.tag == checked);
    }
}

void TPlayerForm::ViewMIClick() {
    const int checked = FFlash ? ScaleItemForMode(FFlash->ScaleMode()) : -1;
    for (const TTaggedItem& item : ScaleItems) {
        if (auto* action = findChild<QAction*>(QString::fromLatin1(item.name)))
            action->setChecked(item.tag == checked);
    }
    if (auto* layout = findChild<QMenu*>(QStringLiteral("ListLayoutMI")))
        layout->menuAction()->setEnabled(Cmd(QStringLiteral("ListCmd"))->Checked());
}

void TPlayerForm::MovieMIClick() {
    const bool playing = FFlash && FFlash->Playing();
    Cmd(QStringLiteral("PlayPauseCmd"))
        ->Action()
        ->setIcon(QIcon(QPixmap::fromImage(
            ProgramPicture(playing ? TProgramPicture::Pause : TProgramPicture::Play))));
}

void TPlayerForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TPlayerForm::FormResize() {
    if (FFlash)
        FFlash->ActivateInPlace();
}
