#pragma once
// The dialog that edits one playlist entry: its title, description and execute mode, and the
// name of its file, which it renames on disk. Built like every window of the player, so that
// language files translate it (section "EntryPropsForm").

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TEntryInfo;

class TEntryPropsForm : public QDialog {
    Q_OBJECT
public:
    explicit TEntryPropsForm(QWidget* parent = nullptr);

    // The execute check boxes are shown exactly when programs may be started.
    void SetAllowExecute(bool on);
    void SetEntry(TEntryInfo* entry);

    // Components, by their names.
    QLabel* Label1 = nullptr;
    QLineEdit* FullPathEdit = nullptr;
    QLabel* TitleLabel = nullptr;
    QLineEdit* TitleEdit = nullptr;
    QLabel* FNLabel = nullptr;
    QLineEdit* FNEdit = nullptr;
    QToolButton* LinkButton = nullptr;
    QLabel* DescLabel = nullptr;
    QPlainTextEdit* DescMemo = nullptr;
    QCheckBox* ExecCheckBox = nullptr;
    QCheckBox* WaitCheckBox = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

public slots:
    // OK: applies the edits and renames the file; the dialog stays open when the rename is
    // declined or fails.
    void accept() override;

private:
    void BuildForm();
    void TitleEditChange();
    void FNEditChange();
    void ExecCheckBoxClick();
    // Renames the entry's file when its name was changed; false keeps the dialog open.
    bool RenameEntryFile();

    TEntryInfo* FEntry = nullptr;
    QString FFolder;
    QString FExtension;
    bool FAllowExecute = false;
    bool FLinking = false;
};
