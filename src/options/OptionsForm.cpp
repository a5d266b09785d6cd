// The options dialog: its components, pages and handlers.

#include "options/OptionsDlg.h"

#include "app/AppState.h"
#include "app/StrUtils.h"
#include "controls/FormBuilder.h"
#include "dialogs/WebLinks.h"
#include "i18n/LoadLang.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// The dialog has a fixed size, and every page and button below is placed at an absolute position
// inside it.
constexpr int ClientWidth = 592;
constexpr int ClientHeight = 394;
// Placeholder shown in the language information values until LangBoxChange fills them from a list
// entry.
const QString Unfilled = QStringLiteral("-----------------");

// Creates folder with every missing parent. 0 done, 1 refused outright (blank or relative),
// otherwise the errno of the first folder that could not be made.
int ForceFolders(const QString& folder) {
    // The path is trimmed first, so " /tmp/x " is made as "/tmp/x". A blank or relative path
    // returns 1, which FormClose reports with its own message instead of an errno text.
    const QString path = folder.trimmed();
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return 1;
    // cleanPath removes ".", ".." and repeated slashes. Each remaining part extends current, so
    // "/a/b" makes "/a" and then "/a/b".
    const QStringList parts = QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += QLatin1Char('/') + part;
        if (QFileInfo(current).isDir())
            continue;
        // EEXIST is accepted because something may already stand at the path; the isDir check
        // below then turns an existing non-folder into ENOTDIR.
        if (::mkdir(QFile::encodeName(current).constData(), 0777) != 0 && errno != EEXIST)
            return errno;
        if (!QFileInfo(current).isDir())
            return ENOTDIR;
    }
    return 0;
}

// The pictures beside the open options: one window, or a stack of new windows.
QPixmap WindowsPicture(int count) {
    // count 1 draws one window and 3 draws three, each 4 pixels further right and down. The last
    // one at i=2 spans x 10..31 and y 12..29, inside the 32x32 picture.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    for (int i = 0; i < count; ++i) {
        const QRect r(2 + i * 4, 4 + i * 4, 22, 18);
        p.fillRect(r, QColor(0xf4, 0xf4, 0xf4));
        p.setPen(QColor(0x30, 0x30, 0x60));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        // A 4-pixel title bar drawn inside the window's frame.
        p.fillRect(r.x() + 1, r.y() + 1, r.width() - 2, 4, QColor(0x4a, 0x2f, 0xa8));
    }
    return pixmap;
}

void ShowErrorBox(QWidget* parent, const QString& message) {
    QMessageBox::critical(parent, AppState().ApplicationTitle, message);
}

} // namespace

TOptionsForm::TOptionsForm(QWidget* parent) : QDialog(parent) {
    // Defaults set at construction. The main window may replace LanguageFolder and CurrentLangFile
    // before the language page is first shown, which is when both are read.
    LanguageFolder = ::LanguageFolder();
    CurrentLangFile = AppState().LangFile;
    // Default colour picker: on Cancel the colour is left as it was and false is returned.
    ChooseColor = [](QWidget* owner, QColor& color) {
        QColorDialog dialog(color, owner);
        dialog.setObjectName(QStringLiteral("ColorDialog"));
        if (dialog.exec() != QDialog::Accepted)
            return false;
        color = dialog.selectedColor();
        return true;
    };
    BrowseForFolder = [](QWidget* owner, const QString& start, QString& folder) {
        // The start folder is passed only when it exists; otherwise the dialog picks its own.
        const QString chosen = QFileDialog::getExistingDirectory(
            owner, QString(), QFileInfo(start).isDir() ? start : QString());
        if (chosen.isEmpty())
            return false;
        folder = chosen;
        return true;
    };
    // FormCreate uses the components BuildForm creates, so this order is required.
    BuildForm();
    FormCreate();
}

TOptionsForm::~TOptionsForm() = default;

void TOptionsForm::BuildForm() {
    TFormBuilder b(this, QStringLiteral("OptionsForm"));
    // Each caption goes to the builder with its English text and a setter that puts a text on the
    // widget.
    b.Text(this, QStringLiteral("Caption"), QStringLiteral("Zentrope options"),
           [this](const QString& v) { setWindowTitle(v); });
    setFixedSize(ClientWidth, ClientHeight);
    setSizeGripEnabled(false);

    NavTreeView = b.Begin(new QTreeWidget(this), QStringLiteral("NavTreeView"));
    NavTreeView->setGeometry(8, 8, 171, 328);
    NavTreeView->setHeaderHidden(true);
    NavTreeView->setRootIsDecorated(false);
    NavTreeView->setItemsExpandable(false);
    NavTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The node order must match the order in which pages are added to PC, because
    // NavTreeViewChange maps a node's position straight to a page index.
    const char* nodes[] = {"General", "International Settings", "Colors", "Snapshots"};
    for (int i = 0; i < 4; ++i) {
        auto* item = new QTreeWidgetItem(NavTreeView);
        b.Text(NavTreeView, QStringLiteral("items.%1").arg(i), QString::fromLatin1(nodes[i]),
               [item](const QString& v) { item->setText(0, v); });
    }
    // Every Begin, including those inside Captioned, is matched by one End, in nesting order.
    b.End();

    PC = b.Begin(new QStackedWidget(this), QStringLiteral("PC"));
    PC->setGeometry(187, 8, 397, 328);
    BuildGeneralPage(b);
    BuildLangPage(b);
    BuildColorPage(b);
    BuildSnapPage(b);
    b.End();

    auto* bevel = b.Add(new QFrame(this), QStringLiteral("Bevel1"));
    bevel->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    bevel->setGeometry(8, 342, 576, 4);

    auto button = [&](const QString& name, const QString& caption, int x) {
        auto* btn = b.Begin(new QPushButton(this), name);
        b.Text(btn, QStringLiteral("Caption"), caption,
               [btn](const QString& v) { btn->setText(v); });
        btn->setGeometry(x, 356, 93, 29);
        b.End();
        return btn;
    };
    OKButton = button(QStringLiteral("OKButton"), QStringLiteral("OK"), 388);
    CancelButton = button(QStringLiteral("CancelButton"), QStringLiteral("Cancel"), 491);
    OKButton->setDefault(true);
    // OK goes through accept, which lets FormClose keep the dialog open.
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    connect(NavTreeView, &QTreeWidget::currentItemChanged, this, [this] { NavTreeViewChange(); });
}

// Helpers for the pages: a named child with a translated caption.
namespace {

template <class T>
T* Captioned(TFormBuilder& b, QWidget* parent, const QString& name, const QString& caption,
             QRect geometry) {
    auto* w = b.Begin(new T(parent), name);
    b.Text(w, QStringLiteral("Caption"), caption, [w](const QString& v) {
        // A QGroupBox shows its caption as a title; the other types used here take it through
        // setText.
        if constexpr (std::is_same_v<T, QGroupBox>)
            w->setTitle(v);
        else
            w->setText(v);
    });
    w->setGeometry(geometry);
    return w; // still open: the caller ends it
}

} // namespace

void TOptionsForm::BuildGeneralPage(TFormBuilder& b) {
    GenTabSheet = b.Begin(new QWidget(PC), QStringLiteral("GenTabSheet"));
    PC->addWidget(GenTabSheet);

    SWFBox = b.Add(new QCheckBox(GenTabSheet), QStringLiteral("SWFBox"));
    SWFBox->setGeometry(8, 12, 20, 20);
    SwfAssocLabel = Captioned<QLabel>(b, GenTabSheet, QStringLiteral("SwfAssocLabel"),
                                      QStringLiteral("Associate Zentrope as default viewer for "
                                                     ".swf files"),
                                      QRect(32, 10, 355, 40));
    SwfAssocLabel->setWordWrap(true);
    SwfAssocLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Makes the label clickable: eventFilter toggles the check box when the mouse button is
    // released over it.
    SwfAssocLabel->installEventFilter(this);
    b.End();

    auto* group = Captioned<QGroupBox>(b, GenTabSheet, QStringLiteral("OpenGroupBox"),
                                       QStringLiteral("Open options"), QRect(8, 60, 381, 112));
    OpenInSameButton = Captioned<QRadioButton>(
        b, group, QStringLiteral("OpenInSameButton"),
        QStringLiteral("Use the same player for each file played"), QRect(12, 30, 318, 24));
    // Preselected until the main window sets another choice.
    OpenInSameButton->setChecked(true);
    b.End();
    OpenInNewButton = Captioned<QRadioButton>(
        b, group, QStringLiteral("OpenInNewButton"),
        QStringLiteral("Open a new player for each file played "), QRect(12, 70, 318, 24));
    b.End();
    auto picture = [&](const QString& name, int count, int y) {
        auto* image = b.Add(new QLabel(group), name);
        image->setPixmap(WindowsPicture(count));
        image->setGeometry(338, y, 32, 32);
    };
    picture(QStringLiteral("SameImage"), 1, 26);
    picture(QStringLiteral("NewImage"), 3, 66);
    b.End(); // group
    b.End(); // page
}

void TOptionsForm::BuildLangPage(TFormBuilder& b) {
    LangTabSheet = b.Begin(new QWidget(PC), QStringLiteral("LangTabSheet"));
    PC->addWidget(LangTabSheet);

    Captioned<QLabel>(b, LangTabSheet, QStringLiteral("LangLabel"),
                      QStringLiteral("Interface language: "), QRect(8, 10, 381, 20));
    b.End();
    LangBox = b.Add(new QComboBox(LangTabSheet), QStringLiteral("LangBox"));
    LangBox->setGeometry(8, 32, 381, 26);
    connect(LangBox, &QComboBox::currentIndexChanged, this, [this] { LangBoxChange(); });

    auto* group =
        Captioned<QGroupBox>(b, LangTabSheet, QStringLiteral("LangInfoGroupBox"),
                             QStringLiteral("Localization information"), QRect(8, 68, 381, 166));
    // Each row is a caption label and a value label; value points at the member that receives the
    // created value label.
    const struct {
        const char* name;
        const char* caption;
        const char* valueName;
        QLabel** value;
        int height;
    } rows[] = {
        {"FileNameLabel", "Filename:", "FLabel", &FLabel, 20},
        {"AuthorLabel", "Author:", "AuthLabel", &AuthLabel, 20},
        {"VersionLabel", "Version:", "VerLabel", &VerLabel, 20},
        {"DescriptionLabel", "Description:", "DLabel", &DLabel, 58},
    };
    int y = 26;
    for (const auto& row : rows) {
        Captioned<QLabel>(b, group, QString::fromLatin1(row.name), QString::fromLatin1(row.caption),
                          QRect(12, y, 92, 20));
        b.End();
        QLabel* value = Captioned<QLabel>(b, group, QString::fromLatin1(row.valueName), Unfilled,
                                          QRect(108, y, 262, row.height));
        b.End();
        value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Only the description wraps; it gets 58 pixels of height against 20 for the others.
        value->setWordWrap(row.value == &DLabel);
        *row.value = value;
        // Rows stack with 6 pixels between them, so y is 26, 52, 78 and 104.
        y += row.height + 6;
    }
    b.End(); // group

    auto* note = Captioned<QLabel>(
        b, LangTabSheet, QStringLiteral("LangNoteLabel"),
        QStringLiteral("Is your native language not listed here? Translate Zentrope to your "
                       "language and send us the language file!"),
        QRect(8, 242, 381, 44));
    b.End();
    note->setWordWrap(true);
    QPalette green = note->palette();
    green.setColor(QPalette::WindowText, QColor(0, 128, 0));
    note->setPalette(green);

    LangHowtoLabel =
        Captioned<QLabel>(b, LangTabSheet, QStringLiteral("LangHowtoLabel"),
                          QStringLiteral("Translation instructions"), QRect(8, 292, 381, 20));
    b.End();
    QFont underlined = LangHowtoLabel->font();
    underlined.setUnderline(true);
    LangHowtoLabel->setFont(underlined);
    LangHowtoLabel->setCursor(Qt::PointingHandCursor);
    // Sized to its text so that a click beside the words does not open the page.
    LangHowtoLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    LangHowtoLabel->adjustSize();
    LangHowtoLabel->installEventFilter(this);
    QPalette blue = LangHowtoLabel->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    LangHowtoLabel->setPalette(blue);
    b.End(); // page
}

void TOptionsForm::BuildColorPage(TFormBuilder& b) {
    ColorTabSheet = b.Begin(new QWidget(PC), QStringLiteral("ColorTabSheet"));
    PC->addWidget(ColorTabSheet);
    auto* group =
        Captioned<QGroupBox>(b, ColorTabSheet, QStringLiteral("ColorGroupBox"),
                             QStringLiteral("Movie background color"), QRect(8, 8, 381, 136));
    DefColorRB =
        Captioned<QRadioButton>(b, group, QStringLiteral("DefColorRB"),
                                QStringLiteral("Default movie color"), QRect(12, 28, 355, 24));
    b.End();
    CustomColorRB = Captioned<QRadioButton>(b, group, QStringLiteral("CustomColorRB"),
                                            QStringLiteral("Custom color"), QRect(12, 58, 355, 24));
    b.End();
    ColorPreviewPanel = b.Add(new QFrame(group), QStringLiteral("ColorPreviewPanel"));
    ColorPreviewPanel->setGeometry(34, 92, 81, 29);
    ColorPreviewPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // With auto-fill on, the palette's Window colour paints the panel, so the chosen colour is
    // both stored and read there.
    ColorPreviewPanel->setAutoFillBackground(true);
    ColorPreviewPanel->setCursor(Qt::PointingHandCursor);
    ColorPreviewPanel->installEventFilter(this);
    // Black until SetBackgroundChoice supplies a custom colour.
    SetPreviewColor(Qt::black);
    ChangeColorButton = Captioned<QPushButton>(b, group, QStringLiteral("ChangeColorButton"),
                                               QStringLiteral("Change.."), QRect(126, 92, 93, 29));
    b.End();
    b.End(); // group
    b.End(); // page
    for (QRadioButton* rb : {DefColorRB, CustomColorRB})
        connect(rb, &QRadioButton::clicked, this, [this] { ColorsRBClick(); });
    connect(ChangeColorButton, &QPushButton::clicked, this, [this] { ChangeColorButtonClick(); });
}

void TOptionsForm::BuildSnapPage(TFormBuilder& b) {
    SnapTabSheet = b.Begin(new QWidget(PC), QStringLiteral("SnapTabSheet"));
    PC->addWidget(SnapTabSheet);
    Captioned<QLabel>(b, SnapTabSheet, QStringLiteral("SnapFormatLabel"),
                      QStringLiteral("Default image format:"), QRect(8, 14, 170, 20));
    b.End();
    SnapFormatBox = b.Add(new QComboBox(SnapTabSheet), QStringLiteral("SnapFormatBox"));
    SnapFormatBox->setGeometry(182, 10, 140, 26);

    auto* group =
        Captioned<QGroupBox>(b, SnapTabSheet, QStringLiteral("SnapGroupBox"),
                             QStringLiteral("Save snapshots to:"), QRect(8, 50, 381, 132));
    SnapAskRB = Captioned<QRadioButton>(b, group, QStringLiteral("SnapAskRB"),
                                        QStringLiteral("Ask a location for every snapshot"),
                                        QRect(12, 28, 355, 24));
    SnapAskRB->setChecked(true);
    b.End();
    SnapFolderRB = Captioned<QRadioButton>(b, group, QStringLiteral("SnapFolderRB"),
                                           QStringLiteral("Folder:"), QRect(12, 58, 355, 24));
    b.End();
    SnapFolderEdit = b.Begin(new QLineEdit(group), QStringLiteral("SnapFolderEdit"));
    b.Text(SnapFolderEdit, QStringLiteral("Text"), QString(),
           [this](const QString& v) { SnapFolderEdit->setText(v); });
    SnapFolderEdit->setGeometry(32, 90, 244, 26);
    b.End();
    SnapFolderButton = b.Add(new QPushButton(group), QStringLiteral("SnapFolderButton"));
    SnapFolderButton->setGeometry(284, 88, 85, 29);
    b.End(); // group
    b.End(); // page
    for (QRadioButton* rb : {SnapAskRB, SnapFolderRB})
        connect(rb, &QRadioButton::clicked, this, [this, rb] { SnapRBClick(rb); });
    connect(SnapFolderButton, &QPushButton::clicked, this, [this] { SnapFolderButtonClick(); });
}

void TOptionsForm::FormCreate() {
    FLangPageFilled = false;
    FSnapPageFilled = false;
    FLangFiles.clear();
    // Kept so FormClose can return to the snapshot node; the index matches the node because nodes
    // and pages share their order.
    FSnapPageIndex = PC->indexOf(SnapTabSheet);
    // Takes the colour button's current caption.
    SnapFolderButton->setText(ChangeColorButton->text());
    SnapFormatBox->addItems({QStringLiteral("Bitmap"), QStringLiteral("Jpeg")});
    // No format appears selected until the snapshot page is first shown.
    SnapFormatBox->setCurrentIndex(-1);
    // Neither colour radio button is checked yet, so the colour controls start disabled.
    UpdateColorControls();
}

void TOptionsForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first showing selects the first page, so a dialog hidden and shown again keeps the
    // page the user chose.
    if (!FShownOnce) {
        FShownOnce = true;
        FormShow();
    }
}

void TOptionsForm::FormShow() {
    NavTreeView->setCurrentItem(NavTreeView->topLevelItem(0));
    ShowPage(0);
    // A long translated caption makes both open options one point smaller.
    bool tooWide = false;
    for (QRadioButton* rb : {OpenInSameButton, OpenInNewButton}) {
        // 25 pixels are left for the radio indicator. One caption that is too wide shrinks both
        // buttons, so they stay the same size.
        if (QFontMetrics(rb->font()).horizontalAdvance(rb->text()) > rb->width() - 25)
            tooWide = true;
    }
    if (tooWide) {
        for (QRadioButton* rb : {OpenInSameButton, OpenInNewButton}) {
            QFont f = rb->font();
            f.setPointSizeF(f.pointSizeF() - 1);
            rb->setFont(f);
        }
    }
}

void TOptionsForm::NavTreeViewChange() {
    QTreeWidgetItem* item = NavTreeView->currentItem();
    if (!item)
        return;
    // The node's position in the whole tree, counted from the first node.
    int index = 0;
    // The iterator visits every node in order, children included; with four top-level nodes the
    // count equals the page index.
    for (QTreeWidgetItemIterator it(NavTreeView); *it && *it != item; ++it)
        ++index;
    ShowPage(index);
}

void TOptionsForm::ShowPage(int index) {
    // An index outside the pages is ignored.
    if (index < 0 || index >= PC->count())
        return;
    PC->setCurrentIndex(index);
    QWidget* page = PC->widget(index);
    // The language and snapshot pages are filled lazily, the first time each is shown.
    if (page == LangTabSheet)
        LangTabSheetShow();
    else if (page == SnapTabSheet)
        SnapTabSheetShow();
}

bool TOptionsForm::eventFilter(QObject* watched, QEvent* event) {
    // Acts on mouse button release, and returning true keeps the label or panel from handling the
    // event itself.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == SwfAssocLabel) {
            SWFBox->toggle();
            return true;
        }
        if (watched == LangHowtoLabel) {
            LangHowtoLabelClick();
            return true;
        }
        // A disabled panel, while the default colour is chosen, lets the click pass on untouched.
        if (watched == ColorPreviewPanel && ColorPreviewPanel->isEnabled()) {
            ChangeColorButtonClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// --- Language page ----------------------------------------------------------------------------

void TOptionsForm::LangTabSheetShow() {
    // Filled only once, so coming back to the page keeps the user's selection.
    if (FLangPageFilled)
        return;
    FLangPageFilled = true;
    const std::vector<TLanguageEntry> list = ListLanguages(LanguageFolder);
    FLangFiles.clear();
    FLangTexts.clear();
    // Signals are blocked while the list is rebuilt, so LangBoxChange runs once, explicitly, after
    // the index is set.
    const QSignalBlocker block(LangBox);
    LangBox->clear();
    for (const TLanguageEntry& entry : list) {
        LangBox->addItem(entry.Caption);
        // FLangFiles and FLangTexts grow in step with the items, so one combo index addresses all
        // three.
        FLangFiles << entry.FileName;
        FLangTexts.push_back({entry.File, entry.Author, entry.Version, entry.Description});
    }
    LangBox->setCurrentIndex(CurrentLanguageIndex(list, CurrentLangFile));
    LangBoxChange();
}

void TOptionsForm::LangBoxChange() {
    const int i = LangBox->currentIndex();
    // An empty list or no selection leaves the placeholders shown.
    if (i < 0 || i >= static_cast<int>(FLangTexts.size()))
        return;
    FLabel->setText(FLangTexts[i].File);
    AuthLabel->setText(FLangTexts[i].Author);
    VerLabel->setText(FLangTexts[i].Version);
    DLabel->setText(FLangTexts[i].Description);
}

void TOptionsForm::LangHowtoLabelClick() {
    OpenWebAddress(SiteAddress(QStringLiteral("/freeware/zentrope/translation_guide.htm")), true);
}

QString TOptionsForm::SelectedLanguageFile() const {
    const int i = LangBox->currentIndex();
    // "-1" also comes back when the page was shown but nothing is selected. The caller tells it
    // apart from "", which means English.
    if (i < 0 || i >= FLangFiles.size())
        return QStringLiteral("-1");
    return FLangFiles[i];
}

// --- Colour page ------------------------------------------------------------------------------

QColor TOptionsForm::PreviewColor() const {
    return ColorPreviewPanel->palette().color(QPalette::Window);
}

void TOptionsForm::SetPreviewColor(const QColor& color) {
    QPalette palette = ColorPreviewPanel->palette();
    palette.setColor(QPalette::Window, color);
    ColorPreviewPanel->setPalette(palette);
}

void TOptionsForm::SetBackgroundChoice(int color) {
    if (color == -1) {
        DefColorRB->setChecked(true);
    } else {
        CustomColorRB->setChecked(true);
        // Only the low 24 bits are used, and the resulting colour is opaque. For example, 0x336699
        // gives red 0x33, green 0x66 and blue 0x99.
        SetPreviewColor(QColor::fromRgb(static_cast<QRgb>(color & 0xFFFFFF)));
    }
    UpdateColorControls();
}

int TOptionsForm::BackgroundChoice() const {
    if (DefColorRB->isChecked())
        return -1;
    // Alpha is masked off, giving back the 0xRRGGBB form that SetBackgroundChoice takes.
    return static_cast<int>(PreviewColor().rgb() & 0xFFFFFF);
}

void TOptionsForm::ColorsRBClick() {
    UpdateColorControls();
}

void TOptionsForm::UpdateColorControls() {
    const bool custom = CustomColorRB->isChecked();
    ColorPreviewPanel->setEnabled(custom);
    ChangeColorButton->setEnabled(custom);
}

void TOptionsForm::ChangeColorButtonClick() {
    QColor color = PreviewColor();
    // The colour changes only when a picker is set, it returns true and its colour is valid;
    // otherwise the previous colour stays.
    if (ChooseColor && ChooseColor(this, color) && color.isValid())
        SetPreviewColor(color);
}

// --- Snapshot page ----------------------------------------------------------------------------

void TOptionsForm::SnapTabSheetShow() {
    if (FSnapPageFilled)
        return;
    FSnapPageFilled = true;
    SnapFolderEdit->setText(Snapshot.Folder);
    // A format outside the combo's items shows none selected. For example, Format 1 selects Jpeg,
    // and Format 5 selects nothing.
    SnapFormatBox->setCurrentIndex(
        Snapshot.Format >= 0 && Snapshot.Format < SnapFormatBox->count() ? Snapshot.Format : -1);
    if (Snapshot.Ask)
        SnapAskRB->setChecked(true);
    else
        SnapFolderRB->setChecked(true);
    // Called with nullptr as the sender, so the controls are enabled to match without opening the
    // picker.
    SnapRBClick(nullptr);
}

void TOptionsForm::SnapRBClick(QObject* sender) {
    const bool folder = SnapFolderRB->isChecked();
    SnapFolderEdit->setEnabled(folder);
    SnapFolderButton->setEnabled(folder);
    // Choosing "Folder:" with no folder opens the picker at once.
    if (sender == SnapFolderRB && SnapFolderButton->isEnabled()) {
        TCharSet blanks;
        // Characters 0 to 32 count as blanks, so a folder text made only of spaces or control
        // characters counts as empty.
        for (ushort c = 0; c <= 32; ++c)
            blanks.insert(QChar(c));
        if (TrimChars(SnapFolderEdit->text(), blanks, 1, SnapFolderEdit->text().size()).isEmpty())
            SnapFolderButton->click();
    }
}

void TOptionsForm::SnapFolderButtonClick() {
    QString folder;
    // The current text is offered as the start folder; the chosen folder is trimmed before it is
    // shown.
    if (BrowseForFolder && BrowseForFolder(this, SnapFolderEdit->text(), folder))
        SnapFolderEdit->setText(folder.trimmed());
}

bool TOptionsForm::FormClose() {
    // A snapshot page that was never shown changes nothing, so OK goes ahead.
    if (!FSnapPageFilled)
        return true;
    const QString text = SnapFolderEdit->text();
    // An existing folder or an empty text skips creation; otherwise the folder is created now, at
    // OK.
    if (!text.isEmpty() && !QFileInfo(text).isDir()) {
        const int error = ForceFolders(text);
        // 1 is ForceFolders' refusal code for a blank or relative path, not an errno.
        if (error == 1) {
            ShowErrorBox(this, QStringLiteral("Unable to create directory"));
            return false;
        }
        if (error != 0) {
            // Goes back to the snapshot node, which also shows its page, and selects the text for
            // correction before the message appears.
            NavTreeView->setCurrentItem(NavTreeView->topLevelItem(FSnapPageIndex));
            SnapFolderEdit->setFocus();
            SnapFolderEdit->selectAll();
            ShowErrorBox(this, QString::fromLocal8Bit(std::strerror(error)));
            return false;
        }
    }
    // -1 when no format is selected.
    Snapshot.Format = SnapFormatBox->currentIndex();
    Snapshot.Ask = SnapAskRB->isChecked();
    Snapshot.Folder = text;
    // A blank folder always means asking, whichever radio button was checked.
    if (text.trimmed().isEmpty())
        Snapshot.Ask = true;
    return true;
}

void TOptionsForm::accept() {
    // When FormClose returns false the dialog stays open.
    if (FormClose())
        QDialog::accept();
}
