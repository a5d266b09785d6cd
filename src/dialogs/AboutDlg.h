#pragma once
// "About Zentrope": product name and version, the maker's notice, links to the maker's site,
// the engine plugin's report and the scrolling credits.

#include <QDialog>
#include <QPointer>

class QFrame;
class QLabel;
class QPushButton;
class TCreditsScroller;

// The credits as one text of CR LF separated lines.
QString CreditsText();

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);
    ~TAboutForm() override;

    // The main window sets the plugin report's label to its command's caption.
    void SetFlashVerCaption(const QString& caption);
    QLabel* FlashVerLabel() const { return FFlashVerLabel; }
    QLabel* VerLabel() const { return FVerLabel; }
    QPushButton* CredButton() const { return FCredButton; }
    TCreditsScroller* Credits() const;

    // What a link label does, by its tag (0..3 web pages, 4 the plugin report).
    void UrlLabelClick(int tag);
    void CredButtonClick();

    // The address each web link label opens.
    static QString LinkAddress(int tag);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void CreditsClick();

    QFrame* FBackPanel = nullptr;
    QLabel* FVerLabel = nullptr;
    QLabel* FFlashVerLabel = nullptr;
    QLabel* FCopyLabel = nullptr;
    QLabel* FSiteLabel = nullptr;
    QPushButton* FCredButton = nullptr;
    QPointer<TCreditsScroller> FCredits;
    bool FShown = false;
};
