/*
 * Keeps most-recently-used path lists and shows them as menu items. TRecentList holds the paths,
 * newest first, and reads and writes them in the settings file. TRecentFiles keeps one QAction per
 * path in FItems, in the same order as the list. Each change to the list is returned as a TChange,
 * and AddRecent uses it to drop and insert just the affected menu items instead of rebuilding
 * them. A click is traced back to a path by the item's position after the anchor, so the menu
 * order and the list order must stay equal.
 */
#include "playlist/RecentFiles.h"

#include "app/IniFile.h"
#include "app/StrUtils.h"

#include <QDir>
#include <QAction>
#include <QMenu>

#include <algorithm>

namespace {

const QString CountKey = QStringLiteral("Count");

// Keys run "Item0", "Item1", ... by the path's index in the list, so Load and Save agree on the
// order.
QString ItemKey(int index) {
    return QStringLiteral("Item") + QString::number(index);
}

// An ampersand of a path is shown as it is, not taken as a menu accelerator.
QString MenuCaption(const QString& path) {
    // The menu takes a doubled ampersand as a literal one, so "a&b.swf" becomes "a&&b.swf".
    return ShortenPath(path).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

QString ShortenPath(const QString& path) {
    // A 60-character path becomes 20 + 3 + 21 = 44 characters, so a shortened caption is never
    // longer than one left as it is.
    if (path.size() <= 45)
        return path;
    return path.left(20) + QStringLiteral("...") + path.right(21);
}

TRecentList::TRecentList(int maximum) : FMaximum(std::max(1, maximum)) {}

int TRecentList::IndexOf(const QString& path) const {
    // File names on this system are case-sensitive: another spelling is another file.
    return static_cast<int>(FPaths.indexOf(path));
}

void TRecentList::Load(const TIniFile& ini, const QString& section) {
    FPaths.clear();
    // The stored count is capped at the maximum before any item is read. An empty value or a
    // duplicate still uses up one of those slots, so fewer paths than the count may load.
    const int count = std::min(FMaximum, ini.ReadInteger(section, CountKey, 0));
    for (int k = 0; k < count; ++k) {
        QString path = ini.ReadString(section, ItemKey(k), QString());
        // Absolute paths written by older versions may hold "." and ".." parts.
        if (path.startsWith(QLatin1Char('/')))
            path = QDir::cleanPath(path);
        // A duplicate is checked after cleaning, so "/a/./b.swf" and "/a/b.swf" load as one path.
        if (!path.isEmpty() && IndexOf(path) < 0)
            FPaths.append(path);
    }
}

void TRecentList::Save(TIniFile& ini, const QString& section) const {
    ini.WriteInteger(section, CountKey, static_cast<int>(FPaths.size()));
    for (int k = 0; k < FPaths.size(); ++k)
        ini.WriteString(section, ItemKey(k), FPaths[k]);
}

TRecentList::TChange TRecentList::Add(const QString& given) {
    // One file, one item: "a/../b.swf" and "b.swf" are the same file.
    const QString path = AbsoluteCleanPath(given);
    TChange change;
    const int old = IndexOf(path);
    // A path that is already first changes nothing, and Changed stays false.
    if (old == 0 || path.isEmpty())
        return change;
    change.Changed = true;
    // After the prepend every older index has moved up by one, so the older copy at old now sits
    // at old + 1.
    FPaths.prepend(path);
    if (old > 0) {
        FPaths.removeAt(old + 1);
        // Removed is reported in the indexes from before the insertion, which are the indexes
        // FItems still uses.
        change.Removed = old;
    } else if (FPaths.size() > FMaximum) {
        // With a maximum of 5, the prepend leaves 6 paths. The dropped last path had index 4
        // before the insertion, which is 6 - 2.
        change.Removed = static_cast<int>(FPaths.size()) - 2;
        FPaths.removeLast();
    }
    return change;
}

TRecentFiles::TRecentFiles(QMenu* menu, QAction* anchor, int placeholderTag, int maximum,
                           const QString& section, TIniFile* ini, QObject* parent)
    : QObject(parent), FMenu(menu), FAnchor(anchor), FPlaceholderTag(placeholderTag),
      FSection(section), FIni(ini), FList(maximum) {
    LoadRecent();
}

void TRecentFiles::LoadRecent() {
    // The old items are taken out of the menu before reloading, so calling this again does not
    // duplicate them.
    for (QAction* item : FItems) {
        FMenu->removeAction(item);
        delete item;
    }
    FItems.clear();
    if (FIni)
        FList.Load(*FIni, FSection);
    for (int k = 0; k < FList.Paths().size(); ++k)
        FItems.append(NewItem(FList.Paths()[k], k));
    ApplyPlaceholderRule();
}

void TRecentFiles::SaveRecent() const {
    if (FIni)
        FList.Save(*FIni, FSection);
}

void TRecentFiles::AddRecent(const QString& path) {
    const TRecentList::TChange change = FList.Add(path);
    if (!change.Changed)
        return;
    if (change.Removed >= 0) {
        // FItems has not shifted yet, so the index from before the insertion picks the item of the
        // dropped path.
        QAction* gone = FItems.takeAt(change.Removed);
        FMenu->removeAction(gone);
        delete gone;
    }
    FItems.prepend(NewItem(FList.Paths().front(), 0));
    ApplyPlaceholderRule();
}

QAction* TRecentFiles::NewItem(const QString& path, int position) {
    auto* item = new QAction(MenuCaption(path), this);
    connect(item, &QAction::triggered, this, [this, item] { RecentClick(item); });
    // Directly after the anchor and the items before this one.
    const QList<QAction*> actions = FMenu->actions();
    // An index past the end of the menu passes nullptr to insertAction, which appends the item.
    const qsizetype at = actions.indexOf(FAnchor) + 1 + position;
    FMenu->insertAction(at < actions.size() ? actions[at] : nullptr, item);
    return item;
}

void TRecentFiles::RecentClick(QAction* item) {
    const QList<QAction*> actions = FMenu->actions();
    // The path is found by the item's menu position counted from the anchor. Items of other code
    // placed between the anchor and these items would shift every lookup.
    const qsizetype k = actions.indexOf(item) - actions.indexOf(FAnchor) - 1;
    if (k >= 0 && k < FList.Paths().size() && OnOpen)
        OnOpen(FList.Paths()[k]);
}

void TRecentFiles::ApplyPlaceholderRule() {
    // Placeholders are found by the integer in their action data. deleteLater defers their
    // deletion past the current event.
    if (FPlaceholderTag == 0 || FMenu->actions().size() <= 2)
        return;
    for (QAction* action : FMenu->actions()) {
        if (action->data().isValid() && action->data().toInt() == FPlaceholderTag) {
            FMenu->removeAction(action);
            action->deleteLater();
        }
    }
}
