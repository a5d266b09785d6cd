/*
 * Adapts the helper to Qt item views as a flat list model, and as the helper's observer turns each
 * notification into the matching row, move, layout or dataChanged call. A bulk change becomes a
 * model reset. While FBulkDepth is above zero, the per-row calls are skipped because the reset
 * covers them. One selection model, owned here, is shared with the attached view. ShowSelection
 * pushes the helper's choice to the view, ViewSelectionChanged pushes the user's choice back, and
 * FShowingSelection keeps the first from echoing into the second. Drag and drop only moves a row
 * within the same model.
 */
#include "playlist/PlayListModel.h"

#include "playlist/PlayListFormat.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFont>
#include <QItemSelectionModel>
#include <QListView>
#include <QMimeData>
#include <QStyle>
#include <QTreeView>

namespace {

// Cursor calls need a GUI application; under a plain QCoreApplication they are skipped.
bool HasGui() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// A dragged row: the model it came from and its row, so that another window's rows are refused.
const QString RowMimeType = QStringLiteral("application/x-zentrope-playlist-row");

int SelectedRowOrNone(int row, int count) {
    return row >= 0 && row < count ? row : NoRow;
}

} // namespace

// Registers itself as the helper's only observer, replacing any earlier one.
TPlayListModel::TPlayListModel(TPlayListHelper& helper, QObject* parent)
    : QAbstractListModel(parent), FHelper(helper), FSelection(new QItemSelectionModel(this, this)) {
    FHelper.SetObserver(this);
    connect(FSelection, &QItemSelectionModel::selectionChanged, this,
            &TPlayListModel::ViewSelectionChanged);
}

// Detaches so the helper stops calling into this model.
TPlayListModel::~TPlayListModel() {
    FHelper.SetObserver(nullptr);
}

void TPlayListModel::AttachView(QAbstractItemView* view) {
    FView = view;
    view->setModel(this);
    // The view does not delete a selection model it drops, so the old one is disposed of here
    // unless it is the shared one.
    QItemSelectionModel* own = view->selectionModel();
    view->setSelectionModel(FSelection);
    if (own && own != FSelection)
        own->deleteLater();
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setDragEnabled(true);
    view->setAcceptDrops(true);
    view->setDragDropMode(QAbstractItemView::DragDrop);
    view->setDefaultDropAction(Qt::MoveAction);
    // Every point over a row counts as a drop on that row.
    view->setDragDropOverwriteMode(true);
    if (auto* list = qobject_cast<QListView*>(view))
        list->setUniformItemSizes(true);
    if (auto* tree = qobject_cast<QTreeView*>(view)) {
        tree->setHeaderHidden(true);
        tree->setRootIsDecorated(false);
        tree->setUniformRowHeights(true);
    }
    // Shows the helper's present selection in the newly attached view.
    ShowSelection(FHelper.SelectedRow());
}

int TPlayListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : FHelper.EntryCount();
}

QVariant TPlayListModel::data(const QModelIndex& index, int role) const {
    const TEntryInfo* entry = index.isValid() ? FHelper.Entry(index.row()) : nullptr;
    if (!entry)
        return QVariant();
    // The playing entry is drawn bold in the view's font with its own colours. The tooltip shows
    // the description with CR LF turned into LF, or the title when there is no description.
    const bool current = entry == FHelper.CurrentEntry();
    switch (role) {
    case Qt::DisplayRole:
        return entry->Title();
    case Qt::ToolTipRole:
        if (entry->Description().isEmpty())
            return entry->Title();
        return QString(entry->Description()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    case Qt::DecorationRole: {
        const QIcon icon = IconFor(entry->Path());
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    case Qt::FontRole:
        if (current) {
            QFont font = FView ? FView->font() : QFont();
            font.setBold(true);
            return font;
        }
        return QVariant();
    case Qt::ForegroundRole:
        return current ? QVariant(CurrentTextColor()) : QVariant();
    case Qt::BackgroundRole:
        return current ? QVariant(CurrentBackColor()) : QVariant();
    case PathRole:
        return entry->Path();
    default:
        return QVariant();
    }
}

Qt::ItemFlags TPlayListModel::flags(const QModelIndex& index) const {
    // The space below the rows accepts drops too, but dropMimeData refuses any drop that has no
    // row as its parent.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
           Qt::ItemIsDropEnabled | Qt::ItemNeverHasChildren;
}

QStringList TPlayListModel::mimeTypes() const {
    return {RowMimeType};
}

QMimeData* TPlayListModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty() || !indexes.front().isValid())
        return nullptr;
    // Only the first index is carried. The payload is this model's address, a space and the row
    // number, which DraggedRow reads back.
    auto* data = new QMimeData;
    data->setData(RowMimeType, QByteArray::number(reinterpret_cast<quintptr>(this)) + ' ' +
                                   QByteArray::number(indexes.front().row()));
    return data;
}

namespace {

// The dragged row when data comes from model, else NoRow.
int DraggedRow(const QMimeData* data, const TPlayListModel* model) {
    if (!data || !data->hasFormat(RowMimeType))
        return NoRow;
    const QList<QByteArray> parts = data->data(RowMimeType).split(' ');
    bool ok = false;
    // The address must be this model's and the row must still be in range, so data from another
    // model or a stale row gives NoRow.
    if (parts.size() != 2 || parts[0].toULongLong(&ok) != reinterpret_cast<quintptr>(model) || !ok)
        return NoRow;
    const int row = parts[1].toInt(&ok);
    return ok && row >= 0 && row < model->rowCount() ? row : NoRow;
}

} // namespace

bool TPlayListModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                     int column, const QModelIndex& parent) const {
    // The drop position plays no part here; only the payload decides.
    return DraggedRow(data, this) != NoRow;
}

bool TPlayListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                  const QModelIndex& parent) {
    const int dragged = DraggedRow(data, this);
    // In overwrite mode, the row under the cursor arrives as parent and the dragged row is moved
    // before it. Example: dropping row 0 of A, B, C, D on row 2 gives B, A, C, D.
    if (dragged == NoRow || FHelper.SelectedRow() == NoRow || !parent.isValid())
        return false;
    FHelper.MoveEntry(dragged, parent.row());
    return true;
}

// The icon comes from the file name alone: the file itself is never touched.
QIcon TPlayListModel::IconFor(const QString& path) const {
    QString typeName;
    QString genericName;
    if (IsWebAddress(path)) {
        typeName = QStringLiteral("text-html");
        genericName = typeName;
    } else {
        const QMimeType type =
            FMimeDatabase.mimeTypeForFile(FileNamePart(path), QMimeDatabase::MatchExtension);
        typeName = type.iconName();
        genericName = type.genericIconName();
    }
    // Icons are cached by theme icon name, so entries of one type share one lookup. A missing
    // theme icon falls back to the generic one, and then, in a widget application, to the style's
    // file icon.
    auto found = FIcons.constFind(typeName);
    if (found != FIcons.constEnd())
        return *found;
    QIcon icon = QIcon::fromTheme(typeName, QIcon::fromTheme(genericName));
    if (icon.isNull()) {
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
            icon = app->style()->standardIcon(QStyle::SP_FileIcon);
    }
    FIcons.insert(typeName, icon);
    return icon;
}

void TPlayListModel::BeginBulkChange() {
    // Nested bulk changes are counted; only the outermost one starts the busy cursor and the reset
    // and stops painting.
    if (FBulkDepth++ > 0)
        return;
    BeginBusy();
    beginResetModel();
    if (FView)
        FView->setUpdatesEnabled(false);
}

void TPlayListModel::EndBulkChange() {
    // Only the outermost end finishes the reset, re-enables painting and shows the final
    // selection, once.
    if (--FBulkDepth > 0)
        return;
    endResetModel();
    if (FView)
        FView->setUpdatesEnabled(true);
    ShowSelection(FHelper.SelectedRow());
    EndBusy();
}

void TPlayListModel::BeginBusy() {
    if (HasGui())
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void TPlayListModel::EndBusy() {
    if (HasGui())
        QGuiApplication::restoreOverrideCursor();
}

void TPlayListModel::RowsAboutToBeInserted(int first, int last) {
    // Each single-row notification is dropped during a bulk change, because the pending reset
    // already covers it.
    if (FBulkDepth == 0)
        beginInsertRows(QModelIndex(), first, last);
}

void TPlayListModel::RowsInserted() {
    if (FBulkDepth == 0)
        endInsertRows();
}

void TPlayListModel::RowsAboutToBeRemoved(int first, int last) {
    if (FBulkDepth == 0)
        beginRemoveRows(QModelIndex(), first, last);
}

void TPlayListModel::RowsRemoved() {
    if (FBulkDepth == 0)
        endRemoveRows();
}

void TPlayListModel::RowAboutToBeMoved(int from, int before) {
    // The helper's before index is the destination beginMoveRows expects, counted in the layout
    // before the move. The helper never sends before equal to from or from+1.
    if (FBulkDepth == 0)
        beginMoveRows(QModelIndex(), from, from, QModelIndex(), before);
}

void TPlayListModel::RowMoved() {
    if (FBulkDepth == 0)
        endMoveRows();
}

void TPlayListModel::LayoutAboutToChange() {
    if (FBulkDepth > 0)
        return;
    // Each persistent index is paired with the entry it shows before the reorder.
    emit layoutAboutToBeChanged();
    FLayoutEntries.clear();
    for (const QModelIndex& index : persistentIndexList())
        FLayoutEntries.emplace_back(index, FHelper.Entry(index.row()));
}

void TPlayListModel::LayoutChanged() {
    if (FBulkDepth > 0)
        return;
    for (const auto& [index, entry] : FLayoutEntries)
        changePersistentIndex(index, entry ? this->index(entry->Row()) : QModelIndex());
    FLayoutEntries.clear();
    emit layoutChanged();
}

void TPlayListModel::RowChanged(int row) {
    if (FBulkDepth == 0)
        emit dataChanged(index(row), index(row));
}

void TPlayListModel::CurrentChanged() {
    // All rows are reported, because the old and new playing rows both change their look and the
    // old one is not known here.
    if (FBulkDepth == 0 && FHelper.EntryCount() > 0)
        emit dataChanged(index(0), index(FHelper.EntryCount() - 1));
}

void TPlayListModel::ItemSelected(int row) {
    // During a bulk change the selection is shown once, at its end.
    if (FBulkDepth == 0)
        ShowSelection(row);
}

void TPlayListModel::ShowSelection(int row) {
    // Set around the change so that ViewSelectionChanged ignores the signals it causes; a row out
    // of range is reported as NoRow.
    FShowingSelection = true;
    if (row >= 0 && row < rowCount()) {
        const QModelIndex target = index(row);
        FSelection->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
        if (FView)
            FView->scrollTo(target, QAbstractItemView::EnsureVisible);
    } else {
        FSelection->clear();
    }
    FShowingSelection = false;
    emit SelectedRowChanged(SelectedRowOrNone(row, rowCount()));
}

void TPlayListModel::ViewSelectionChanged() {
    if (FShowingSelection)
        return;
    // The user's choice, the first selected row or NoRow when cleared, is stored in the helper
    // without a reply to the view.
    const QModelIndexList rows = FSelection->selectedRows();
    const int row = rows.isEmpty() ? NoRow : rows.front().row();
    FHelper.SetSelectedRow(row);
    emit SelectedRowChanged(row);
}
