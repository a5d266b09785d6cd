#pragma once
// The playlist as the list view PlayListView sees it: one row per entry with its title, an
// icon by file type, the description as tooltip, and the playing row in bold navy on light
// blue. The model also owns the view's selection, so that the helper's selected row, the
// view's selection and the rows stay in step here and nowhere else.

#include "playlist/PlayListHelper.h"

#include <QAbstractListModel>
#include <QHash>
#include <QIcon>
#include <QMimeDatabase>
#include <QPointer>
#include <vector>

class QAbstractItemView;
class QItemSelectionModel;

class TPlayListModel : public QAbstractListModel, public TPlayListObserver {
    Q_OBJECT
public:
    enum TRole { PathRole = Qt::UserRole + 1 };

    // Colours of the playing row.
    static QColor CurrentTextColor() { return QColor(0, 0, 128); }
    static QColor CurrentBackColor() { return QColor(208, 227, 255); }

    // The helper must outlive the model: the model listens to it until it is destroyed.
    explicit TPlayListModel(TPlayListHelper& helper, QObject* parent = nullptr);
    ~TPlayListModel() override;

    TPlayListHelper& Helper() const { return FHelper; }
    QItemSelectionModel* SelectionModel() const { return FSelection; }

    // Shows the list in view with this model and its selection: whole rows, one row at most,
    // no editing in place, rows draggable.
    void AttachView(QAbstractItemView* view);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Rows dragged inside the list: a row dropped on another lands just before it; a drop on
    // empty space, or with no row selected, does nothing.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

signals:
    // The selected row changed, by the user or by the program; NoRow when none is selected.
    void SelectedRowChanged(int row);

private:
    void BeginBulkChange() override;
    void EndBulkChange() override;
    void BeginBusy() override;
    void EndBusy() override;
    void RowsAboutToBeInserted(int first, int last) override;
    void RowsInserted() override;
    void RowsAboutToBeRemoved(int first, int last) override;
    void RowsRemoved() override;
    void RowAboutToBeMoved(int from, int before) override;
    void RowMoved() override;
    void LayoutAboutToChange() override;
    void LayoutChanged() override;
    void RowChanged(int row) override;
    void CurrentChanged() override;
    void ItemSelected(int row) override;

    void ShowSelection(int row);
    void ViewSelectionChanged();
    QIcon IconFor(const QString& path) const;

    TPlayListHelper& FHelper;
    QItemSelectionModel* FSelection;
    QPointer<QAbstractItemView> FView;
    int FBulkDepth = 0;
    bool FShowingSelection = false;
    // Entries of the persistent indexes while the order of the rows changes.
    std::vector<std::pair<QPersistentModelIndex, TEntryInfo*>> FLayoutEntries;
    QMimeDatabase FMimeDatabase;
    mutable QHash<QString, QIcon> FIcons;
};
