/*
 * Feeds small iCalendar texts to the mapping and checks the event that comes out. vevent()
 * supplies the calendar frame, a fixed UID and a fixed summary, so a test spells out just the
 * properties it is about. The second argument of the mapping lists the user's own addresses, which
 * decide whether a declined reply counts as the user's.
 */
#include "detection/calendar/ICalEventMapping.h"

#include <gtest/gtest.h>

using corvel::CalendarEvent;
namespace Mapping = corvel::ICalEventMapping;

namespace {

// The given lines are pasted directly before END:VEVENT, so each has to end with its own CRLF.
QString vevent(const QString& lines) {
    return QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Corvel//Test//EN\r\nBEGIN:VEVENT\r\n"
                          "UID:event-1\r\nSUMMARY:Design review\r\n") +
           lines + QStringLiteral("END:VEVENT\r\nEND:VCALENDAR\r\n");
}

TEST(ICalEventMappingTest, ReadsTimesTitleAndAttendeesInOrder) {
    const auto event = Mapping::event(
        vevent(QStringLiteral("DTSTART:20261216T090000Z\r\nDTEND:20261216T093000Z\r\n"
                              "ATTENDEE;CN=Ana Lima:mailto:ana@example.com\r\n"
                              "ATTENDEE:mailto:bob@example.com\r\n"
                              "ATTENDEE;CN=\"Cy\";PARTSTAT=ACCEPTED:mailto:cy@example.com\r\n")),
        {});
    ASSERT_TRUE(event);
    // Compared as a whole, so the flags left at their defaults are checked too. The names show the
    // three cases: a plain CN, the address without "mailto:" when CN is absent, and a quoted CN
    // without its quotes.
    CalendarEvent expected;
    expected.id = QStringLiteral("event-1");
    expected.title = QStringLiteral("Design review");
    expected.start = QDateTime(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC);
    expected.end = QDateTime(QDate(2026, 12, 16), QTime(9, 30), Qt::UTC);
    expected.attendeeCount = 3;
    expected.attendeeNames = QStringList{"Ana Lima", "bob@example.com", "Cy"};
    EXPECT_EQ(*event, expected);
}

TEST(ICalEventMappingTest, FlagsByTable) {
    const QString timed = QStringLiteral("DTSTART:20261216T090000Z\r\nDTEND:20261216T093000Z\r\n");
    const QStringList own{QStringLiteral("mailto:Me@Example.com")};
    const struct Case {
        const char* name;
        QString lines;
        bool allDay;
        bool declined;
        bool link;
    } cases[] = {
        {"plain", timed, false, false, false},
        {"date-valued start", QStringLiteral("DTSTART;VALUE=DATE:20261216\r\nDTEND;VALUE=DATE:20261217\r\n"),
         true, false, false},
        {"own attendee declined",
         timed + QStringLiteral("ATTENDEE;PARTSTAT=DECLINED:mailto:me@example.com\r\n"), false, true, false},
        {"own attendee accepted",
         timed + QStringLiteral("ATTENDEE;PARTSTAT=ACCEPTED:mailto:me@example.com\r\n"), false, false, false},
        {"someone else declined",
         timed + QStringLiteral("ATTENDEE;PARTSTAT=DECLINED:mailto:ana@example.com\r\n"), false, false,
         false},
        {"link in URL", timed + QStringLiteral("URL:https://meet.example.com/abc\r\n"), false, false, true},
        {"link in LOCATION", timed + QStringLiteral("LOCATION:Zoom http://zoom.example/j/1\r\n"), false,
         false, true},
        {"link in DESCRIPTION", timed + QStringLiteral("DESCRIPTION:Join at HTTPS://teams.example/x\r\n"),
         false, false, true},
        {"room only", timed + QStringLiteral("LOCATION:Room 4\r\nDESCRIPTION:Bring notes; ftp://files\r\n"),
         false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto event = Mapping::event(vevent(c.lines), own);
        // Ends the whole test at the first row without an event, since the checks below
        // dereference it.
        ASSERT_TRUE(event);
        EXPECT_EQ(event->isAllDay, c.allDay);
        EXPECT_EQ(event->isDeclinedByUser, c.declined);
        EXPECT_EQ(event->hasConferencingLink, c.link);
    }
}

TEST(ICalEventMappingTest, TextWithoutAnEventGivesNothing) {
    // A well-formed calendar without a VEVENT and text that is no calendar give the same empty
    // result.
    EXPECT_EQ(Mapping::event(QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n"), {}),
              std::nullopt);
    EXPECT_EQ(Mapping::event(QStringLiteral("not a calendar"), {}), std::nullopt);
}

} // namespace
