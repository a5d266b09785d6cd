/*
 * Builds the about dialog at fixed pixel positions through a form builder, then fills in the parts
 * known only at run time. FormCreate sizes the copy and site labels once every child exists, and
 * FormShow appends the version and centres the dialog on the first show. The plugin report link
 * can be relabelled at any time. Link labels carry an integer tag, and the dialog filters their
 * mouse releases so that UrlLabelClick turns a tag into a web page or the plugin report. The
 * credits button swaps itself for a scroller, and a click on the scroller swaps back.
 */
#include "dialogs/AboutDlg.h"

#include "app/AppState.h"
#include "app/StrUtils.h"
#include "controls/CreditsScroller.h"
#include "controls/FormBuilder.h"
#include "dialogs/FlashInfo.h"
#include "dialogs/WebLinks.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {

// Stored as UTF-8 bytes and read with fromUtf8; both the copy label and the credits show it.
const char* const CopyNotice = "\xC2\xA9 The Zentrope developers";
const char* const Separator = "___________________________________________";

const char* const Suggestions[] = {
    "Everyone who sent us a movie that did not play",
    "The testers of the first Linux builds",
    "The users who asked for a screen saver",
};
const char* const Translators[] = {
    "The Zentrope translation team (German translation)",
    "The Zentrope translation team (French translation)",
    "The Zentrope translation team (Spanish translation)",
    "The Zentrope translation team (Russian translation)",
};

// Tags 0 to 3 give the site path of each web link label; any other tag gives an empty path.
QString SitePath(int tag) {
    switch (tag) {
    case 0:
        return QStringLiteral("/");
    case 1:
        return QStringLiteral("/freeware/zentrope/");
    case 2:
        return QStringLiteral("/feedback/");
    case 3:
        return QStringLiteral("/freeware/zentrope/linktous.htm");
    default:
        return QString();
    }
}

QString LabelText(const QString& caption) {
    // A label shows the accelerator mark as an underlined letter, like a menu does.
    int mark = -1;
    // Finds the first single ampersand, stepping over each doubled pair as a literal. A trailing
    // ampersand is never a mark, since the loop stops before the last character.
    for (int i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&'))
            continue;
        if (caption[i + 1] != QLatin1Char('&')) {
            mark = i;
            break;
        }
        ++i;
    }
    if (mark < 0)
        return StripAccelerator(caption).toHtmlEscaped();
    // For "&About" the mark is 0, so "A" is underlined and "bout" follows. Each piece is
    // HTML-escaped, so the rich-text label shows the caption's characters literally.
    return StripAccelerator(caption.left(mark)).toHtmlEscaped() + QStringLiteral("<u>") +
           QString(caption[mark + 1]).toHtmlEscaped() + QStringLiteral("</u>") +
           StripAccelerator(caption.mid(mark + 2)).toHtmlEscaped();
}

} // namespace

QString CreditsText() {
    QStringList lines;
    lines << QStringLiteral("Zentrope") << QString::fromUtf8(CopyNotice);
    // Two empty lines go before each entry, so entries are spaced apart while the title and the
    // notice stay on adjacent lines.
    auto add = [&lines](const QString& line) { lines << QString() << QString() << line; };
    add(QString::fromLatin1(Separator));
    add(QStringLiteral("Credits"));
    add(QStringLiteral("Thanks to all who help us to make this software better!"));
    add(QStringLiteral("Thanks for suggestions :"));
    for (const char* name : Suggestions)
        add(QString::fromUtf8(name));
    add(QString::fromLatin1(Separator));
    add(QStringLiteral("Interface translators:"));
    for (const char* name : Translators)
        add(QString::fromUtf8(name));
    add(QString::fromLatin1(Separator));
    add(QStringLiteral("Special thanks to:"));
    add(QStringLiteral("The authors of the SWF file format specification"));
    add(QString::fromLatin1(Separator));
    add(QStringLiteral("Other information:"));
    add(QStringLiteral("No animals were harmed in the making of this software."));
    return lines.join(QStringLiteral("\r\n"));
}

QString TAboutForm::LinkAddress(int tag) {
    return SiteAddress(SitePath(tag));
}

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
    TFormBuilder b(this, QStringLiteral("AboutForm"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    b.Text(this, QStringLiteral("Caption"), QStringLiteral("About Zentrope"),
           [this](const QString& v) { setWindowTitle(v); });
    // Every child sits at a fixed pixel position, so the dialog's size is fixed too.
    setFixedSize(426, 379);
    QFont dialogFont = font();
    dialogFont.setPixelSize(14);
    setFont(dialogFont);

    auto* ok = b.Begin(new QPushButton(this), QStringLiteral("OkButton"));
    ok->setGeometry(167, 336, 93, 31);
    ok->setDefault(true);
    b.Text(ok, QStringLiteral("Caption"), QStringLiteral("&OK"),
           [ok](const QString& v) { ok->setText(v); });
    // Begin and End come in pairs, and the last End closes BackPanel, which encloses every
    // component begun after it.
    b.End();
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    FBackPanel = b.Begin(new QFrame(this), QStringLiteral("BackPanel"));
    FBackPanel->setGeometry(4, 5, 421, 324);
    FBackPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    auto label = [&](const QString& name, const QRect& place, const QString& text) {
        auto* l = b.Begin(new QLabel(FBackPanel), name);
        l->setGeometry(place);
        // The setter widens a single-line label to fit its text but never narrows it, so the
        // 4-pixel-wide placeholders grow to their text.
        b.Text(l, QStringLiteral("Caption"), text, [l](const QString& v) {
            l->setText(v);
            if (!l->wordWrap())
                l->resize(qMax(l->width(), l->sizeHint().width()), l->height());
        });
        b.End();
        return l;
    };
    auto link = [&](const QString& name, const QRect& place, const QString& text, int tag) {
        QLabel* l = label(name, place, text);
        // eventFilter reads this tag to decide what a click opens.
        l->setProperty("tag", tag);
        l->setCursor(Qt::PointingHandCursor);
        QPalette blue = l->palette();
        blue.setColor(QPalette::WindowText, QColor(0, 0, 204));
        l->setPalette(blue);
        QFont underlined = l->font();
        underlined.setUnderline(true);
        underlined.setPixelSize(15);
        l->setFont(underlined);
        // The dialog filters the label's events, which is how clicks reach UrlLabelClick.
        l->installEventFilter(this);
        return l;
    };

    auto* icon = b.Add(new QLabel(FBackPanel), QStringLiteral("IcoImage"));
    icon->setGeometry(20, 28, 39, 40);
    icon->setPixmap(QApplication::windowIcon().pixmap(32, 32));

    QLabel* title = label(QStringLiteral("Label1"), QRect(79, 10, 216, 33),
                          QString::fromLatin1(ApplicationName));
    QFont titleFont(QStringLiteral("Times New Roman"));
    titleFont.setStyleHint(QFont::Serif);
    titleFont.setPixelSize(28);
    title->setFont(titleFont);

    FVerLabel = label(QStringLiteral("VerLabel"), QRect(79, 49, 49, 16), QStringLiteral("Version "));
    FFlashVerLabel = link(QStringLiteral("FlashVerLabel"), QRect(79, 65, 4, 16), QStringLiteral("-"), 4);
    FCopyLabel = label(QStringLiteral("CopyLabel"), QRect(79, 95, 175, 16),
                       QString::fromUtf8(CopyNotice));
    FCopyLabel->setCursor(Qt::PointingHandCursor);
    FSiteLabel = link(QStringLiteral("SiteLabel"), QRect(260, 95, 4, 16), QStringLiteral("-"), 0);
    link(QStringLiteral("Label4"), QRect(79, 141, 139, 16), QStringLiteral("Zentrope site"), 1);
    link(QStringLiteral("Label5"), QRect(79, 157, 180, 16),
         QStringLiteral("Post feedback, ask a question"), 2);
    QLabel* plea = b.Begin(new QLabel(FBackPanel), QStringLiteral("Label6"));
    plea->setGeometry(79, 188, 316, 101);
    plea->setWordWrap(true);
    plea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    b.Text(plea, QStringLiteral("Caption"),
           QStringLiteral("If you have website and found this program useful, we encourage you "
                          "to provide a link to the Zentrope homepage, where it may be "
                          "downloaded by other users. You can get the ready-to-use HTML link "
                          "code below."),
           [plea](const QString& v) { plea->setText(v); });
    b.End();
    link(QStringLiteral("Label7"), QRect(79, 293, 94, 16), QStringLiteral("HTML link code"), 3);

    FCredButton = b.Begin(new QPushButton(FBackPanel), QStringLiteral("CredButton"));
    FCredButton->setGeometry(304, 289, 93, 25);
    b.Text(FCredButton, QStringLiteral("Caption"), QStringLiteral("&Credits..."),
           [this](const QString& v) { FCredButton->setText(v); });
    b.End();
    connect(FCredButton, &QPushButton::clicked, this, &TAboutForm::CredButtonClick);
    b.End(); // BackPanel

    // Runs after every child exists, since it measures the copy and site labels against each
    // other.
    FormCreate();
}

TAboutForm::~TAboutForm() {
    FormDestroy();
}

void TAboutForm::FormCreate() {
    for (QLabel* l : {FCopyLabel, FSiteLabel}) {
        QFont f = l->font();
        // Setting the point size replaces the 15-pixel size that link gave the site label.
        f.setPointSize(9);
        l->setFont(f);
    }
    // The site label shows where it leads: the maker's site, or the guide shipped with us.
    const QString host = MakerSiteHost();
    FSiteLabel->setText(host.isEmpty() ? QStringLiteral("zentrope.org") : host);
    FSiteLabel->resize(FSiteLabel->sizeHint());
    FSiteLabel->setToolTip(LinkAddress(0));
    // Narrows the copy notice so it ends 4 pixels before the site label: at x 79 with the site at
    // 260, a 200-pixel hint gives width 177.
    if (FCopyLabel->x() + FCopyLabel->sizeHint().width() > FSiteLabel->x())
        FCopyLabel->resize(FSiteLabel->x() - FCopyLabel->x() - 4, FCopyLabel->height());
}

void TAboutForm::SetFlashVerCaption(const QString& caption) {
    // The raw caption, accelerator mark included, is kept for the report's title in UrlLabelClick.
    FFlashVerLabel->setProperty("caption", caption);
    // Rich text, so the <u> markup from LabelText shows as an underline.
    FFlashVerLabel->setTextFormat(Qt::RichText);
    FFlashVerLabel->setText(LabelText(caption));
    FFlashVerLabel->resize(FFlashVerLabel->sizeHint());
}

void TAboutForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show runs FormShow, since it appends the version to the label's text and a
    // second run would append it again.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

// Centring moves the dialog's top-left to the screen area's centre less the dialog's own centre.
// For example, an available area of 1920 by 1040 at the origin has centre (959, 519); less the 426
// by 379 dialog's centre (212, 189), this moves the dialog to (747, 330).
void TAboutForm::FormShow() {
    FVerLabel->setText(FVerLabel->text().trimmed() + QLatin1Char(' ') +
                       QString::fromLatin1(VersionText));
    FVerLabel->resize(FVerLabel->sizeHint());
    // Centred on the screen that holds the pointer's window.
    if (QScreen* screen = parentWidget() ? parentWidget()->screen() : QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

bool TAboutForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* label = qobject_cast<QLabel*>(watched);
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A release outside the label cancels the click, as with a button; a click that is handled
        // is consumed.
        if (label && mouse->button() == Qt::LeftButton &&
            label->rect().contains(mouse->position().toPoint())) {
            UrlLabelClick(label->property("tag").toInt());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutForm::UrlLabelClick(int tag) {
    if (tag >= 0 && tag <= 3) {
        OpenWebAddress(LinkAddress(tag), true);
    } else if (tag == 4) {
        const QString caption = FFlashVerLabel->property("caption").toString();
        // Falls back to the label's own text when no caption has been set.
        ShowFlashInfo(this, StripAccelerator(caption.isEmpty() ? FFlashVerLabel->text()
                                                                  : caption));
    }
}

void TAboutForm::CredButtonClick() {
    FCredButton->hide();
    // A scroller left from before is released later rather than at once.
    if (FCredits)
        FCredits->deleteLater();
    FCredits = new TCreditsScroller(FBackPanel);
    FCredits->setObjectName(QStringLiteral("Credits"));
    FCredits->OnClick = [this] { CreditsClick(); };
    // Covers the panel inside its sunken frame, and raise keeps it above the labels.
    FCredits->setGeometry(FBackPanel->contentsRect());
    FCredits->SetText(CreditsText());
    FCredits->SetStepInterval(20);
    FCredits->SetTextColor(Qt::yellow);
    FCredits->show();
    FCredits->raise();
    FCredits->Start();
}

void TAboutForm::CreditsClick() {
    // Destroyed only once its own click handling has ended.
    if (FCredits) {
        FCredits->Stop();
        FCredits->hide();
        FCredits->deleteLater();
        // Cleared at once, so Credits and a later CredButtonClick see no scroller, while the
        // object itself lives until control returns from its click.
        FCredits = nullptr;
    }
    FCredButton->show();
}

void TAboutForm::FormDestroy() {
    // The QPointer reads null once the scroller has gone, so this deletes only a live one, and
    // deleting null does nothing.
    delete FCredits.data();
}

TCreditsScroller* TAboutForm::Credits() const {
    return FCredits.data();
}
