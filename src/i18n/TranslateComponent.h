#pragma once
// The table of texts the program composes at run time (message boxes, state words, status
// texts). Each line is "Key=Text"; keys match without regard to letter case. The one instance
// lives on the main window under the name "Lang"; TranslateString reaches it from anywhere.

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class TTranslateComponent : public QObject {
    Q_OBJECT
public:
    explicit TTranslateComponent(QObject* owner = nullptr);
    ~TTranslateComponent() override;

    // The English lines stored with the main window, in their order.
    static QStringList BuiltInLines();

    QStringList Items() const { return FItems; }
    // Replaces the lines in one batch; equal lines (letter case counts) change nothing.
    void SetItems(const QStringList& lines);

    // The text of the line whose key matches; an unknown key or an empty text gives the key
    // itself when keyIfMissing is set, else the empty string.
    QString TranslateString(const QString& key, bool keyIfMissing = true) const;

    // The instance in force for the process (the main window's "Lang"), or null.
    static TTranslateComponent* Current();
    // Makes this the instance TranslateString(key) asks; the destructor withdraws it.
    void MakeCurrent();

private:
    void RebuildIndex() const;

    QStringList FItems;
    mutable QHash<QString, int> FIndex;
    mutable bool FIndexValid = false;
};

// Looks the key up in the process's message table; a missing key shows the key itself. Before
// the main window exists, the built-in English lines answer.
QString TranslateString(const QString& key);
