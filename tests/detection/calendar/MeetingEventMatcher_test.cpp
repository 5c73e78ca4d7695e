/*
 * Fixes the rules by which a moment is matched to a calendar event, the values that switch on the
 * desktop calendar, and the state of a calendar model before anything is loaded. The matcher tests
 * build events as minute offsets from one fixed nine o'clock and compare the id of the winner. The
 * matcher first drops events that do not qualify or lie outside their window, then ranks the rest
 * by distance to the start, by length and by place in the list.
 */
#include "detection/calendar/CalendarModel.h"
#include "detection/calendar/CorvelCalendarSource.h"
#include "detection/calendar/MeetingEventMatcher.h"
#include "support/Coro.h"

#include <gtest/gtest.h>

using corvel::CalendarAccess;
using corvel::CalendarEvent;
using corvel::CalendarModel;
namespace Matcher = corvel::MeetingEventMatcher;

namespace {

const QDateTime kNine(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC);

// Offsets count from kNine, so event("soon", 25, 30) runs from 09:25 to 09:55. The default of
// three attendees gets an event past the attendee check unless a test asks otherwise.
CalendarEvent event(const QString& id, int startMinutes, int durationMinutes, qint64 attendees = 3) {
    CalendarEvent result;
    result.id = id;
    result.title = id;
    result.start = kNine.addSecs(startMinutes * 60);
    result.end = result.start.addSecs(durationMinutes * 60);
    result.attendeeCount = attendees;
    return result;
}

// Reduces the match to its id, so a table can state the expected winner, or nullopt for none.
std::optional<QString> matched(const QDateTime& moment, const QList<CalendarEvent>& events) {
    const auto found = Matcher::event(moment, events);
    return found ? std::optional(found->id) : std::nullopt;
}

TEST(MeetingEventMatcherTest, AdmitsTimedAcceptedMeetingsInsideTheirWindow) {
    // One attendee is too few to count as a meeting; the same event with three is accepted below.
    CalendarEvent single = event(QStringLiteral("one attendee"), 0, 30, 1);
    CalendarEvent allDay = event(QStringLiteral("all day"), 0, 30);
    allDay.isAllDay = true;
    CalendarEvent declined = event(QStringLiteral("declined"), 0, 30);
    declined.isDeclinedByUser = true;
    const CalendarEvent meeting = event(QStringLiteral("meeting"), 0, 30);
    // Both ends of the window are inclusive. For the 09:00 to 09:30 meeting it runs from 08:50:00
    // to 09:35:00, and one second beyond either end gives no match.
    const struct {
        const char* name;
        QDateTime moment;
        QList<CalendarEvent> events;
        std::optional<QString> expected;
    } cases[] = {
        {"nothing", kNine, {}, std::nullopt},
        {"one attendee, all day, declined", kNine, {single, allDay, declined}, std::nullopt},
        {"600 s before the start", kNine.addSecs(-600), {meeting}, QStringLiteral("meeting")},
        {"601 s before the start", kNine.addSecs(-601), {meeting}, std::nullopt},
        {"300 s after the end", kNine.addSecs(30 * 60 + 300), {meeting}, QStringLiteral("meeting")},
        {"301 s after the end", kNine.addSecs(30 * 60 + 301), {meeting}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(matched(c.moment, c.events), c.expected);
    }
}

TEST(MeetingEventMatcherTest, ClosestStartThenShorterThenFirstWins) {
    // The moment is 09:20. Events that start at 09:30 are exactly 600 s away, the furthest ahead
    // that still qualifies, so they do compete in the ties below.
    const QDateTime moment = kNine.addSecs(20 * 60);
    // Started 20 minutes ago and still running, against one starting in 5 minutes.
    EXPECT_EQ(matched(moment, {event("running", 0, 60), event("soon", 25, 30)}), QStringLiteral("soon"));
    // The same distance (10 minutes before and after): the shorter one.
    EXPECT_EQ(matched(moment, {event("long", 10, 60), event("short", 30, 15)}), QStringLiteral("short"));
    // The same distance and length: the first in the list.
    EXPECT_EQ(matched(moment, {event("first", 10, 30), event("second", 30, 30)}), QStringLiteral("first"));
    // Swapping the list swaps the winner, which shows that the last tie is settled by position and
    // not by which event starts earlier.
    EXPECT_EQ(matched(moment, {event("second", 30, 30), event("first", 10, 30)}), QStringLiteral("second"));
}

TEST(CalendarModelTest, SwitchSelectsTheDesktopCalendarOnlyForItsValues) {
    // Case does not matter but surrounding spaces do: "TRUE" selects, "true " does not.
    const struct {
        std::optional<QString> value;
        bool selected;
    } cases[] = {
        {QStringLiteral("1"), true},   {QStringLiteral("TRUE"), true}, {QStringLiteral("On"), true},
        {QStringLiteral("yes"), true}, {QStringLiteral("0"), false},   {QStringLiteral("no"), false},
        {QStringLiteral(""), false},   {QStringLiteral(" on"), false}, {QStringLiteral("true "), false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or(QStringLiteral("<unset>")).toStdString());
        QHash<QString, QString> environment{{QStringLiteral("PATH"), QStringLiteral("/usr/bin")}};
        // An unset variable is left out of the map instead of being stored as empty, so the two
        // cases are tested apart.
        if (c.value) {
            environment.insert(QStringLiteral("CORVEL_CALENDAR_EVENTKIT"), *c.value);
        }
        EXPECT_EQ(CalendarModel::developmentSourceSelected(environment), c.selected);
        // The factory has to agree with the switch: a source exists exactly for the values that
        // select it.
        EXPECT_EQ(CalendarModel::developmentSource(environment) != nullptr, c.selected);
    }
}

TEST(CalendarModelTest, StartsEmptyAndTheServiceSourceHasNothing) {
    // Built without a source and with a fixed clock, so now() can be compared exactly and
    // upcoming() has nothing to show.
    const CalendarModel model(nullptr, [] { return kNine; });
    EXPECT_EQ(model.access(), CalendarAccess::notDetermined);
    EXPECT_TRUE(model.upcoming().isEmpty());
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(model.now(), kNine);
    EXPECT_EQ(Matcher::event(kNine, model.upcoming()), std::nullopt);

    // Given a null first argument and a coroutine that yields no string, the source reports
    // unavailable, even when access is requested, and lists no events for the seven days asked.
    corvel::CorvelCalendarSource source(
        nullptr, []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
        QStringLiteral("google-calendar"));
    EXPECT_EQ(corvel::test::runSync(source.access()), CalendarAccess::unavailable);
    EXPECT_EQ(corvel::test::runSync(source.requestAccess()), CalendarAccess::unavailable);
    EXPECT_TRUE(corvel::test::runSync(source.events(kNine, kNine.addDays(7))).isEmpty());
}

} // namespace
