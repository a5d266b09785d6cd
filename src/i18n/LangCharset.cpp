/*
 * Maps the character-set names and numbers a language file may declare to iconv code pages, and
 * decodes the file's bytes. DecodeLanguageText tries strict UTF-8 first. Only when that fails does
 * it go through CodePageOfCharset to Convert, which runs iconv in fixed output chunks and marks
 * each bad byte with a replacement character.
 */
#include "i18n/LangCharset.h"

#include <QStringDecoder>
#include <cerrno>
#include <iconv.h>
#include <memory>

namespace {

struct TCharsetDef {
    const char* name;
    int number;
    const char* codePage; // iconv name; null for the Western default
};

// Numbers are compared with a charset's low 8 bits, so only values 0 to 255 appear. A null code
// page sends decoding to the Windows-1252 default.
const TCharsetDef Charsets[] = {
    {"ANSI_CHARSET", 0, nullptr},           {"DEFAULT_CHARSET", 1, nullptr},
    {"SYMBOL_CHARSET", 2, nullptr},         {"MAC_CHARSET", 77, "MACINTOSH"},
    {"SHIFTJIS_CHARSET", 128, "SHIFT_JIS"}, {"HANGEUL_CHARSET", 129, "CP949"},
    {"JOHAB_CHARSET", 130, "JOHAB"},        {"GB2312_CHARSET", 134, "GBK"},
    {"CHINESEBIG5_CHARSET", 136, "BIG5"},   {"GREEK_CHARSET", 161, "CP1253"},
    {"TURKISH_CHARSET", 162, "CP1254"},     {"HEBREW_CHARSET", 177, "CP1255"},
    {"ARABIC_CHARSET", 178, "CP1256"},      {"BALTIC_CHARSET", 186, "CP1257"},
    {"RUSSIAN_CHARSET", 204, "CP1251"},     {"THAI_CHARSET", 222, "CP874"},
    {"EASTEUROPE_CHARSET", 238, "CP1250"},  {"OEM_CHARSET", 255, "CP437"},
};

// Code pages that compose characters (Windows-1255) hold the last one back until flushed.
void Flush(iconv_t cd, QByteArray& out) {
    char buffer[64];
    char* o = buffer;
    size_t oLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &o, &oLeft);
    out.append(buffer, o - buffer);
}

// Converts with iconv; a byte that starts no valid sequence becomes U+FFFD and is passed over.
QString Convert(const QByteArray& bytes, const char* codePage) {
    iconv_t cd = iconv_open("UTF-8", codePage);
    // When iconv knows no such code page, the bytes are taken as Latin-1.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return QString::fromLatin1(bytes);
    std::unique_ptr<void, int (*)(iconv_t)> guard(cd, iconv_close);
    QByteArray out;
    char buffer[4096];
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    while (inLeft > 0) {
        char* o = buffer;
        size_t oLeft = sizeof buffer;
        const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buffer, o - buffer);
        // E2BIG only means the output buffer is full, so the loop drains it and goes on.
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // EILSEQ or EINVAL (a sequence cut off by the end of the file).
            Flush(cd, out);
            out.append("\xEF\xBF\xBD");
            ++in;
            --inLeft;
        }
    }
    Flush(cd, out);
    return QString::fromUtf8(out);
}

} // namespace

bool CharsetFromName(const QString& name, int& charset) {
    // Only the bare name is accepted: "russian" becomes "russian_CHARSET" and gives 204, while
    // "RUSSIAN_CHARSET" finds nothing and leaves charset unchanged.
    const QString full = name + QStringLiteral("_CHARSET");
    for (const TCharsetDef& def : Charsets) {
        if (full.compare(QLatin1String(def.name), Qt::CaseInsensitive) == 0) {
            charset = def.number;
            return true;
        }
    }
    return false;
}

QByteArray CodePageOfCharset(int charset) {
    // For example, 460 has the low byte 204 and so gives CP1251.
    const int font = FontCharset(charset);
    if (charset < 0)
        return {};
    for (const TCharsetDef& def : Charsets) {
        if (def.number == font)
            return def.codePage ? QByteArray(def.codePage) : QByteArray();
    }
    return {};
}

QString DecodeLanguageText(const QByteArray& bytes, int charset) {
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    const QByteArray codePage = CodePageOfCharset(charset);
    return Convert(bytes, codePage.isEmpty() ? "CP1252" : codePage.constData());
}
