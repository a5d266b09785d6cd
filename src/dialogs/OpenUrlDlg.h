#pragma once
// "Open from web": asks for the address of a movie and offers the addresses used before,
// which live in the settings file's section "RecentUrls" (at most 20, newest first).

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class TIniFile;

// The recent addresses: keys "1".."20" until the first empty or missing one.
QStringList ReadRecentUrls(const TIniFile& settings);
// Remembers the text typed when the dialog closed with OK: a bare scheme or blank text is not
// remembered, and an address already listed (any letter case) keeps its place. True when added.
bool RememberUrl(QStringList& items, const QString& typed);
// Writes the first 20 items under "1".."20"; a failed write ends the writing silently.
void WriteRecentUrls(TIniFile& settings, const QStringList& items);

class TOpenUrlForm : public QDialog {
    Q_OBJECT
public:
    // settings may be null: nothing is read or written then.
    TOpenUrlForm(QWidget* parent, TIniFile* settings);
    ~TOpenUrlForm() override;

    // The address to open: the box's text trimmed of blanks.
    QString Address() const;
    QComboBox* UrlBox() const { return FUrlBox; }

    void done(int result) override;

private:
    void FormCreate();
    void FormClose();
    void FormDestroy();

    TIniFile* FSettings;
    QLabel* FOpenLabel = nullptr;
    QComboBox* FUrlBox = nullptr;
};
