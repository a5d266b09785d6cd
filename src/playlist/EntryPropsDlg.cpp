/*
 * Builds and runs the entry dialog. BuildForm lays the components out in a four-column grid and
 * gives every text a name for the form builder. SetEntry fills the edits from a TEntryInfo and
 * keeps the folder and extension that the rename and the link build on. accept writes title,
 * description and execute mode back, then RenameEntryFile renames the file on disk. While the link
 * button is down, TitleEditChange and FNEditChange keep title and file name in step, and FLinking
 * stops each from echoing the other.
 */
#include "playlist/EntryPropsDlg.h"

#include "controls/FormBuilder.h"
#include "i18n/TranslateComponent.h"
#include "platform/Folders.h"
#include "playlist/PlayListFormat.h"
#include "playlist/PlayListHelper.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

// An edit whose text is not selected when the focus comes to it.
class TPlainEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    // The base handler may select the text, for instance when Tab brings the focus; deselecting
    // after it leaves the text unselected however the focus came.
    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        deselect();
    }
};

// The bracket that joins the link button to the title and file-name edits.
class TLinkBracket : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Draws a "]" in the Mid colour: a stroke from the left edge to the middle at a quarter of the
    // height, one down to three quarters, and one back to the left edge. In a widget 10 wide and
    // 40 high, x is 5 and the strokes run at 10 and 30.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QPen(palette().color(QPalette::Mid), 1));
        const int x = width() / 2;
        const int top = height() / 4;
        const int bottom = height() - height() / 4;
        p.drawLine(0, top, x, top);
        p.drawLine(x, top, x, bottom);
        p.drawLine(0, bottom, x, bottom);
    }
};

// Two chain links, the picture of the link button.
QIcon LinkPicture(const QPalette& palette) {
    // Two 8 by 5 rounded rectangles, the second starting 5 pixels to the right of the first, so
    // they overlap by 3 pixels like chain links; the pen takes the palette's button-text colour.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette.color(QPalette::ButtonText), 1.6));
    p.drawRoundedRect(QRectF(1.5, 5.5, 8, 5), 2.5, 2.5);
    p.drawRoundedRect(QRectF(6.5, 5.5, 8, 5), 2.5, 2.5);
    return QIcon(pixmap);
}

// The part of a name before its last full stop (the whole name without one).
QString WithoutExtension(const QString& name) {
    // Searches the whole text, not just a file name: "clip.old.swf" gives "clip.old", and "clip"
    // stays "clip".
    const int dot = name.lastIndexOf(u'.');
    return dot >= 0 ? name.left(dot) : name;
}

// The extension of a path: from its last full stop when no separator follows it.
QString ExtensionOf(const QString& path) {
    // The name is split off first, so a dot in a folder is never taken: "/home/u/v1.2/clip" gives
    // "" and "C:\m\clip.swf" gives ".swf", dot included, ready to append to a title.
    const QString name = FileNamePart(path);
    const int dot = name.lastIndexOf(u'.');
    return dot >= 0 ? name.mid(dot) : QString();
}

// Stored line breaks become the "\n" the editor uses, so "a\r\nb\rc" becomes "a\nb\nc". "\r\n"
// must go first, or each one would turn into two breaks.
QString DescriptionForEdit(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

} // namespace

// All components exist once the constructor returns; the dialog holds no entry until SetEntry.
TEntryPropsForm::TEntryPropsForm(QWidget* parent) : QDialog(parent) {
    BuildForm();
}

void TEntryPropsForm::BuildForm() {
    // Each b.Text hands the builder a text's name, its English default and the setter that puts a
    // text on the component; Begin and End bracket the texts of one component.
    TFormBuilder b(this, QStringLiteral("EntryPropsForm"));
    b.Text(this, QStringLiteral("Caption"), QStringLiteral("Edit playlist entry"),
           [this](const QString& v) { setWindowTitle(v); });
    // CustomizeWindowHint drops the default title-bar buttons, so only the title and the close
    // button remain on a fixed-size dialog.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    // Grid columns: 0 for labels, 1 for edits, 2 for the bracket, 3 for the link button; the full
    // path and the description span columns 1 to 3.
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(6);
    // Helpers that create a component under its name and register its caption with the builder.
    auto label = [&](const QString& name, const QString& caption) {
        auto* l = b.Begin(new QLabel(this), name);
        b.Text(l, QStringLiteral("Caption"), caption, [l](const QString& v) { l->setText(v); });
        b.End();
        return l;
    };
    auto edit = [&](const QString& name) { return b.Add(new TPlainEdit(this), name); };

    Label1 = label(QStringLiteral("Label1"), QStringLiteral("Full path:"));
    FullPathEdit = edit(QStringLiteral("FullPathEdit"));
    FullPathEdit->setReadOnly(true);
    // The read-only path gets the button colour as its background, so it does not look like a
    // field to type in.
    QPalette face = FullPathEdit->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    FullPathEdit->setPalette(face);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(FullPathEdit, 0, 1, 1, 3);

    TitleLabel = label(QStringLiteral("TitleLabel"), QStringLiteral("Title:"));
    TitleEdit = edit(QStringLiteral("TitleEdit"));
    grid->addWidget(TitleLabel, 1, 0);
    grid->addWidget(TitleEdit, 1, 1);
    FNLabel = label(QStringLiteral("FNLabel"), QStringLiteral("Filename:"));
    FNEdit = edit(QStringLiteral("FNEdit"));
    grid->addWidget(FNLabel, 2, 0);
    grid->addWidget(FNEdit, 2, 1);
    Label1->setBuddy(FullPathEdit);
    TitleLabel->setBuddy(TitleEdit);
    FNLabel->setBuddy(FNEdit);

    // The bracket spans rows 1 and 2 beside the title and file-name edits, with the button centred
    // on the same two rows, showing which two edits the link joins.
    auto* bracket = new TLinkBracket(this);
    bracket->setFixedWidth(10);
    grid->addWidget(bracket, 1, 2, 2, 1);
    LinkButton = b.Begin(new QToolButton(this), QStringLiteral("LinkButton"));
    b.Text(LinkButton, QStringLiteral("Hint"), QStringLiteral("Link Title and Filename"),
           [this](const QString& v) { LinkButton->setToolTip(v); });
    b.End();
    // Checkable: while it is down, the two change handlers keep title and file name in step.
    LinkButton->setCheckable(true);
    LinkButton->setAutoRaise(true);
    LinkButton->setIcon(LinkPicture(palette()));
    grid->addWidget(LinkButton, 1, 3, 2, 1, Qt::AlignVCenter);

    DescLabel = label(QStringLiteral("DescLabel"), QStringLiteral("Description:"));
    DescMemo = b.Add(new QPlainTextEdit(this), QStringLiteral("DescMemo"));
    // With no wrapping and both scroll bars always on, long description lines keep their shape;
    // Tab moves the focus on instead of inserting a tab.
    DescMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DescMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DescMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    DescMemo->setTabChangesFocus(true);
    DescMemo->setFixedHeight(90);
    DescLabel->setBuddy(DescMemo);
    grid->addWidget(DescLabel, 3, 0, Qt::AlignTop);
    grid->addWidget(DescMemo, 3, 1, 1, 3);

    auto check = [&](const QString& name, const QString& caption) {
        auto* c = b.Begin(new QCheckBox(this), name);
        b.Text(c, QStringLiteral("Caption"), caption, [c](const QString& v) { c->setText(v); });
        b.End();
        return c;
    };
    ExecCheckBox = check(QStringLiteral("ExecCheckBox"), QStringLiteral("Execute file"));
    WaitCheckBox = check(QStringLiteral("WaitCheckBox"), QStringLiteral("Wait for execution"));
    // Hidden until SetAllowExecute(true); Wait starts disabled because it only counts while
    // Execute is checked (ExecCheckBoxClick).
    ExecCheckBox->hide();
    WaitCheckBox->hide();
    WaitCheckBox->setEnabled(false);
    auto* checks = new QHBoxLayout;
    checks->addWidget(ExecCheckBox);
    checks->addWidget(WaitCheckBox);
    checks->addStretch(1);
    grid->addLayout(checks, 4, 1, 1, 3);

    auto button = [&](const QString& name, const QString& caption) {
        auto* btn = b.Begin(new QPushButton(this), name);
        b.Text(btn, QStringLiteral("Caption"), caption,
               [btn](const QString& v) { btn->setText(v); });
        b.End();
        return btn;
    };
    OkButton = button(QStringLiteral("OkButton"), QStringLiteral("OK"));
    CancelButton = button(QStringLiteral("CancelButton"), QStringLiteral("Cancel"));
    // As the default button, OK is pressed by Enter in a line edit.
    OkButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    grid->addLayout(buttons, 5, 0, 1, 4);
    // Keeps the edit column at least 300 pixels wide.
    grid->setColumnMinimumWidth(1, 300);

    // Esc ends the dialog with Cancel (QDialog's own key handling).
    connect(OkButton, &QPushButton::clicked, this, &TEntryPropsForm::accept);
    connect(CancelButton, &QPushButton::clicked, this, &TEntryPropsForm::reject);
    // textChanged also fires for setText, not only for typing, so SetEntry's fills and each
    // handler's own update reach the other handler; this is what FLinking guards.
    connect(TitleEdit, &QLineEdit::textChanged, this, [this] { TitleEditChange(); });
    connect(FNEdit, &QLineEdit::textChanged, this, [this] { FNEditChange(); });
    connect(ExecCheckBox, &QCheckBox::toggled, this, [this] { ExecCheckBoxClick(); });

    QWidget* const order[] = {FullPathEdit, TitleEdit,    FNEdit,   LinkButton,  DescMemo,
                              ExecCheckBox, WaitCheckBox, OkButton, CancelButton};
    // Each setTabOrder call links one component to the next: 8 calls for the 9 components, Tab
    // visiting them in the array's order.
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    TitleEdit->setFocus();
    // Fixed in size, growing by the check boxes when they are shown.
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

// Only shows or hides the boxes; their states, and the mode accept writes from them, are left
// alone.
void TEntryPropsForm::SetAllowExecute(bool on) {
    FAllowExecute = on;
    ExecCheckBox->setVisible(on);
    WaitCheckBox->setVisible(on);
}

void TEntryPropsForm::SetEntry(TEntryInfo* entry) {
    FEntry = entry;
    // A null entry leaves the edits as they are, and accept then only closes the dialog.
    if (!entry)
        return;
    const QString& path = entry->Path();
    FullPathEdit->setText(path);
    FullPathEdit->setCursorPosition(0);
    // Filled before the link could matter: the button is up until the user presses it.
    TitleEdit->setText(entry->Title());
    // Only the name is shown for editing; the folder and extension are kept aside: "C:\m\clip.swf"
    // gives FFolder "C:\m\" and FExtension ".swf".
    FNEdit->setText(FileNamePart(path));
    FFolder = FolderPart(path);
    FExtension = ExtensionOf(path);
    DescMemo->setPlainText(DescriptionForEdit(entry->Description()));
    // Mode 0 is no execution, 1 execute and wait, any other value execute without waiting. Execute
    // is set first so its toggle handler enables Wait before Wait gets its state.
    ExecCheckBox->setChecked(entry->ExecMode() != 0);
    WaitCheckBox->setChecked(entry->ExecMode() == 1);
}

// While linked, the file name follows the title plus the kept extension: title "Intro" with ".swf"
// gives "Intro.swf". The equality test skips a setText when both already agree.
void TEntryPropsForm::TitleEditChange() {
    if (!LinkButton->isChecked() || FLinking)
        return;
    const QString name = TitleEdit->text() + FExtension;
    if (FNEdit->text() == name)
        return;
    // The other edit's own change must not echo back.
    FLinking = true;
    FNEdit->setText(name);
    FLinking = false;
}

// The reverse direction: the title is the file name without its last extension, whatever that is,
// so "Intro.v2.swf" gives "Intro.v2".
void TEntryPropsForm::FNEditChange() {
    if (!LinkButton->isChecked() || FLinking)
        return;
    const QString title = WithoutExtension(FNEdit->text());
    if (TitleEdit->text() == title)
        return;
    FLinking = true;
    TitleEdit->setText(title);
    FLinking = false;
}

// Wait is usable only with Execute; unchecking Execute also clears Wait, so checking Execute again
// starts with Wait off.
void TEntryPropsForm::ExecCheckBoxClick() {
    const bool exec = ExecCheckBox->isChecked();
    WaitCheckBox->setEnabled(exec);
    if (!exec)
        WaitCheckBox->setChecked(false);
}

// Title, description and mode are written to the entry before the rename; when the rename is
// declined or fails they stay written and the dialog stays open.
void TEntryPropsForm::accept() {
    if (!FEntry) {
        QDialog::accept();
        return;
    }
    FEntry->SetTitle(TitleEdit->text());
    QString description = DescMemo->toPlainText();
    // Every "\n" of the editor becomes "\r\n" again, undoing DescriptionForEdit.
    description.replace(u'\n', QStringLiteral("\r\n"));
    FEntry->SetDescription(description);
    // Mode 1 is execute and wait, 2 execute without waiting, 0 no execution.
    int mode = 0;
    if (ExecCheckBox->isChecked())
        mode = WaitCheckBox->isChecked() ? 1 : 2;
    FEntry->SetExecMode(mode);
    if (RenameEntryFile())
        QDialog::accept();
}

bool TEntryPropsForm::RenameEntryFile() {
    // Characters up to code 32 are cut from both ends of the typed name; a name equal to the
    // current one means no disk access and success.
    const QString name = TrimControl(FNEdit->text());
    const QString path = FEntry->Path();
    if (name == FileNamePart(path))
        return true;
    // FFolder already ends with its separator, so the name is appended: "C:\m\" and "b.swf" give
    // "C:\m\b.swf".
    const QString target = FFolder + name;
    const QFileInfo existing(target);
    // A folder is no file to replace; the rename then fails with the system's reason.
    bool replace = false;
    // isSymLink also catches a link whose target is gone, which exists() alone reports as absent.
    if ((existing.exists() || existing.isSymLink()) && !existing.isDir()) {
        // The same file under another letter case, on a file system that ignores case.
        const bool sameFile = QFileInfo(path).exists() &&
                              QFileInfo(path).canonicalFilePath() == existing.canonicalFilePath();
        if (!sameFile) {
            // The translated "ReplaceQ" text holds "%s" where the target path goes.
            QString question = TranslateString(QStringLiteral("ReplaceQ"));
            question.replace(QStringLiteral("%s"), target);
            QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), question,
                            QMessageBox::Yes | QMessageBox::No, this);
            box.setObjectName(QStringLiteral("MessageBox"));
            if (box.exec() != QMessageBox::Yes)
                return false;
        }
        // Replacing is allowed after a Yes and for the same file renamed to another letter case.
        replace = true;
    }
    // RenameFile gives an empty text on success and otherwise a message, which is shown as it is.
    const QString error = RenameFile(path, target, replace);
    if (!error.isEmpty()) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), error, QMessageBox::Ok,
                        this);
        box.setObjectName(QStringLiteral("MessageBox"));
        box.exec();
        return false;
    }
    // The entry takes the new path only after the rename succeeded.
    FEntry->SetPath(target);
    return true;
}
