/*
 * Drives the window model as a set of one-slot mailboxes: a request call stores a pending value
 * and announces a new id, and the matching consume call hands the value over once. The tests play
 * both sides on one model and count signals with QSignalSpy, so order matters: spies are attached
 * before the request, and consume calls run in sequence because each may empty the slot. Taking a
 * selection also depends on the current account and the page on show.
 */
#include "notes/MeetingNotesWindowModel.h"

#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvel {
namespace {

const QString kPath = QStringLiteral("/notes/a.md");
// The empty optional stands for "no owner" and "no current account", and also for "no path handed
// over" where a step expects nothing.
const std::optional<QString> kNobody;

TEST(MeetingNotesWindowModel, StartsWithFiveDistinctIdsAndNothingPending) {
    MeetingNotesWindowModel model(QStringLiteral("/rec"));
    // The set drops duplicates, so a size of 5 proves that no two ids are equal.
    const QSet<QUuid> ids{model.selectionRequestID(), model.mainListRefreshRequestID(),
                          model.hiddenListRefreshRequestID(), model.refreshRequestID(),
                          model.destinationRequestID()};
    EXPECT_EQ(ids.size(), 5);
    EXPECT_EQ(model.recordingsFolderPath(), QStringLiteral("/rec"));
    EXPECT_EQ(model.consumePendingSelection(QStringLiteral("u1"), true), std::nullopt);
    EXPECT_EQ(model.consumePendingSelection(kNobody, false), std::nullopt);
    EXPECT_EQ(model.consumePendingDestination(), std::nullopt);
    EXPECT_EQ(model.consumePendingRefreshPath(), std::nullopt);
    EXPECT_TRUE(model.selectedSummaryDiscoveryBudgets().values.isEmpty());
}

TEST(MeetingNotesWindowModel, SelectionIsTakenByTheRulesOfOwnerAndPage) {
    struct Step {
        std::optional<QString> current;
        bool showingNotes;
        std::optional<QString> expected;
    };
    struct Case {
        const char* name;
        std::optional<QString> owner;
        bool notesOnly;
        QList<Step> steps;
    };
    const QString u1 = QStringLiteral("u1");
    const QString u2 = QStringLiteral("u2");
    // Steps share one model, so a second call tells a refusal that waits from one that discards.
    // With no account the path stays pending and u1 gets it next; once u2 has asked, even u1 gets
    // nothing; a notes-only request consumed on another page is gone when the notes page shows.
    const Case cases[] = {
        {"owner waits for the account",
         u1,
         false,
         {{kNobody, true, kNobody}, {u1, true, kPath}, {u1, true, kNobody}}},
        {"another owner drops it", u1, false, {{u2, true, kNobody}, {u1, true, kNobody}}},
        {"no owner goes anywhere", kNobody, false, {{kNobody, false, kPath}}},
        {"no owner, any account", kNobody, false, {{u2, true, kPath}}},
        {"notes page only, taken on settings", kNobody, true, {{u1, false, kNobody}, {u1, true, kNobody}}},
        {"notes page only, taken on notes", u1, true, {{u1, true, kPath}}},
    };
    for (const Case& c : cases) {
        MeetingNotesWindowModel model(QString{});
        QSignalSpy spy(&model, &MeetingNotesWindowModel::selectionRequestIDChanged);
        const QUuid before = model.selectionRequestID();
        // The request is in place when the id change is announced.
        QObject::connect(&model, &MeetingNotesWindowModel::selectionRequestIDChanged, &model,
                         [&] { EXPECT_NE(model.selectionRequestID(), before); });
        // The lambda runs inside this call, as sender and context share a thread, so the old id
        // has to be read before it.
        model.requestSelection(kPath, c.notesOnly, c.owner);
        EXPECT_EQ(spy.count(), 1) << c.name;
        for (const Step& step : c.steps)
            EXPECT_EQ(model.consumePendingSelection(step.current, step.showingNotes), step.expected)
                << c.name;
    }
}

TEST(MeetingNotesWindowModel, LaterRequestsReplaceEarlierOnesAndAreTakenOnce) {
    MeetingNotesWindowModel model(QString{});
    QSignalSpy destinations(&model, &MeetingNotesWindowModel::destinationRequestIDChanged);
    QSignalSpy folders(&model, &MeetingNotesWindowModel::recordingsFolderPathChanged);
    QSignalSpy lists(&model, &MeetingNotesWindowModel::mainListRefreshRequestIDChanged);
    model.requestSelection(QStringLiteral("/first"), false, kNobody);
    model.requestSelection(QStringLiteral("/second"), false, kNobody);
    // Requests do not queue: the second path overwrote the first.
    EXPECT_EQ(model.consumePendingSelection(kNobody, true), QStringLiteral("/second"));
    // A request for no note replaces a path not yet taken, and selects nothing.
    model.requestSelection(QStringLiteral("/third"), false, kNobody);
    model.requestSelection(std::nullopt, false, kNobody);
    EXPECT_EQ(model.consumePendingSelection(kNobody, true), std::nullopt);

    model.requestDestination(MeetingNotesDestination::Settings);
    EXPECT_EQ(destinations.count(), 1);
    EXPECT_EQ(model.consumePendingDestination(), MeetingNotesDestination::Settings);
    EXPECT_EQ(model.consumePendingDestination(), std::nullopt);

    model.setRecordingsFolderPath(QStringLiteral("/same"));
    model.setRecordingsFolderPath(QStringLiteral("/same"));
    EXPECT_EQ(folders.count(), 2); // a published field announces every assignment
    const QUuid previous = model.mainListRefreshRequestID();
    model.requestMainListRefresh();
    EXPECT_EQ(lists.count(), 1);
    EXPECT_NE(model.mainListRefreshRequestID(), previous);
    EXPECT_EQ(meetingNotesDestination(QStringLiteral("settings")), MeetingNotesDestination::Settings);
    // Matching is case-sensitive, and unknown text gives no destination instead of a default.
    EXPECT_EQ(meetingNotesDestination(QStringLiteral("Settings")), std::nullopt);
}

} // namespace
} // namespace corvel
