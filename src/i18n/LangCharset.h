#pragma once
// Character sets of language files: the font character-set names a file may declare and their
// numbers, and the conversion of a file's bytes to text in the code page of its character set.

#include <QByteArray>
#include <QString>

// The number of "<name>_CHARSET" (letter case ignored); false for a name not in the table.
bool CharsetFromName(const QString& name, int& charset);

// The byte a font receives: only the low 8 bits of a character set count.
inline int FontCharset(int charset) {
    return charset & 0xFF;
}

// The iconv name of the code page for a character set (its font byte), or an empty array for
// the Western default (ANSI, DEFAULT, SYMBOL, unknown numbers and -1).
QByteArray CodePageOfCharset(int charset);

// The text of a language file. Bytes that form valid UTF-8 are read as UTF-8 whatever the
// character set (a byte-order mark is kept as a character); otherwise they are converted from
// the character set's code page, Windows-1252 by default. Undecodable bytes become U+FFFD.
QString DecodeLanguageText(const QByteArray& bytes, int charset);
