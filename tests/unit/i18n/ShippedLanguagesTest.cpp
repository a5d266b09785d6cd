// The language files that ship with the player: complete, consistent and found for their locales.

#include "i18n/LoadLang.h"

#include "i18n/LangCharset.h"
#include "i18n/TranslateComponent.h"

#include <QDir>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// ZT_SOURCE_DIR is a string macro joined to the literal, so the files are read from the source
// tree.
const QString ShippedFolder = QStringLiteral(ZT_SOURCE_DIR "/language/");

// The keys of a section, in the form the reader finds them.
QSet<QString> SectionKeys(const TS4IniFile& reader, const QString& section) {
    QSet<QString> keys;
    bool inside = false;
    for (const QString& line : reader.Lines()) {
        // A header turns collection on or off. Only keys after a header equal to [section],
        // ignoring letter case and surrounding blanks, are gathered.
        if (line.startsWith(QLatin1Char('['))) {
            inside = line.trimmed().compare(QLatin1Char('[') + section + QLatin1Char(']'),
                                            Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // eq > 0 skips lines without an equals sign and lines that start with one. Keys are
        // upper-cased so files compare without regard to letter case, but blanks before the sign
        // stay part of the key.
        if (inside && eq > 0)
            keys.insert(line.left(eq).toUpper());
    }
    return keys;
}

// Each shipped file must have filled LANG details and be the file found for its locale. Its
// charset must be as listed, every built-in message key must get a decoded text, and its
// PlayerForm keys must be the same set as the first file's.
TEST(ShippedLanguages, CompleteAndFoundForTheirLocales) {
    const struct {
        const char* file;
        const char* locale;
        const char* name;
        int charset;
    } cases[] = {
        {"german.lng", "de_CH", "Deutsch", -1},
        {"french.lng", "fr_BE", "Français", -1},
        {"spanish.lng", "es_MX", "Español", -1},
        {"russian.lng", "ru_RU", "Русский", 204},
    };
    QSet<QString> firstKeys;
    for (const auto& c : cases) {
        const QString file = QString::fromLatin1(c.file);
        const QString path = ShippedFolder + file;
        const TLanguageInfo info = ReadLanguageInfo(path);
        EXPECT_EQ(info.Name, QString::fromUtf8(c.name)) << c.file;
        for (const QString& value : {info.Code, info.Author, info.Version, info.Description})
            EXPECT_FALSE(value.isEmpty() || value == QStringLiteral("??")) << c.file;
        EXPECT_EQ(FindLanguageForLocale(ShippedFolder, QLocale(QString::fromLatin1(c.locale))),
                  file);

        TS4IniFile reader(path);
        const int charset = ReadLanguageCharset(reader, -1);
        EXPECT_EQ(charset, c.charset) << c.file;
        // Set before ReadSectionLines so the section lines are decoded with the charset just read.
        reader.SetCharset(charset);

        // Every message of the table has a text; a missing one would show as a bare key.
        TTranslateComponent table;
        QStringList lines;
        reader.ReadSectionLines(QStringLiteral("PlayerForm"), lines);
        table.SetItems(lines);
        for (const QString& line : TTranslateComponent::BuiltInLines()) {
            const QString key = line.section(QLatin1Char('='), 0, 0);
            const QString text = table.TranslateString(key);
            // A text equal to its key means the lookup fell back to returning the key.
            EXPECT_NE(text, key) << c.file << " " << key.toStdString();
            EXPECT_FALSE(text.contains(QChar::ReplacementCharacter)) << c.file;
        }

        // Every file translates the same keys.
        const QSet<QString> keys = SectionKeys(reader, QStringLiteral("PlayerForm"));
        // The first file's keys become the reference. The final size check stops an empty or tiny
        // reference from letting every file pass.
        if (firstKeys.isEmpty())
            firstKeys = keys;
        EXPECT_EQ(keys, firstKeys) << c.file;
    }
    EXPECT_GT(firstKeys.size(), 60);
}

} // namespace
