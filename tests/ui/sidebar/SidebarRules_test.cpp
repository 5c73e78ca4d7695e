/*
 * Checks the decisions behind the sidebar as plain functions, mostly by tables of inputs and
 * expected answers, with no window shown. The rules cover how many notes are listed, which start
 * issue or update row appears, how groups are reordered, what a drop assigns, which actions a note
 * offers, and when the upgrade link and the nudge card show. Small builders make notes and used-up
 * entitlements, so that a case differs from its neighbours in the detail under test. Several rules
 * depend on precedence, so some cases satisfy two conditions at once to show which one wins.
 */
#include "ui/sidebar/SidebarRules.h"

#include "account/RecordingAuthorization.h"
#include "ui/sidebar/NotificationsNudgeCard.h"

#include <gtest/gtest.h>

#include <QMimeData>

namespace corvel {
namespace {

using Kind = SidebarNoteAction::Kind;

// Without a workspace id the note is a local one. The title also names its file, so local notes
// with different titles have different addresses.
MeetingNoteItem rulesNote(const QString& title, std::optional<QString> workspaceID = std::nullopt,
                          std::optional<QString> groupID = std::nullopt) {
    MeetingNoteItem note;
    note.title = title;
    note.url = QUrl::fromLocalFile(QStringLiteral("/notes/") + title + QStringLiteral(".md"));
    note.workspaceID = std::move(workspaceID);
    note.groupID = std::move(groupID);
    return note;
}

// The short list stops at 10 and the full one at 40, so 50 notes give 10 or 40. The control
// depends on the total alone: it appears from 11 notes and stays once the list is expanded.
TEST(SidebarRulesTest, MeetingsSectionListsTenThenFortyNotes) {
    struct Case {
        int total;
        bool showsAll;
        int shown;
        bool control;
    };
    for (const Case& entry :
         {Case{0, false, 0, false}, Case{10, false, 10, false}, Case{11, false, 10, true},
          Case{11, true, 11, true}, Case{50, true, 40, true}, Case{50, false, 10, true}}) {
        SCOPED_TRACE(entry.total);
        EXPECT_EQ(SidebarRules::displayedNoteCount(entry.total, entry.showsAll), entry.shown);
        EXPECT_EQ(SidebarRules::offersShowMore(entry.total), entry.control);
    }
}

TEST(SidebarRulesTest, StartIssueTakesTheFirstRuleThatApplies) {
    using F = RecordingStartFailure;
    const std::optional<QString> message = QStringLiteral("Why");
    // The two flags are the grants as they stand now, which may differ from when the failure was
    // recorded.
    struct Case {
        const char* name;
        RecordingState state;
        std::optional<F> failure;
        std::optional<QString> message;
        bool capture;
        bool microphone;
        std::optional<RecordingStartIssue> issue;
    };
    // A running recording hides any issue. Otherwise a recorded failure counts while its cause
    // lasts, and a missing capture grant is reported even without one. In "microphone granted
    // since" the microphone failure is out of date, but capture is missing, so the result is the
    // capture issue, without the old message. A refusal needs words: with an empty message nothing
    // is shown.
    const QList<Case> cases{
        {"recording hides all", RecordingState::recording, F::refused, message, false, false, std::nullopt},
        {"after recording, capture missing", RecordingState::idle, std::nullopt, std::nullopt, false, true,
         RecordingStartIssue{F::capturePermissionMissing, std::nullopt}},
        {"capture failure since granted", RecordingState::error, F::capturePermissionMissing, message, true,
         true, std::nullopt},
        {"capture failure with message", RecordingState::error, F::capturePermissionMissing, message, false,
         true, RecordingStartIssue{F::capturePermissionMissing, message}},
        {"refused with message", RecordingState::error, F::refused, message, true, true,
         RecordingStartIssue{F::refused, message}},
        {"refused, empty message", RecordingState::error, F::refused, QString(), true, true, std::nullopt},
        {"microphone denied", RecordingState::error, F::microphoneDenied, message, true, false,
         RecordingStartIssue{F::microphoneDenied, message}},
        {"microphone granted since", RecordingState::error, F::microphoneDenied, message, false, true,
         RecordingStartIssue{F::capturePermissionMissing, std::nullopt}},
        {"all well", RecordingState::transcribing, std::nullopt, std::nullopt, true, true, std::nullopt},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(SidebarRules::startIssue(entry.state, entry.failure, entry.message, entry.capture,
                                           entry.microphone),
                  entry.issue)
            << entry.name;
    }
}

TEST(SidebarRulesTest, UpdateRowNamesTheRequiredOrAvailableVersion) {
    // A requirement can be advertised without naming a version; the row then falls back to the
    // available one, or to none.
    const UpdateRequirement advertisedBare{UpdateRequirementSource::advertised, std::nullopt};
    const UpdateRequirement advertised{UpdateRequirementSource::advertised,
                                       AppVersion::parse(QStringLiteral("2.4"))};
    const UpdateRequirement refused{UpdateRequirementSource::refused,
                                    AppVersion::parse(QStringLiteral("2.4"))};
    const std::optional<QString> available = QStringLiteral("2.5.1");
    struct Case {
        std::optional<UpdateRequirement> requirement;
        std::optional<QString> available;
        std::optional<SidebarUpdateRowContent> content;
    };
    // The flag in the content is true for an advertised requirement. Its own version wins over the
    // available one, so 2.4 is named although 2.5.1 is available. A refused requirement never
    // contributes its 2.4: the row names 2.5.1 with the flag false, or does not appear when no
    // version is available.
    const QList<Case> cases{
        {std::nullopt, std::nullopt, std::nullopt},
        {advertisedBare, std::nullopt, SidebarUpdateRowContent{true, std::nullopt}},
        {advertisedBare, available, SidebarUpdateRowContent{true, available}},
        {advertised, available, SidebarUpdateRowContent{true, QStringLiteral("2.4")}},
        {refused, available, SidebarUpdateRowContent{false, available}},
        {refused, std::nullopt, std::nullopt},
    };
    // The cases carry no names, so a failure is reported by its index.
    for (qsizetype i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(SidebarRules::updateRowContent(cases[i].requirement, cases[i].available), cases[i].content)
            << i;
    }
}

TEST(SidebarRulesTest, ReorderMovesOnePlacePerThirtyThreePoints) {
    struct Case {
        int index;
        int count;
        double translation;
        std::optional<int> target;
    };
    // The translation is divided by 33 and rounded to whole places: 16.0 gives 0.48 and stays,
    // 16.5 gives 0.5 and moves one. From index 1, -50 is about -1.5, which would land before the
    // start and is held at 0. 5000 is held at the last index, 2. Ending where the drag began gives
    // no target, as with a single group, and neither does an index outside the list or a
    // translation that is not a number.
    const QList<Case> cases{
        {0, 3, 16.0, std::nullopt}, {0, 3, 16.5, 1},
        {1, 3, -50.0, 0},           {0, 3, 5000.0, 2},
        {2, 3, -5000.0, 0},         {0, 1, 100.0, std::nullopt},
        {3, 3, 40.0, std::nullopt}, {1, 3, qQNaN(), std::nullopt},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(SidebarRules::groupReorderTarget(entry.index, entry.count, entry.translation), entry.target)
            << entry.index << " " << entry.translation;
    }
}

TEST(SidebarRulesTest, DropsFileKnownNewNotesOnceInDragOrder) {
    // The first note is already in g1, the second has a workspace id but no group, and the third
    // is local.
    const QList<MeetingNoteItem> notes{
        rulesNote(QStringLiteral("in"), QStringLiteral("a"), QStringLiteral("g1")),
        rulesNote(QStringLiteral("new"), QStringLiteral("b")), rulesNote(QStringLiteral("other"))};
    const QList<MeetingNoteDragPayload> dropped{{QStringLiteral("workspace:a")},
                                                {notes[2].id()},
                                                {QStringLiteral("workspace:b")},
                                                {notes[2].id()},
                                                {QStringLiteral("workspace:unknown")}};
    // Traced in drag order: "a" is already in g1 and is skipped, the local note is taken, "b" is
    // taken, the repeated local note is skipped, and the unknown id matches no note. That leaves
    // the local note followed by "b", which is not the order of the notes list.
    const QList<MeetingNoteItem> assigned = SidebarRules::notesToAssign(dropped, notes, QStringLiteral("g1"));
    ASSERT_EQ(assigned.size(), 2);
    EXPECT_EQ(assigned[0].id(), notes[2].id());
    EXPECT_EQ(assigned[1].id(), QStringLiteral("workspace:b"));
    // Dropping a note on the group it is already in leaves nothing to assign.
    EXPECT_TRUE(SidebarRules::notesToAssign({{QStringLiteral("workspace:a")}}, notes, QStringLiteral("g1"))
                    .isEmpty());
}

TEST(SidebarRulesTest, ForeignDropDataIsReadWarily) {
    // Wraps raw bytes as a drag from another program could deliver them, under the expected type
    // but with any content.
    const auto payloadsOf = [](const QByteArray& bytes) {
        QMimeData data;
        data.setData(MeetingNoteDragPayload::mimeType(), bytes);
        return SidebarRules::droppedPayloads(data);
    };
    EXPECT_EQ(payloadsOf(R"({"noteID":"workspace:a"})"),
              QList<MeetingNoteDragPayload>{{QStringLiteral("workspace:a")}});
    EXPECT_TRUE(payloadsOf(R"({"noteID":""})").isEmpty());
    // The doubled backslash leaves the escape for the JSON parser, which turns it into a null
    // character inside the id.
    EXPECT_TRUE(payloadsOf("{\"noteID\":\"a\\u0000b\"}").isEmpty());
    EXPECT_TRUE(payloadsOf(R"({"noteID":7})").isEmpty());
    EXPECT_TRUE(payloadsOf("not json").isEmpty());
    // The filler alone is as long as the limit, and the JSON around it pushes the data 13 bytes
    // over. The JSON is otherwise well formed, so the size is the reason it is turned down.
    const QByteArray huge = R"({"noteID":")" + QByteArray(SidebarRules::kMaximumDropBytes, 'x') + R"("})";
    EXPECT_TRUE(payloadsOf(huge).isEmpty());
    // The text would be a usable id, but it is offered as plain text and not under the note type.
    QMimeData text;
    text.setText(QStringLiteral("workspace:a"));
    EXPECT_TRUE(SidebarRules::droppedPayloads(text).isEmpty());
}

// Keeps the order and the dividers but does not go into submenus, so those need checks of their
// own.
QList<Kind> kindsOf(const QList<SidebarNoteAction>& actions) {
    QList<Kind> kinds;
    for (const SidebarNoteAction& action : actions) {
        kinds.append(action.kind);
    }
    return kinds;
}

TEST(SidebarRulesTest, NoteActionsTakeOneOfThreeGroupForms) {
    // The second name looks like markup, to show that it reaches the menu as literal text.
    const QList<MeetingNoteGroup> groups{{QStringLiteral("g1"), QStringLiteral("Sales"), 0},
                                         {QStringLiteral("g2"), QStringLiteral("<b>Ops</b>"), 1}};
    const MeetingNoteItem filed = rulesNote(QStringLiteral("n"), QStringLiteral("w"), QStringLiteral("g2"));
    // Its group id matches none of the groups. Removal must still be offered, or the note could
    // not be taken out of the vanished group.
    const MeetingNoteItem strayGroup =
        rulesNote(QStringLiteral("n"), QStringLiteral("w"), QStringLiteral("gone"));
    // A local note has no workspace id, and its menus below end at archive without a delete entry.
    const MeetingNoteItem local = rulesNote(QStringLiteral("n"));
    struct Case {
        const char* name;
        MeetingNoteItem note;
        QList<MeetingNoteGroup> groups;
        bool supportsGroups;
        std::optional<QString> containing;
        QList<Kind> kinds;
    };
    // Listed under a group, a note can be taken out but not added elsewhere. Outside one it gets
    // the add submenu, or the new group entry when no group exists yet. Without group support the
    // group entries vanish, even though this note is filed and a containing group is passed.
    const QList<Case> cases{
        {"under a group",
         filed,
         groups,
         true,
         QStringLiteral("g2"),
         {Kind::removeFromGroup, Kind::divider, Kind::archive, Kind::divider, Kind::deleteNote}},
        {"no groups", local, {}, true, std::nullopt, {Kind::newGroup, Kind::archive}},
        {"filed",
         filed,
         groups,
         true,
         std::nullopt,
         {Kind::addToGroup, Kind::removeFromGroup, Kind::divider, Kind::archive, Kind::divider,
          Kind::deleteNote}},
        {"filed in a vanished group",
         strayGroup,
         groups,
         true,
         std::nullopt,
         {Kind::addToGroup, Kind::removeFromGroup, Kind::divider, Kind::archive, Kind::divider,
          Kind::deleteNote}},
        {"no group support",
         filed,
         groups,
         false,
         QStringLiteral("g2"),
         {Kind::archive, Kind::divider, Kind::deleteNote}},
        {"local, unfiled",
         local,
         groups,
         true,
         std::nullopt,
         {Kind::addToGroup, Kind::divider, Kind::archive}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        const QList<SidebarNoteAction> actions = SidebarRules::noteActions(
            entry.note, entry.groups, entry.supportsGroups, entry.containing, false);
        EXPECT_EQ(kindsOf(actions), entry.kinds);
        // The submenu follows the order of the groups, so entry 1 is g2. For the note filed there
        // it is disabled and carries a symbol. For the stray and the local note it is enabled
        // without one, since a missing group id also compares unequal to g2.
        if (!actions.isEmpty() && actions.first().kind == Kind::addToGroup) {
            const QList<SidebarNoteAction>& entries = actions.first().submenu;
            ASSERT_EQ(entries.size(), 2);
            EXPECT_EQ(entries[1].text, QStringLiteral("<b>Ops</b>"));
            EXPECT_EQ(entries[1].isEnabled, entry.note.groupID != QStringLiteral("g2"));
            EXPECT_EQ(entries[1].symbol.isEmpty(), entry.note.groupID != QStringLiteral("g2"));
            EXPECT_TRUE(entries[0].isEnabled);
        }
    }
    // Under a group the remove entry names that group; a note change under way disables everything.
    EXPECT_EQ(SidebarRules::noteActions(filed, groups, true, QStringLiteral("g2"), false).first().groupID,
              QStringLiteral("g2"));
    // Dividers are let through because the rule concerns entries that can be chosen.
    for (const SidebarNoteAction& action :
         SidebarRules::noteActions(filed, groups, true, std::nullopt, true)) {
        EXPECT_TRUE(action.kind == Kind::divider || !action.isEnabled);
    }
}

} // namespace
} // namespace corvel

namespace corvel {
namespace {

// Uses up one limit at a time. The daily form has 600 of 600 seconds used today but 600 of 36000
// this month, so the day alone blocks; the other form has the full 36000 used and no daily limit.
APIEntitlement exhausted(const QString& plan, bool daily) {
    APIEntitlement entitlement;
    entitlement.plan = plan;
    entitlement.limits.transcriptionSeconds = 36000;
    entitlement.usage.transcriptionSeconds = daily ? 600 : 36000;
    if (daily) {
        entitlement.limits.transcriptionSecondsPerDay = 600;
        entitlement.usage.transcriptionSecondsToday = 600;
        // Puts the end of the day in the future, so today's usage still counts.
        entitlement.dayEnd = QDateTime::currentDateTimeUtc().addDays(1);
    }
    // Set for each plan, so a missing page is never why a case offers no link.
    entitlement.upgradeURL = QUrl(QStringLiteral("https://corvel.example/plans"));
    return entitlement;
}

TEST(SidebarRulesTest, RecordButtonTitleAndUpgradeLinkFollowTheAllowance) {
    using A = RecordingAuthorization;
    struct Case {
        const char* name;
        A authorization;
        bool recording;
        const char* title;
        bool upgrade;
    };
    // The title key follows the authorization and ignores the recording flag: the free monthly
    // case keeps its key while recording but loses the link. Being signed out or past the grace
    // period keeps the ordinary start title. The link needs the free plan, the monthly limit and
    // no recording, so the daily limit offers none.
    const QList<Case> cases{
        {"allowed", A::allowed(std::nullopt), false, "start_recording", false},
        {"signed out", A::signedOut(), false, "start_recording", false},
        {"grace expired", A::graceExpired(), false, "start_recording", false},
        {"free, month", A::quotaExceeded(exhausted(QStringLiteral("free"), false)), false,
         "quota_monthly_limit_reached", true},
        {"free, month, recording", A::quotaExceeded(exhausted(QStringLiteral("free"), false)), true,
         "quota_monthly_limit_reached", false},
        {"free, day", A::quotaExceeded(exhausted(QStringLiteral("free"), true)), false,
         "quota_daily_limit_reached", false},
        {"pro", A::quotaExceeded(exhausted(QStringLiteral("pro"), false)), false,
         "quota_monthly_limit_reached", false},
        {"pro_plus", A::quotaExceeded(exhausted(QStringLiteral("pro_plus"), false)), false,
         "quota_monthly_limit_reached", false},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(SidebarRules::recordButtonTitleKey(entry.authorization), QString::fromLatin1(entry.title))
            << entry.name;
        EXPECT_EQ(SidebarRules::offersMonthlyUpgrade(entry.recording, entry.authorization), entry.upgrade)
            << entry.name;
    }
}

} // namespace
} // namespace corvel

namespace corvel {
namespace {

TEST(SidebarRulesTest, NudgeShowsOnlyForAMissedAlertNotDismissedNorAuthorised) {
    struct Case {
        bool missed;
        bool dismissed;
        bool authorised;
        bool shows;
    };
    // The first case is the one that shows the card. Each of the others changes one flag from it,
    // so each condition is seen to hide the card by itself.
    for (const Case& entry : {Case{true, false, false, true}, Case{false, false, false, false},
                              Case{true, true, false, false}, Case{true, false, true, false}}) {
        EXPECT_EQ(NotificationsNudgeCard::shows(entry.missed, entry.dismissed, entry.authorised), entry.shows)
            << entry.missed << entry.dismissed << entry.authorised;
    }
}

} // namespace
} // namespace corvel
