/*
 * Tests the single-instance helpers: the marker name built from the program's file name, the
 * joining of parameters into one quoted text and back, and the record stream that
 * TInstanceRecordReader decodes. Each record starts with a header of two big-endian 32-bit words,
 * the message and then the text length in bytes, which Header builds here. The reader accepts
 * bytes in chunks of any size through Feed and gives the records only from Finish, which returns
 * nothing once the stream is bad or ends mid-record.
 */
#include "app/InstanceMessages.h"

#include <gtest/gtest.h>

namespace {

QStringList List(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* item : items)
        out << QString::fromUtf8(item);
    return out;
}

// The marker is OnlyOne plus the file name without its folder, cut to 200 characters, so a
// 250-character name keeps 193 because 7 + 193 = 200.
TEST(InstanceMarkerName, FileNameWithoutFolderCutTo200) {
    EXPECT_EQ(InstanceMarkerName(QStringLiteral("/opt/zt/zentrope")),
              QStringLiteral("OnlyOnezentrope"));
    EXPECT_EQ(InstanceMarkerName(QStringLiteral("/home/u/.local/share/zentrope/ztr.scr")),
              QStringLiteral("OnlyOneztr.scr"));
    const QString longName(250, QLatin1Char('x'));
    EXPECT_EQ(InstanceMarkerName(QStringLiteral("/a/") + longName),
              QStringLiteral("OnlyOne") + longName.left(193));
}

TEST(JoinedCommandLine, JoinsAndSplitsBack) {
    const QString longPath = QStringLiteral("/movies/") + QString(300, QLatin1Char('m')) +
                             QStringLiteral(".swf");
    struct Case {
        QStringList params;
        QString joined;
    };
    // Each parameter is written as a blank followed by its text in quotes, with no escaping, and
    // an empty list gives an empty text. Splitting must restore the list exactly.
    const Case cases[] = {
        {List({}), QString()},
        {List({"/home/u/a b.swf"}), QStringLiteral(" \"/home/u/a b.swf\"")},
        {List({"/f", "x.swf"}), QStringLiteral(" \"/f\" \"x.swf\"")},
        {List({"one.swf", "two three.ztr", "http://host/m.swf"}),
         QStringLiteral(" \"one.swf\" \"two three.ztr\" \"http://host/m.swf\"")},
        {List({""}), QStringLiteral(" \"\"")},
        {List({"", "b.swf"}), QStringLiteral(" \"\" \"b.swf\"")},
        // Quotes inside a parameter survive unless they sit beside a blank and a quote.
        {List({"say \"hi\".swf"}), QStringLiteral(" \"say \"hi\".swf\"")},
        {List({"\"quoted\""}), QStringLiteral(" \"\"quoted\"\"")},
        {List({"  blanks  "}), QStringLiteral(" \"  blanks  \"")},
        {List({"Ünïcødé ファイル.swf"}), QString::fromUtf8(" \"Ünïcødé ファイル.swf\"")},
        // Longer than the 255 characters of the old channel: delivered whole.
        {QStringList{longPath, longPath}, QStringLiteral(" \"%1\" \"%1\"").arg(longPath)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JoinCommandLine(c.params), c.joined) << c.joined.toStdString();
        EXPECT_EQ(SplitJoinedCommandLine(c.joined), c.params) << c.joined.toStdString();
    }
}

// Text not in the blank-and-quote form is read as one parameter with blanks and quotes trimmed
// from both ends, and nothing left means no parameter.
TEST(JoinedCommandLine, TextOutsideTheFormatIsOneTrimmedParameter) {
    const struct {
        const char* text;
        QStringList params;
    } cases[] = {
        {"\"/a b.swf\"", List({"/a b.swf"})},      // no leading blank
        {"\t \"\"x.swf\"\" \r\n", List({"x.swf"})}, // every quote at the ends
        {" \"unclosed.swf", List({"unclosed.swf"})},
        {"plain.swf", List({"plain.swf"})},
        {" \"", List({})},
        {"  ", List({})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitJoinedCommandLine(QString::fromUtf8(c.text)), c.params) << c.text;
}

// Writes each word high byte first, so Header(1, 2) gives the bytes 00 00 00 01 00 00 00 02.
QByteArray Header(quint32 message, quint32 length) {
    QByteArray out;
    for (quint32 word : {message, length})
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char(word >> shift));
    return out;
}

TEST(InstanceRecords, GoodStreamsInAnySlicing) {
    const std::vector<TInstanceRecord> sent = {
        {WM_INSTANCE_RESTORE, QString()},
        {WM_INSTANCE_PARAMS, QString::fromUtf8(" \"/tmp/ä b.swf\"")},
    };
    QByteArray stream;
    for (const TInstanceRecord& r : sent)
        stream += EncodeInstanceRecord(r);
    // The restore record carries no text, so its header's length word is 0.
    EXPECT_EQ(stream.left(8), Header(11123, 0));
    // Bytes arriving one by one, in two halves, or all at once give the same records.
    for (int step : {1, 5, int(stream.size())}) {
        TInstanceRecordReader reader;
        for (qsizetype i = 0; i < stream.size(); i += step)
            ASSERT_TRUE(reader.Feed(stream.mid(i, step))) << step;
        const auto got = reader.Finish();
        ASSERT_TRUE(got.has_value()) << step;
        EXPECT_EQ(*got, sent);
    }
    // A reader fed nothing finishes with an empty list, not with a failure.
    TInstanceRecordReader empty;
    ASSERT_TRUE(empty.Finish().has_value());
    EXPECT_TRUE(empty.Finish()->empty());
}

TEST(InstanceRecords, BadStreamsGiveNothing) {
    const QByteArray restore = EncodeInstanceRecord({WM_INSTANCE_RESTORE, QString()});
    QByteArray tooMany;
    // The loop runs MaxRecords + 1 times, one record over the limit.
    for (int i = 0; i <= TInstanceRecordReader::MaxRecords; ++i)
        tooMany += restore;
    const struct {
        const char* what;
        QByteArray bytes;
        bool badAtOnce; // known bad before the stream ends
    } cases[] = {
        {"unknown message", Header(11125, 0), true},
        {"restore with text", Header(11123, 1) + "x", true},
        {"oversized text", Header(11124, TInstanceRecordReader::MaxTextBytes + 1), true},
        {"text not UTF-8", Header(11124, 2) + "\xC3\x28", true},
        {"too many records", tooMany, true},
        {"random bytes", QByteArray("GET / HTTP/1.0\r\n\r\n"), true},
        {"ends inside a header", restore + Header(11124, 4).left(6), false},
        {"ends inside a text", restore + Header(11124, 10) + "short", false},
    };
    for (const auto& c : cases) {
        TInstanceRecordReader reader;
        // Feed returns false as soon as the bytes are known bad. Streams cut short pass every Feed
        // and fail only at Finish, since more bytes could still have completed them.
        EXPECT_EQ(reader.Feed(c.bytes), !c.badAtOnce) << c.what;
        EXPECT_FALSE(reader.Finish().has_value()) << c.what;
        if (c.badAtOnce) {
            // Once bad, good bytes after it do not mend the stream.
            EXPECT_FALSE(reader.Feed(restore)) << c.what;
            EXPECT_FALSE(reader.Finish().has_value()) << c.what;
        }
    }
}

} // namespace
