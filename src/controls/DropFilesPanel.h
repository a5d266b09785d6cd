#pragma once
// A panel that accepts files dropped from a file manager (a "text/uri-list" of local files) and
// hands them to OnDropFiles, marked as dropped on the panel; without a handler a drop does
// nothing.

#include <QFrame>
#include <QStringList>
#include <functional>

class QDropEvent;
class QMimeData;

// Target of a drop made on a TDropFilesPanel, as its handler receives it.
constexpr int DropOnPanel = 123;

// One drop: its files in the order the drop delivered them.
struct TDropFilesMessage {
    QStringList Files;
    int Target = 0; // DropOnPanel for a drop on the panel
};

// The local files of a drag; empty when it carries none.
QStringList DroppedFiles(const QMimeData* data);
// Accepts a drag or drop of local files as a copy (never a move: the file manager would delete
// the files); false when the event carries none.
bool AcceptFileDrag(QDropEvent* event);

class TDropFilesPanel : public QFrame {
    Q_OBJECT
public:
    explicit TDropFilesPanel(QWidget* parent = nullptr);

    std::function<void(TDropFilesMessage& message)> OnDropFiles;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
