#pragma once
// The options dialog: the ".swf" association, one player or a new player per file, the
// interface language, the movie's background colour and the snapshot settings. It is made anew
// for each opening and filled by the main window; the main window applies its results after
// OK. The snapshot settings are taken over by the dialog itself when it closes with OK.

#include <QColor>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

class QCheckBox;
class QColorDialog;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TFormBuilder;

// The snapshot settings the dialog shows and changes.
struct TSnapshotOptions {
    int Format = 1; // 0 bitmap, 1 JPEG
    QString Folder;
    bool Ask = true;
};

class TOptionsForm : public QDialog {
    Q_OBJECT
public:
    explicit TOptionsForm(QWidget* parent = nullptr);
    ~TOptionsForm() override;

    // -1 selects the movie's own colour, else a colour 0xRRGGBB.
    void SetBackgroundChoice(int color);
    int BackgroundChoice() const;
    // "-1" when the language page was never shown, "" for the built-in English, else the file.
    QString SelectedLanguageFile() const;

    // Read by the snapshot page at its first showing; written at a successful OK when the page
    // was shown.
    TSnapshotOptions Snapshot;
    bool SnapPageFilled() const { return FSnapPageFilled; }

    // The folder the language list is read from; the player's language folder by default.
    QString LanguageFolder;
    // The language file in force ("" for English), preselected in the list.
    QString CurrentLangFile;

    // The pickers, replaceable where no person answers them. Each returns false on Cancel.
    std::function<bool(QWidget* parent, QColor& color)> ChooseColor;
    std::function<bool(QWidget* parent, const QString& start, QString& folder)> BrowseForFolder;

    // Components, by their names.
    QTreeWidget* NavTreeView = nullptr;
    QStackedWidget* PC = nullptr;
    QWidget* GenTabSheet = nullptr;
    QWidget* LangTabSheet = nullptr;
    QWidget* ColorTabSheet = nullptr;
    QWidget* SnapTabSheet = nullptr;
    QCheckBox* SWFBox = nullptr;
    QLabel* SwfAssocLabel = nullptr;
    QRadioButton* OpenInSameButton = nullptr;
    QRadioButton* OpenInNewButton = nullptr;
    QComboBox* LangBox = nullptr;
    QLabel* FLabel = nullptr;
    QLabel* AuthLabel = nullptr;
    QLabel* VerLabel = nullptr;
    QLabel* DLabel = nullptr;
    QLabel* LangHowtoLabel = nullptr;
    QRadioButton* DefColorRB = nullptr;
    QRadioButton* CustomColorRB = nullptr;
    QFrame* ColorPreviewPanel = nullptr;
    QPushButton* ChangeColorButton = nullptr;
    QComboBox* SnapFormatBox = nullptr;
    QRadioButton* SnapAskRB = nullptr;
    QRadioButton* SnapFolderRB = nullptr;
    QLineEdit* SnapFolderEdit = nullptr;
    QPushButton* SnapFolderButton = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // Handlers, public for the main window and tests.
    void NavTreeViewChange();
    void LangTabSheetShow();
    void LangBoxChange();
    void LangHowtoLabelClick();
    void ColorsRBClick();
    void UpdateColorControls();
    void ChangeColorButtonClick();
    void SnapTabSheetShow();
    void SnapRBClick(QObject* sender);
    void SnapFolderButtonClick();
    // Checks and takes over the snapshot page at OK; false keeps the dialog open.
    bool FormClose();

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildForm();
    void BuildGeneralPage(TFormBuilder& b);
    void BuildLangPage(TFormBuilder& b);
    void BuildColorPage(TFormBuilder& b);
    void BuildSnapPage(TFormBuilder& b);
    void FormCreate();
    void FormShow();
    void ShowPage(int index);
    QColor PreviewColor() const;
    void SetPreviewColor(const QColor& color);

    QStringList FLangFiles;
    bool FLangPageFilled = false;
    bool FSnapPageFilled = false;
    int FSnapPageIndex = -1;
    bool FShownOnce = false;
    struct TLangTexts {
        QString File, Author, Version, Description;
    };
    std::vector<TLangTexts> FLangTexts;
};
