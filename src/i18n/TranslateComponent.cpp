/*
 * Keeps the message table as "Key=Text" lines and answers lookups through a hash from the
 * upper-cased key to the line's index. The hash is built lazily: SetItems only marks it stale, and
 * the first TranslateString after a change rebuilds it. A file-level pointer names the instance
 * that the free TranslateString asks, and its destructor withdraws it. Before any instance is made
 * current, a function-local instance holding the built-in lines answers instead.
 */
#include "i18n/TranslateComponent.h"

namespace {

// Not owning; set only by MakeCurrent and cleared only by the destructor of the instance it points
// to.
TTranslateComponent* currentTable = nullptr;

// Keys compare upper-cased; Qt's full Unicode upper-casing covers what a code page would.
QString KeyOf(const QString& key) {
    // The index and every lookup both pass through this, so "cantopen" finds the line
    // "CantOpen=...".
    return key.toUpper();
}

} // namespace

TTranslateComponent::TTranslateComponent(QObject* owner) : QObject(owner) {
    setObjectName(QStringLiteral("Lang"));
    // FIndexValid starts false, so the first lookup builds the index from these lines.
    FItems = BuiltInLines();
}

TTranslateComponent::~TTranslateComponent() {
    if (currentTable == this)
        currentTable = nullptr;
}

QStringList TTranslateComponent::BuiltInLines() {
    return {
        QStringLiteral("PluginNotFound=Zentrope requires Macromedia Flash Player plugin, which is "
                       "not found at this system. Go to the Macromedia site to download and "
                       "install plugin?"),
        QStringLiteral("PluginRequired=Macromedia Flash Player plugin required for running this "
                       "software. Install it first. Program will be terminated now."),
        QStringLiteral("PlayingState=Playing"),
        QStringLiteral("PausedState=Paused"),
        QStringLiteral("StoppedState=Stopped"),
        QStringLiteral("CantOpen=Cannot open file \"%s\". It seems it is not Macromedia Flash "
                       "file."),
        QStringLiteral("PlaylistsFilter=Zentrope playlists"),
        QStringLiteral("NeedRestart=Zentrope will needed to be restarted for the language "
                       "changes to take effect. Restart it now?"),
        QStringLiteral("OpeningStatus=Opening movie \"%s\".."),
        QStringLiteral("ReplaceQ=File %s already exists. Do you want to replace it?"),
        QStringLiteral("SavePlaylistQ=Playlist \"%s\" was modified. Do you want to save it?"),
        QStringLiteral("InstallSSQ=Are you sure you want to set the Zentrope with current "
                       "playlist as your screen saver?"),
        QStringLiteral("SSInstalled=Screen saver installed successfully."),
    };
}

void TTranslateComponent::SetItems(const QStringList& lines) {
    // Comparing the joined text means an identical list keeps the index and its valid flag.
    if (lines.join(QLatin1Char('\n')) == FItems.join(QLatin1Char('\n')))
        return;
    FItems = lines;
    // The index is not rebuilt here; the next TranslateString does it once, however many SetItems
    // calls come first.
    FIndexValid = false;
}

void TTranslateComponent::RebuildIndex() const {
    FIndex.clear();
    for (int i = 0; i < FItems.size(); ++i) {
        // The first "=" splits the line, so "A=b=c" has the key "A" and the text "b=c".
        const qsizetype eq = FItems[i].indexOf(QLatin1Char('='));
        // A line without "=" gets no index entry and can never be found.
        if (eq < 0)
            continue;
        // A later line with the same key wins.
        FIndex.insert(KeyOf(FItems[i].left(eq)), i);
    }
    FIndexValid = true;
}

QString TTranslateComponent::TranslateString(const QString& key, bool keyIfMissing) const {
    if (!FIndexValid)
        RebuildIndex();
    QString text;
    const auto it = FIndex.constFind(KeyOf(key));
    if (it != FIndex.constEnd()) {
        const QString& line = FItems[it.value()];
        // A line "Key=" gives an empty text, which the check below turns into the key when
        // keyIfMissing is set.
        text = line.mid(line.indexOf(QLatin1Char('=')) + 1);
    }
    if (text.isEmpty() && keyIfMissing)
        return key;
    return text;
}

TTranslateComponent* TTranslateComponent::Current() {
    return currentTable;
}

void TTranslateComponent::MakeCurrent() {
    currentTable = this;
}

QString TranslateString(const QString& key) {
    if (currentTable)
        return currentTable->TranslateString(key, true);
    // Built once, on the first call made while no instance is current; C++ makes that first
    // construction run only once.
    static const TTranslateComponent builtIn;
    return builtIn.TranslateString(key, true);
}
