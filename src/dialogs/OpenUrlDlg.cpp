/*
 * Keeps a list of recently opened web addresses in the settings file and offers it in an editable
 * combo box. The constructor lays out fixed geometry, then FormCreate loads the list into the box.
 * done records an accepted address at the top of the box through RememberUrl, and the destructor
 * writes the box's items back through WriteRecentUrls. So the list on disk changes only when the
 * dialog is destroyed, and it gains an address only when the dialog was accepted.
 */
#include "dialogs/OpenUrlDlg.h"

#include "app/IniFile.h"
#include "controls/FormBuilder.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
const QString Section = QStringLiteral("RecentUrls");
constexpr int MaxUrls = 20;
} // namespace

QStringList ReadRecentUrls(const TIniFile& settings) {
    QStringList items;
    // Reading stops at the first empty key, so with "1" and "2" set and "3" empty, two items come
    // back even if "4" holds a value.
    for (int n = 1; n <= MaxUrls; ++n) {
        const QString value = settings.ReadString(Section, QString::number(n), QString());
        if (value.isEmpty())
            break;
        items.append(value);
    }
    return items;
}

bool RememberUrl(QStringList& items, const QString& typed) {
    // A scheme alone, secure or not, is no address.
    QString rest = typed;
    for (const QLatin1String scheme : {QLatin1String("https://"), QLatin1String("http://")}) {
        const int at = rest.indexOf(scheme, 0, Qt::CaseInsensitive);
        if (at >= 0) {
            rest.remove(at, scheme.size());
            break;
        }
    }
    if (rest.trimmed().isEmpty())
        return false;
    if (items.contains(typed, Qt::CaseInsensitive))
        return false;
    items.prepend(typed);
    return true;
}

void WriteRecentUrls(TIniFile& settings, const QStringList& items) {
    try {
        // Only the keys for the items written are touched, and items past the 20th are dropped.
        for (int i = 0; i < items.size() && i < MaxUrls; ++i)
            settings.WriteString(Section, QString::number(i + 1), items[i]);
    } catch (const EIniFileError&) {
        // A settings file that cannot be written loses the new address silently.
    }
}

TOpenUrlForm::TOpenUrlForm(QWidget* parent, TIniFile* settings)
    : QDialog(parent), FSettings(settings) {
    TFormBuilder b(this, QStringLiteral("OpenUrlForm"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    b.Text(this, QStringLiteral("Caption"), QStringLiteral("Open from web"),
           [this](const QString& v) { setWindowTitle(v); });
    // Geometry is fixed in pixels; FormCreate moves the box if a translated label grows.
    setFixedSize(454, 159);

    auto* image = b.Add(new QLabel(this), QStringLiteral("Image"));
    image->setGeometry(16, 16, 32, 32);
    image->setPixmap(QApplication::windowIcon().pixmap(32, 32));

    auto* prompt = b.Begin(new QLabel(this), QStringLiteral("PromptLabel"));
    prompt->setGeometry(72, 16, 365, 41);
    prompt->setWordWrap(true);
    b.Text(prompt, QStringLiteral("Caption"),
           QStringLiteral("Type the Internet address of a Flash animation and the player will "
                          "open it for you."),
           [prompt](const QString& v) { prompt->setText(v); });
    b.End();

    FOpenLabel = b.Begin(new QLabel(this), QStringLiteral("OpenLabel"));
    FOpenLabel->setGeometry(16, 76, 36, 16);
    b.Text(FOpenLabel, QStringLiteral("Caption"), QStringLiteral("&Open:"),
           [this](const QString& v) {
               FOpenLabel->setText(v);
               FOpenLabel->adjustSize();
               // The label keeps at least its 36-pixel design width and a fixed height of 16.
               FOpenLabel->resize(qMax(36, FOpenLabel->width()), 16);
           });
    b.End();

    FUrlBox = b.Begin(new QComboBox(this), QStringLiteral("UrlBox"));
    FUrlBox->setGeometry(72, 72, 365, 24);
    FUrlBox->setEditable(true);
    // The box never adds typed text itself; FormClose inserts the accepted address.
    FUrlBox->setInsertPolicy(QComboBox::NoInsert);
    // Leaves room for all 20 remembered addresses plus one.
    FUrlBox->setMaxVisibleItems(MaxUrls + 1);
    b.Text(FUrlBox, QStringLiteral("Text"), QStringLiteral("http://"),
           [this](const QString& v) { FUrlBox->setEditText(v); });
    b.End();
    FOpenLabel->setBuddy(FUrlBox);

    auto* ok = b.Begin(new QPushButton(this), QStringLiteral("OkButton"));
    ok->setGeometry(241, 115, 93, 29);
    ok->setDefault(true);
    b.Text(ok, QStringLiteral("Caption"), QStringLiteral("OK"),
           [ok](const QString& v) { ok->setText(v); });
    b.End();
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* cancel = b.Begin(new QPushButton(this), QStringLiteral("CancelButton"));
    cancel->setGeometry(345, 115, 93, 29);
    b.Text(cancel, QStringLiteral("Caption"), QStringLiteral("Cancel"),
           [cancel](const QString& v) { cancel->setText(v); });
    b.End();
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Runs last, after the label's translated text has already resized it.
    FormCreate();
}

TOpenUrlForm::~TOpenUrlForm() {
    // Saving happens here, so items FormClose inserted are written too; a cancelled dialog writes
    // back the list as it was read.
    FormDestroy();
}

QString TOpenUrlForm::Address() const {
    return FUrlBox->currentText().trimmed();
}

void TOpenUrlForm::FormCreate() {
    if (FSettings) {
        const QString typed = FUrlBox->currentText();
        FUrlBox->addItems(ReadRecentUrls(*FSettings));
        // Adding items would otherwise show the first of them instead of the scheme.
        FUrlBox->setEditText(typed);
    }
    // A translated, wider label pushes the box to its right; the box's right edge stays.
    const int labelRight = FOpenLabel->x() + FOpenLabel->width();
    // For example, a label 70 pixels wide ends at 86, past the box's 72: the box moves to 88 and
    // shrinks from 365 to 349 pixels so that it still ends at 437.
    if (FUrlBox->x() < labelRight) {
        const int right = FUrlBox->x() + FUrlBox->width();
        FUrlBox->setGeometry(labelRight + 2, FUrlBox->y(), right - (labelRight + 2),
                             FUrlBox->height());
    }
}

void TOpenUrlForm::done(int result) {
    // Runs however the dialog closes: the OK button, Enter, Esc or the window's close box.
    setResult(result);
    FormClose();
    QDialog::done(result);
}

void TOpenUrlForm::FormClose() {
    // A rejected dialog leaves the list unchanged.
    if (result() != QDialog::Accepted)
        return;
    QStringList items;
    for (int i = 0; i < FUrlBox->count(); ++i)
        items.append(FUrlBox->itemText(i));
    const QString typed = FUrlBox->currentText();
    // The new address goes to the top of the box, matching RememberUrl's prepend to the list.
    if (RememberUrl(items, typed))
        FUrlBox->insertItem(0, typed);
    // Address reads the box's current text, so the typed text is put back after the insertion.
    FUrlBox->setEditText(typed);
}

void TOpenUrlForm::FormDestroy() {
    // Without a settings file nothing is saved.
    if (!FSettings)
        return;
    QStringList items;
    for (int i = 0; i < FUrlBox->count(); ++i)
        items.append(FUrlBox->itemText(i));
    WriteRecentUrls(*FSettings, items);
}
