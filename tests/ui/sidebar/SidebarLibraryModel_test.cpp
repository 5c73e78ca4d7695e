/*
 * Checks how the sidebar's list of groups and meetings is built from one input value and how the
 * model moves from one input to the next. The static rowsFor() turns an input into the full list
 * of rows, and setInput() brings a live model to that same list while reporting the differences
 * through the usual item model signals. The first tests look at which rows appear, in what order
 * and under which limits. The last one uses signal spies and persistent indexes to hold the model
 * to small, keyed updates instead of resets.
 */
#include "ui/sidebar/SidebarLibraryModel.h"

#include "foundation/AppLanguage.h"
#include "foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <QPersistentModelIndex>
#include <QSignalSpy>

namespace corvel {
namespace {

using RowKind = SidebarLibraryRow::Kind;

// Ids and titles follow the position, n0, n1 and so on, so a test can tell which note a row shows
// after notes are removed or grouped. No note has a group until a test sets one.
QList<MeetingNoteItem> libraryNotes(int count) {
    QList<MeetingNoteItem> notes;
    for (int i = 0; i < count; ++i) {
        MeetingNoteItem note;
        note.title = QStringLiteral("Meeting %1").arg(i);
        note.workspaceID = QStringLiteral("n%1").arg(i);
        notes.append(note);
    }
    return notes;
}

QList<RowKind> kindsIn(const SidebarLibraryModel& model) {
    QList<RowKind> kinds;
    for (const SidebarLibraryRow& row : model.rows()) {
        kinds.append(row.kind);
    }
    return kinds;
}

class SidebarLibraryModelTest : public ::testing::Test {
protected:
    // Row texts depend on the stored language, so English is written to the defaults before a test
    // builds its model.
    void SetUp() override { AppLanguage(AppLanguage::English).persist(defaults_); }
    UserDefaults defaults_;
};

TEST_F(SidebarLibraryModelTest, MeetingsSectionBoundsTheListedNotes) {
    struct Case {
        int notes;
        int pending;
        bool showsAll;
        int noteRows;
        bool control;
        bool emptyText;
    };
    // Ten notes fit without a control. The eleventh brings in the last row that opens or closes
    // the list, and an opened list still stops at 40 of 50 notes. Two pending meetings with no
    // notes are enough to keep the empty text away.
    const QList<Case> cases{
        {0, 0, false, 0, false, true},   {0, 2, false, 0, false, false}, {10, 0, false, 10, false, false},
        {11, 0, false, 10, true, false}, {11, 0, true, 11, true, false}, {50, 0, true, 40, true, false},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.notes);
        SidebarLibraryInput input;
        input.notes = libraryNotes(entry.notes);
        for (int i = 0; i < entry.pending; ++i) {
            PendingMeeting meeting;
            meeting.id = QUuid::createUuid();
            input.pendingMeetings.append(meeting);
        }
        input.showsAllMeetings = entry.showsAll;
        // The list must not be empty, because last() is called on it below. Even with no notes and
        // no pending meetings there is a row, the empty text.
        const QList<SidebarLibraryRow> rows = SidebarLibraryModel::rowsFor(input);
        EXPECT_EQ(std::count_if(rows.cbegin(), rows.cend(),
                                [](const auto& row) { return row.kind == RowKind::note; }),
                  entry.noteRows);
        EXPECT_EQ(rows.last().kind == RowKind::showMore, entry.control);
        EXPECT_EQ(rows.last().kind == RowKind::emptyText, entry.emptyText);
        if (entry.control) {
            // The control stays in place when the list is open, and its isExpanded repeats the
            // input, so it can offer the way back.
            EXPECT_EQ(rows.last().isExpanded, entry.showsAll);
        }
    }
}

// While the account's first pull has failed, an empty list is no news of an empty account: the meetings
// section shows what it has and never the empty text.
TEST_F(SidebarLibraryModelTest, AFailedFirstPullNeverClaimsThereAreNoMeetings) {
    struct Case {
        const char* name;
        int notes;
        int pending;
        bool supportsGroups;
        QList<RowKind> kinds;
    };
    const QList<Case> cases{
        {"nothing", 0, 0, false, {RowKind::meetingsHeading}},
        {"groups only", 0, 0, true, {RowKind::groupsHeading, RowKind::group, RowKind::meetingsHeading}},
        {"a pending meeting", 0, 1, false, {RowKind::meetingsHeading, RowKind::pendingMeeting}},
        {"cached notes", 2, 0, false, {RowKind::meetingsHeading, RowKind::note, RowKind::note}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        SidebarLibraryInput input;
        input.firstPullFailed = true;
        input.notes = libraryNotes(entry.notes);
        input.supportsGroups = entry.supportsGroups;
        if (entry.supportsGroups) {
            // The group is not in expandedGroupIDs, so it adds its header alone, with neither
            // notes nor a row saying that it is empty.
            input.groups = {{QStringLiteral("g1"), QStringLiteral("Sales"), 0}};
        }
        for (int i = 0; i < entry.pending; ++i) {
            PendingMeeting meeting;
            meeting.id = QUuid::createUuid();
            input.pendingMeetings.append(meeting);
        }
        SidebarLibraryModel model(defaults_);
        model.setInput(input);
        EXPECT_EQ(kindsIn(model), entry.kinds);
    }

    // Once a pull completes the same empty list is the truth, and the text comes in as one new row.
    SidebarLibraryInput input;
    input.firstPullFailed = true;
    SidebarLibraryModel model(defaults_);
    model.setInput(input);
    // The spy starts after the first setInput(), so it counts just the rows added by the second
    // one.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    input.firstPullFailed = false;
    model.setInput(input);
    EXPECT_EQ(kindsIn(model), (QList<RowKind>{RowKind::meetingsHeading, RowKind::emptyText}));
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(model.data(model.index(1), Qt::DisplayRole).toString(), QStringLiteral("No meetings yet"));
}

TEST_F(SidebarLibraryModelTest, GroupsListTheirNotesWhenOpenAndEditorsTakeTheirPlace) {
    SidebarLibraryInput input;
    input.supportsGroups = true;
    input.groups = {{QStringLiteral("g1"), QStringLiteral("Sales"), 0},
                    {QStringLiteral("g2"), QStringLiteral("Ops"), 1}};
    input.notes = libraryNotes(3);
    // The notes join the group in reverse, n2 before n0, but the group lists them in the order of
    // input.notes. That puts n0 in row 2 and n2 in row 3.
    input.notes[2].groupID = QStringLiteral("g1");
    input.notes[0].groupID = QStringLiteral("g1");
    input.selectedNoteID = input.notes[2].id();
    input.expandedGroupIDs = {QStringLiteral("g1"), QStringLiteral("g2")};
    SidebarLibraryModel model(defaults_);
    model.setInput(input);
    // A note in a group is listed twice, under its group and again among the meetings. The three
    // notes therefore fill rows 7 to 9 as well, and the selected n2 is marked in both row 3 and
    // row 9.
    EXPECT_EQ(kindsIn(model),
              (QList<RowKind>{RowKind::groupsHeading, RowKind::group, RowKind::groupNote, RowKind::groupNote,
                              RowKind::group, RowKind::groupEmpty, RowKind::meetingsHeading, RowKind::note,
                              RowKind::note, RowKind::note}));
    EXPECT_EQ(model.rows()[1].count, 2);
    EXPECT_EQ(model.rows()[2].note->id(), input.notes[0].id());
    EXPECT_TRUE(model.rows()[3].isSelected);
    EXPECT_TRUE(model.rows()[9].isSelected);
    EXPECT_EQ(model.rows()[3].indentation, 24);
    EXPECT_EQ(model.data(model.index(1), Qt::AccessibleTextRole).toString(),
              QStringLiteral("Sales, 2 meetings"));

    // The editor replaces the header of g1 and also hides its two notes, although g1 is still
    // expanded. The row after it is already the header of g2.
    input.editor = SidebarLibraryInput::Editor::rename;
    input.editedGroupID = QStringLiteral("g1");
    model.setInput(input);
    EXPECT_EQ(kindsIn(model).mid(0, 4), (QList<RowKind>{RowKind::groupsHeading, RowKind::groupEditor,
                                                        RowKind::group, RowKind::groupEmpty}));
    // editedGroupID still holds g1 here, but a create editor carries no group and comes before the
    // existing ones.
    input.editor = SidebarLibraryInput::Editor::create;
    model.setInput(input);
    EXPECT_EQ(model.rows()[1].kind, RowKind::groupEditor);
    EXPECT_FALSE(model.rows()[1].group.has_value());
    // Without group support the whole section goes, even though groups, expanded ids and an open
    // editor are still in the input.
    input.supportsGroups = false;
    model.setInput(input);
    EXPECT_EQ(model.rows().first().kind, RowKind::meetingsHeading);
}

// Rows still present after an update keep their index objects, so hover, the current row and an open
// editor stay on them; only the rows that changed are reported.
TEST_F(SidebarLibraryModelTest, UpdatesKeepRowsThatStayByKey) {
    SidebarLibraryInput input;
    input.supportsGroups = true;
    input.groups = {{QStringLiteral("a"), QStringLiteral("A"), 0},
                    {QStringLiteral("b"), QStringLiteral("B"), 1},
                    {QStringLiteral("c"), QStringLiteral("C"), 2}};
    input.notes = libraryNotes(12);
    SidebarLibraryModel model(defaults_);
    model.setInput(input);
    // Keys name a row by section and note, not by position. The persistent indexes taken here must
    // follow their rows through the update below.
    const QPersistentModelIndex fifthNote = model.index(model.rowOfKey(QStringLiteral("note:workspace:n4")));
    const QPersistentModelIndex groupC = model.index(model.rowOfKey(QStringLiteral("group:c")));

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // The rename comes before the removal because removeAt(0) shifts the list: index 4 is n4 here
    // and would be n5 afterwards.
    input.notes[4].title = QStringLiteral("Renamed");
    input.notes.removeAt(0);
    input.groups = {input.groups[2], input.groups[0], input.groups[1]};
    model.setInput(input);

    // The updated model must equal a list built from scratch, so small updates may not drift from
    // rowsFor().
    EXPECT_EQ(model.rows(), SidebarLibraryModel::rowsFor(input));
    EXPECT_TRUE(fifthNote.isValid());
    EXPECT_EQ(fifthNote.data().toString(), QStringLiteral("Renamed"));
    EXPECT_EQ(groupC.row(), 1);
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(removed.size(), 1);  // the first note
    // Before the update the ten listed notes are n0 to n9. Without n0 they are n1 to n10, so one
    // row leaves and one enters while the control stays.
    EXPECT_EQ(inserted.size(), 1); // the eleventh note moves into view
    EXPECT_EQ(moved.size(), 1);    // group c to the top
    EXPECT_LE(changed.size(), 2);

    changed.clear();
    // Setting an equal input must be silent, otherwise views would repaint for nothing.
    model.setInput(input);
    EXPECT_EQ(changed.size(), 0);

    // Opening a group inserts its notes as one run, in order.
    for (int i = 0; i < 5; ++i) {
        input.notes[i].groupID = QStringLiteral("a");
    }
    // Group a is still closed, so this step adds no note rows under it. Clearing the spy
    // afterwards leaves just the insertions made by opening the group.
    model.setInput(input);
    inserted.clear();
    input.expandedGroupIDs.insert(QStringLiteral("a"));
    model.setInput(input);
    EXPECT_EQ(model.rows(), SidebarLibraryModel::rowsFor(input));
    ASSERT_EQ(inserted.size(), 1);
    // Arguments 1 and 2 of rowsInserted are the first and last new row, both inclusive. Group a is
    // in row 2, so its notes take rows 3 to 7, and 7 - 3 + 1 = 5.
    EXPECT_EQ(inserted.first().at(2).toInt() - inserted.first().at(1).toInt() + 1, 5);
}

} // namespace
} // namespace corvel
