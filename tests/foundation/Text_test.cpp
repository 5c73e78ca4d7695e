/*
 * Checks the text helpers for trimming, ISO 8601 times, UUIDs, numbers and placeholders, and the
 * form of the log lines. Most helpers run over tables of input and expected result, and the
 * trimming and parsing ones answer with an empty optional when they have nothing to give. The
 * logger tests build a LogLine and read it back, either from captured output or straight from its
 * text.
 */
#include "foundation/AppLogger.h"
#include "foundation/Text.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace corvel;
using namespace corvel::text;

TEST(TextTest, TrimmedNonEmpty) {
    EXPECT_EQ(trimmedNonEmpty(u"  a b \t\n"), QStringLiteral("a b"));
    // Whitespace beyond ASCII is trimmed too, here a no-break space and a line separator.
    EXPECT_EQ(trimmedNonEmpty(u"\u00a0x\u2028"), QStringLiteral("x"));
    EXPECT_EQ(trimmedNonEmpty(u" \t\r\n "), std::nullopt);
    EXPECT_EQ(trimmedNonEmpty(u""), std::nullopt);
    EXPECT_EQ(trimmedNonEmpty(std::optional<QString>()), std::nullopt);
}

TEST(TextTest, BlankIsWhatTrimmingLeavesNothingOf) {
    // The table has no expected column because each text is judged by other functions: one form of
    // isBlank must agree with trimmedNonEmpty, the other with QString::trimmed. The zero-width
    // space U+200B is not whitespace to Qt, so it counts as text.
    const char16_t* const cases[] = {u"",
                                     u" ",
                                     u" \t\r\n ",
                                     u"\u2028\u2029\u00a0\u3000",
                                     u"\u000b\u000c\u0085",
                                     u"x",
                                     u"  a  ",
                                     u"\u2028x",
                                     u"\u200b",
                                     u"\u0000"};
    for (const char16_t* text : cases) {
        const QString value = QString::fromUtf16(text);
        EXPECT_EQ(isBlank(QStringView(value)), !trimmedNonEmpty(QStringView(value)).has_value())
            << value.toStdString();
        EXPECT_EQ(isBlank(std::optional<QString>(value)), value.trimmed().isEmpty()) << value.toStdString();
    }
    EXPECT_TRUE(isBlank(std::optional<QString>()));
}

TEST(TextTest, ParsesStrictISO8601) {
    const QDateTime base(QDate(2024, 5, 1), QTime(10, 20, 30), Qt::UTC);
    struct Case {
        const char16_t* text;
        FractionalSeconds mode;
        std::optional<QDateTime> expected;
    };
    // Both offset rows name the same instant as base: 12:20:30 less two hours and 05:50:30 plus
    // four and a half are 10:20:30 UTC. Digits past the millisecond are cut, so .123456789 gives
    // 123 ms. A zone, seconds, and a capital T and Z are required, and 30 February or hour 24 is
    // refused instead of rolling over to another day.
    const Case cases[] = {
        {u"2024-05-01T10:20:30Z", FractionalSeconds::Optional, base},
        {u"2024-05-01T10:20:30.250Z", FractionalSeconds::Optional, base.addMSecs(250)},
        {u"2024-05-01T10:20:30.123456789Z", FractionalSeconds::Required, base.addMSecs(123)},
        {u"2024-05-01T12:20:30+02:00", FractionalSeconds::Forbidden, base},
        {u"2024-05-01T05:50:30-04:30", FractionalSeconds::Optional, base},
        {u"2024-05-01T10:20:30Z", FractionalSeconds::Required, std::nullopt},
        {u"2024-05-01T10:20:30.5Z", FractionalSeconds::Forbidden, std::nullopt},
        {u"2024-05-01T10:20:30", FractionalSeconds::Optional, std::nullopt},
        {u"2024-05-01 10:20:30Z", FractionalSeconds::Optional, std::nullopt},
        {u"2024-05-01t10:20:30z", FractionalSeconds::Optional, std::nullopt},
        {u"2024-02-30T10:20:30Z", FractionalSeconds::Optional, std::nullopt},
        {u"2024-05-01T24:00:00Z", FractionalSeconds::Optional, std::nullopt},
        {u"2024-05-01T10:20Z", FractionalSeconds::Optional, std::nullopt},
        {u"2024-05-01", FractionalSeconds::Optional, std::nullopt},
        {u"2024-05-01T10:20:30.Z", FractionalSeconds::Optional, std::nullopt},
        {u"2024-05-01T10:20:30Zjunk", FractionalSeconds::Optional, std::nullopt},
        {u"", FractionalSeconds::Optional, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = parseISO8601(c.text, c.mode);
        EXPECT_EQ(parsed, c.expected) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(TextTest, FormatsISO8601InUtc) {
    const QDateTime local(QDate(2024, 5, 1), QTime(12, 20, 30, 45), Qt::OffsetFromUTC, 7200);
    // The 45 ms are dropped unless asked for, and are then padded to three digits as .045.
    EXPECT_EQ(formatISO8601(local), QStringLiteral("2024-05-01T10:20:30Z"));
    EXPECT_EQ(formatISO8601(local, true), QStringLiteral("2024-05-01T10:20:30.045Z"));
    // The parsed value is in UTC and the source is at +02:00, yet they compare equal because
    // QDateTime compares instants. Only the form with milliseconds can make this round trip.
    EXPECT_EQ(parseISO8601(formatISO8601(local, true)), local);
}

TEST(TextTest, UUIDText) {
    const auto uuid = parseUUID(u"123e4567-e89b-12d3-a456-426614174000");
    ASSERT_TRUE(uuid);
    EXPECT_EQ(uuidText(*uuid), QStringLiteral("123E4567-E89B-12D3-A456-426614174000"));
    EXPECT_EQ(uuidText(*uuid, LetterCase::Lower), QStringLiteral("123e4567-e89b-12d3-a456-426614174000"));
    EXPECT_EQ(parseUUID(u"123E4567-E89B-12D3-A456-426614174000"), uuid);
    // Only the form with hyphens and no braces is accepted, though letters may be of either case.
    EXPECT_FALSE(parseUUID(u"{123e4567-e89b-12d3-a456-426614174000}"));
    EXPECT_FALSE(parseUUID(u"123e4567e89b12d3a456426614174000"));
    EXPECT_FALSE(parseUUID(u"123e4567-e89b-12d3-a456-42661417400g"));
    // Letters past ASCII in a digit slot, Latin-1 and beyond.
    EXPECT_FALSE(parseUUID(u"123e4567-e89b-12d3-a456-42661417400\u00e9"));
    // U+FF10 is a full-width zero: a digit in Unicode, but not a hex digit here.
    EXPECT_FALSE(parseUUID(u"123e4567-e89b-12d3-a456-42661417400\uff10"));
    EXPECT_EQ(newUUIDText().size(), 36);
    const QString fresh = newUUIDText();
    EXPECT_EQ(fresh, fresh.toUpper());
    EXPECT_NE(fresh, newUUIDText());
}

TEST(TextTest, CNumberIgnoresLocale) {
    const QLocale saved;
    // A German default locale would write 2.5 with a comma, so a helper that followed the default
    // would fail here. The default holds for the whole process and is put back at the end for the
    // tests that run later.
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(cNumber(2.5), QStringLiteral("2.5"));
    EXPECT_EQ(cNumber(1234.5678, 2), QStringLiteral("1234.57"));
    EXPECT_EQ(cNumber(3.0), QStringLiteral("3"));
    QLocale::setDefault(saved);
}

TEST(TextTest, FillsPlaceholdersSafely) {
    struct Case {
        const char16_t* format;
        QList<FormatArg> args;
        const char16_t* expected;
    };
    // A placeholder without an argument stays in the text, and so do unsupported ones such as %n
    // and %x, which use up no argument: the single "s" goes to %s. Inserted text is not scanned
    // again, so an argument holding %@ is kept as it is. 2.25 is an exact tie and goes up to 2.3,
    // while %d cuts 2.9 to 2.
    const Case cases[] = {
        {u"File %@ missing", {QStringLiteral("Meeting.md")}, u"File Meeting.md missing"},
        {u"Retry in %lld seconds", {qint64(2)}, u"Retry in 2 seconds"},
        {u"HTTP %ld", {qint64(503)}, u"HTTP 503"},
        {u"%d%% done", {qint64(40)}, u"40% done"},
        {u"%2$@ then %1$@", {QStringLiteral("a"), QStringLiteral("b")}, u"b then a"},
        {u"%.1f MB", {2.25}, u"2.3 MB"},
        {u"%d", {2.9}, u"2"},
        {u"%@ and %@", {QStringLiteral("only")}, u"only and %@"},
        {u"%n %s %x", {QStringLiteral("s")}, u"%n s %x"},
        {u"literal %@", {QStringLiteral("%@ %n %s")}, u"literal %@ %n %s"},
        {u"ends with %", {}, u"ends with %"},
        {u"%lld", {QStringLiteral("text in int slot")}, u"text in int slot"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fillPlaceholders(c.format, c.args), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.format).toStdString();
}

TEST(AppLoggerTest, WritesHouseFormatToItsCategory) {
    corvel::test::LogCapture capture;
    AppLogger::network().error(
        LogLine(u"keychain.device_id_write_failed").explain(u"next sign-in will register a new device"));
    AppLogger::audio().notice(LogLine(u"realtime.catch_up").field(u"seconds", 2.5).field(u"ok", true));
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].category, QStringLiteral("Network"));
    // error() arrives as a Qt warning, not as QtCriticalMsg, which matters to code that filters by
    // Qt message type.
    EXPECT_EQ(lines[0].type, QtWarningMsg);
    EXPECT_EQ(lines[0].message,
              QString::fromUtf16(
                  u"keychain.device_id_write_failed \u2014 next sign-in will register a new device"));
    EXPECT_EQ(lines[1].category, QStringLiteral("Audio"));
    EXPECT_EQ(lines[1].message, QStringLiteral("realtime.catch_up seconds=2.5 ok=true"));
}

TEST(AppLoggerTest, TextLiteralsAreLoggedAsText) {
    // field also takes a bool, and a character pointer converts to bool by itself. Without an
    // overload that fits the literal better, this line would read client=true.
    EXPECT_EQ(LogLine(u"telemetry.not_configured").field(u"client", u"ReportingTelemetryClient").text(),
              QStringLiteral("telemetry.not_configured client=ReportingTelemetryClient"));
}
