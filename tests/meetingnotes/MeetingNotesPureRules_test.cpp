/*
 * Checks value-in, value-out rules of the meeting notes: confirmation kinds, list order, the merge
 * of local and cached rows, the mapping of service records to rows and details, Markdown and
 * search text. Inputs are built by hand around two fixed dates, and the paths in them name files
 * these tests do not create. The rules build on one another: the merge chooses how a row is built
 * and then places it by the list order. Its test therefore takes the mapping's own output as the
 * expected value and leaves the mapped fields to the mapping tests.
 */
#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"
#include "meetingnotes/MeetingNoteListOrder.h"
#include "meetingnotes/MeetingNotesConfirmation.h"
#include "meetingnotes/MeetingNotesGlobalSearchIndex.h"
#include "meetingnotes/MeetingNotesViewModel.h"
#include "meetingnotes/WorkspaceNoteMapping.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

// Both instants are fixed in UTC, so the expected orders do not depend on the time zone of the
// machine. Tests derive further dates from them with addDays().
const QDateTime kMarch2(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
const QDateTime kMarch5(QDate(2026, 3, 5), QTime(10, 0), Qt::UTC);

// The path doubles as the title and, for a file URL, as the id, which is why the tests can state
// an expected order as a list of paths.
MeetingNoteItem row(const QString& path, const QDateTime& display, const QDateTime& modified) {
    MeetingNoteItem item;
    item.url = QUrl::fromLocalFile(path);
    item.title = path;
    item.displayDate = display;
    item.modifiedDate = modified;
    return item;
}

// Reduces rows to their ids in list order, so an order can be checked apart from the rows'
// contents.
QStringList ids(const QList<MeetingNoteItem>& items) {
    QStringList result;
    for (const MeetingNoteItem& item : items) {
        result.append(item.id());
    }
    return result;
}

// Fixture for the mapping tests. The language is pinned to English before each test, and the same
// settings go both to the mapping and to text(), so a localized text in a result can be compared
// with a direct look-up of its key.
class MappingTest : public ::testing::Test {
protected:
    void SetUp() override { defaults_.setString(QStringLiteral("appLanguage"), QStringLiteral("en")); }
    QString text(const char* key) const {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults_);
    }

    // Without a status the note carries no transcript at all and the turns are ignored; a status
    // with no turns gives a transcript that is present but empty. The mapping is tested on that
    // second state as a case of its own.
    static APINote note(std::optional<APITranscript::Status> status, QList<APISpeakerTurn> turns = {}) {
        APINote result;
        result.id = QStringLiteral("n-1");
        result.title = QStringLiteral("Weekly sync");
        result.startedAt = kMarch2;
        result.updatedAt = kMarch5;
        result.durationSeconds = 600;
        if (status) {
            result.transcript = APITranscript{*status, std::move(turns)};
        }
        return result;
    }
    // The transcript text and the single turn differ on purpose: a result of "local text" came
    // from the stored text, while "Ana: hello" was put together from the turn. Tests rely on this
    // to tell which source was used.
    static MeetingNoteDetail localDetail() {
        MeetingNoteDetail detail;
        detail.item = row(QStringLiteral("/notes/a.md"), kMarch2, kMarch2);
        detail.transcript = QStringLiteral("local text");
        detail.speakerTurns = {SpeakerTurn{QStringLiteral("Ana"), QStringLiteral("hello"), 1.0, 2.0}};
        return detail;
    }

    UserDefaults defaults_;
};

TEST(MeetingNotesConfirmationTest, RawValuesParseExactlyAndIdentityIgnoresTitle) {
    // A raw value has to match in full and in case: "DeleteFromArchive" and the bare prefix
    // "delete" give no kind, and neither does the empty string. For the kinds that parse, the loop
    // also checks the way back, so the two functions must change together.
    const std::vector<std::pair<QString, std::optional<MeetingNotesConfirmationKind>>> cases{
        {"archive", MeetingNotesConfirmationKind::archive},
        {"unarchive", MeetingNotesConfirmationKind::unarchive},
        {"deleteMeeting", MeetingNotesConfirmationKind::deleteMeeting},
        {"deleteFromArchive", MeetingNotesConfirmationKind::deleteFromArchive},
        {"DeleteFromArchive", std::nullopt},
        {"delete", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [raw, kind] : cases) {
        EXPECT_EQ(meetingNotesConfirmationKind(raw), kind) << raw.toStdString();
        if (kind) {
            EXPECT_EQ(rawValue(*kind), raw);
        }
    }

    // The id joins the raw kind and the note's path with a dash. Equality is stricter than
    // identity: a new title leaves the id alone but makes the values unequal, so a changed
    // confirmation can still be seen as the same one.
    const MeetingNotesConfirmation a{MeetingNotesConfirmationKind::archive, "/n/a.md", "A", std::nullopt};
    MeetingNotesConfirmation retitled = a;
    retitled.noteTitle = QStringLiteral("B");
    EXPECT_EQ(a.id(), QStringLiteral("archive-/n/a.md"));
    EXPECT_EQ(a.id(), retitled.id());
    EXPECT_NE(a, retitled);
    MeetingNotesConfirmation withWorkspace = a;
    withWorkspace.workspaceID = QStringLiteral("w");
    EXPECT_NE(a, withWorkspace);
    // The kind is part of the id, so two different questions about one note do not share an
    // identity.
    MeetingNotesConfirmation unarchive = a;
    unarchive.kind = MeetingNotesConfirmationKind::unarchive;
    EXPECT_NE(a.id(), unarchive.id());
}

TEST(MeetingNoteListOrderTest, DisplayDateFirstThenModifiedAndStableForTies) {
    // The first row has by far the latest edit, yet ends up last because its display date is the
    // oldest. Among the three rows of March 5 the later edit wins, and the two that agree on both
    // dates keep their input order, which needs a stable sort.
    QList<MeetingNoteItem> items{
        row("/old-meeting-edited-yesterday", kMarch2, kMarch5.addDays(30)),
        row("/same-day-older-edit", kMarch5, kMarch5),
        row("/local-tie", kMarch5, kMarch5.addDays(1)),
        row("/cached-tie", kMarch5, kMarch5.addDays(1)),
    };
    MeetingNoteListOrder::sortNotes(items);
    EXPECT_EQ(ids(items), (QStringList{"/local-tie", "/cached-tie", "/same-day-older-edit",
                                       "/old-meeting-edited-yesterday"}));

    QList<MeetingNoteItem> empty;
    MeetingNoteListOrder::sortNotes(empty);
    EXPECT_TRUE(empty.isEmpty());
    QList<MeetingNoteItem> one{row("/a", kMarch2, kMarch2)};
    MeetingNoteListOrder::sortNotes(one);
    EXPECT_EQ(ids(one), QStringList{"/a"});
}

TEST(MeetingNoteListOrderTest, InvalidDatesSortLastAndOneInstantInTwoZonesIsATie) {
    // The same moment read one hour ahead: 10:00 UTC becomes 11:00 at +01:00. A comparison of
    // clock readings would put this row before "/utc"; comparing instants makes them a tie, and
    // the input order stands.
    const QDateTime offset = kMarch5.toOffsetFromUtc(3600);
    QList<MeetingNoteItem> items{
        row("/undated", QDateTime(), kMarch5),
        row("/undated-edited", QDateTime(), QDateTime()),
        row("/utc", kMarch5, kMarch2),
        row("/same-instant-elsewhere", offset, kMarch2.toOffsetFromUtc(-7200)),
        row("/older", kMarch2, QDateTime()),
    };
    // Invalid dates must still give the sort a consistent order. "/older" has a display date and
    // so precedes both undated rows although its modified date is invalid.
    MeetingNoteListOrder::sortNotes(items);
    EXPECT_EQ(ids(items),
              (QStringList{"/utc", "/same-instant-elsewhere", "/older", "/undated", "/undated-edited"}));
}

// A local row tied to a service note. The link the merge follows is serverNoteID; the meeting id
// is the same constant in every row built here, so it cannot tell two linked rows apart.
MeetingNoteItem linkedRow(const QString& path, const QDateTime& display, const QString& serverNoteID) {
    MeetingNoteItem item = row(path, display, display);
    TranscriptRevisionMetadata metadata;
    metadata.meetingID = QUuid(QStringLiteral("{6a1f0c52-57d4-4f7e-9d51-1b1e4b0c3a11}"));
    metadata.serverNoteID = serverNoteID;
    item.transcriptMetadata = metadata;
    return item;
}

// A cached note whose client id is a UUID, so its row is the same on every build.
WorkspaceCachedNote cachedNote(const QString& id, const QString& title, const QDateTime& startedAt,
                               bool isPinned = false) {
    WorkspaceCachedNote note;
    note.summary.id = id;
    note.summary.clientID = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    note.summary.title = title;
    note.summary.startedAt = startedAt;
    note.summary.updatedAt = startedAt;
    note.isPinned = isPinned;
    return note;
}

// Covers two decisions of the merge: which rule builds a row (kept as it is, refreshed from its
// cached note, or made from a cached note alone) and where the finished row is placed. Placement
// has to come after building, since a refresh can change the date that is sorted on.
TEST(MeetingNotesMergeTest, EachRowIsBuiltByItsRuleAndPlacedInListOrder) {
    const MeetingNoteItem plain = row(QStringLiteral("/n/plain.md"), kMarch2.addDays(1), kMarch2);
    // Its own date is the oldest; the cached note it names is the newest and carries the row there.
    const MeetingNoteItem linked =
        linkedRow(QStringLiteral("/n/linked.md"), kMarch2, QStringLiteral("srv-1"));
    // Names a service note that is not in the cache. The row survives with its own title and date,
    // and it still counts as an account note.
    const MeetingNoteItem dangling =
        linkedRow(QStringLiteral("/n/dangling.md"), kMarch5.addDays(1), QStringLiteral("srv-gone"));
    const MeetingNoteItem undated = row(QStringLiteral("/n/undated.md"), QDateTime(), kMarch5);
    const MeetingNoteItem tiedLocal = row(QStringLiteral("/n/tied.md"), kMarch5, kMarch5);
    const QList<MeetingNoteItem> local{plain, linked, dangling, undated, tiedLocal};

    const WorkspaceCachedNote named =
        cachedNote(QStringLiteral("srv-1"), QStringLiteral("Service"), kMarch5.addDays(2), true);
    const WorkspaceCachedNote tiedCached =
        cachedNote(QStringLiteral("srv-2"), QStringLiteral("Tied"), kMarch5);
    // Shares the id "srv-2" with the note before it in the cached list. The first one wins, so
    // neither the title "Shadow" nor its older date may show up in the result.
    const WorkspaceCachedNote shadow = cachedNote(QStringLiteral("srv-2"), QStringLiteral("Shadow"), kMarch2);
    const WorkspaceCachedNote older = cachedNote(QStringLiteral("srv-3"), QStringLiteral("Older"), kMarch2);
    const QList<WorkspaceCachedNote> cached{named, tiedCached, shadow, older};

    // The cached note's summary and pin go into the local row: its date moves from March 2 to
    // March 7, which puts it ahead of the dangling row of March 6. The cached note gets no second
    // row of its own.
    const MeetingNoteItem linkedExpected =
        WorkspaceNoteMapping::copy(linked, QStringLiteral("srv-1"), named.summary, true);
    // With no summary to copy from, the row gets the workspace id and an unset pin and otherwise
    // keeps its own data.
    const MeetingNoteItem danglingExpected =
        WorkspaceNoteMapping::copy(dangling, QStringLiteral("srv-gone"), std::nullopt, false);
    const MeetingNoteItem tiedExpected = WorkspaceNoteMapping::workspaceItem(tiedCached.summary, false);
    const MeetingNoteItem olderExpected = WorkspaceNoteMapping::workspaceItem(older.summary, false);

    struct Case {
        const char* name;
        bool listsAccountNotesOnly;
        QList<MeetingNoteItem> expected;
    };
    // The dates behind the full order are March 7, 6, 5, 5, 3 and 2, then the undated row. Listing
    // account notes only drops the plain, tied and undated local rows, which carry no service note
    // id, and leaves the order of the others unchanged.
    const Case cases[] = {
        // A local row and a cached row on the same dates keep the local one first; the second cached
        // row with a known id is dropped; an undated row goes last.
        {"every local row",
         false,
         {linkedExpected, danglingExpected, tiedLocal, tiedExpected, plain, olderExpected, undated}},
        {"account notes only", true, {linkedExpected, danglingExpected, tiedExpected, olderExpected}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<MeetingNoteItem> merged =
            MeetingNotesViewModel::merge(local, cached, c.listsAccountNotesOnly);
        // A misplaced row fails both checks; a row in the right place but built by the wrong rule
        // fails just the second.
        EXPECT_EQ(ids(merged), ids(c.expected));
        EXPECT_EQ(merged, c.expected);
    }

    // With no local row naming "srv-1", that cached note appears as a workspace row of its own and
    // keeps its pin. The duplicate "srv-2" is dropped here too, so the removal does not depend on
    // local rows.
    EXPECT_TRUE(MeetingNotesViewModel::merge({}, {}, true).isEmpty());
    EXPECT_EQ(MeetingNotesViewModel::merge({}, cached, false),
              (QList<MeetingNoteItem>{WorkspaceNoteMapping::workspaceItem(named.summary, true), tiedExpected,
                                      olderExpected}));
}

// The record has no client id at first, so the meeting id is read from the note id, which happens
// to be a UUID. Group and dates pass straight into the row.
TEST_F(MappingTest, WorkspaceRowFromListRecord) {
    APINoteSummary summary;
    summary.id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    summary.title = QStringLiteral("Plan");
    summary.startedAt = kMarch2;
    summary.updatedAt = kMarch5;
    summary.durationSeconds = 90;
    summary.groupID = QStringLiteral("G");

    const MeetingNoteItem item = WorkspaceNoteMapping::workspaceItem(summary, true);
    EXPECT_EQ(item.id(), QStringLiteral("workspace:0f8fad5b-d9cb-469f-a165-70867728950e"));
    EXPECT_EQ(item.url.scheme(), QStringLiteral("corvel-workspace"));
    EXPECT_FALSE(item.hasSummary); // absent counts as false
    EXPECT_TRUE(item.isPinnedForOffline);
    EXPECT_EQ(item.displayDate, kMarch2);
    EXPECT_EQ(item.modifiedDate, kMarch5);
    EXPECT_EQ(item.groupID, QStringLiteral("G"));
    // Stops the test when the metadata is absent, because the lines below dereference it.
    ASSERT_TRUE(item.transcriptMetadata);
    EXPECT_EQ(item.transcriptMetadata->meetingID, QUuid(summary.id));
    EXPECT_EQ(item.transcriptMetadata->serverNoteID, summary.id);
    EXPECT_EQ(item.transcriptMetadata->finalizationStatus, TranscriptFinalizationStatus::complete);
    EXPECT_EQ(item.transcriptMetadata->source, TranscriptSource::asyncFinal);
    EXPECT_EQ(item.transcriptMetadata->providerType, QStringLiteral("corvel"));

    // A client id that is no UUID gives a fresh random meeting id, though the note id would parse.
    summary.clientID = QStringLiteral("not-a-uuid");
    const QUuid first = WorkspaceNoteMapping::workspaceItem(summary, false).transcriptMetadata->meetingID;
    const QUuid second = WorkspaceNoteMapping::workspaceItem(summary, false).transcriptMetadata->meetingID;
    EXPECT_NE(first, QUuid(summary.id));
    EXPECT_NE(first, second);
    // Checks that the ids really are random UUIDs. Being different from each other would not be
    // enough to show that.
    for (const QUuid& drawn : {first, second}) {
        EXPECT_EQ(drawn.version(), QUuid::Random);
        EXPECT_EQ(drawn.variant(), QUuid::DCE);
    }
}

TEST_F(MappingTest, RowRefreshKeepsFileDataAndTakesListData) {
    MeetingNoteItem local = row(QStringLiteral("/notes/a.md"), kMarch2, kMarch2);
    local.preview = QStringLiteral("preview");
    local.groupID = QStringLiteral("old-group");
    local.hasSummary = true;

    // Without a list record the copy may touch two fields: the workspace id and the pin. Comparing
    // the whole row catches a change to any other field that takes part in equality.
    const MeetingNoteItem bare = WorkspaceNoteMapping::copy(local, QStringLiteral("W"), std::nullopt, true);
    MeetingNoteItem expected = local;
    expected.workspaceID = QStringLiteral("W");
    expected.isPinnedForOffline = true;
    EXPECT_EQ(bare, expected);

    // Leaves the group and the summary flag unset. Fields present in the record replace the row's;
    // absent ones must not erase what the row already knows, and the URL and preview stay those of
    // the local file.
    APINoteSummary summary;
    summary.id = QStringLiteral("W");
    summary.title = QStringLiteral("Service title");
    summary.startedAt = kMarch5;
    summary.updatedAt = kMarch5.addDays(1);
    summary.durationSeconds = 12;
    const MeetingNoteItem refreshed = WorkspaceNoteMapping::copy(local, QStringLiteral("W"), summary, false);
    EXPECT_EQ(refreshed.title, QStringLiteral("Service title"));
    EXPECT_EQ(refreshed.displayDate, kMarch5);
    EXPECT_EQ(refreshed.url, local.url);
    EXPECT_EQ(refreshed.preview, local.preview);
    EXPECT_TRUE(refreshed.hasSummary);                         // absent in the record: the row's
    EXPECT_EQ(refreshed.groupID, QStringLiteral("old-group")); // absent in the record: the row's
}

// Arguments are the service note, the row to start from, the local copy if there is one, a remote
// audio URL if there is one, and the settings for localized texts.
TEST_F(MappingTest, TranscriptChoiceFollowsTheServiceStatus) {
    // Provisional with a local copy: the local turns as speaker lines.
    const MeetingNoteDetail provisional = WorkspaceNoteMapping::workspaceDetail(
        note(APITranscript::Status::provisional, {{"Bo", "ignored", 0.0, 1.0}}), localDetail().item,
        localDetail(), std::nullopt, defaults_);
    EXPECT_EQ(provisional.transcript, QStringLiteral("Ana: hello"));
    EXPECT_FALSE(provisional.hasFinalTranscript);
    EXPECT_TRUE(provisional.item.hasTimestamps);

    // Provisional without a local copy: no turns, the unavailable text.
    const MeetingNoteDetail bare = WorkspaceNoteMapping::workspaceDetail(
        note(APITranscript::Status::provisional), localDetail().item, std::nullopt, std::nullopt, defaults_);
    EXPECT_TRUE(bare.speakerTurns.isEmpty());
    EXPECT_FALSE(bare.item.hasSpeakerTurns);
    EXPECT_FALSE(bare.item.hasTimestamps);
    EXPECT_EQ(bare.transcript, text("meeting_notes_transcript_unavailable"));
    // Both sides of the check above use the same look-up, so it would also pass if the look-up
    // merely returned the key. This one demands a real text.
    EXPECT_NE(bare.transcript, QStringLiteral("meeting_notes_transcript_unavailable"));

    // Final: turn texts trimmed, speakers not; one end time is enough for timestamps.
    const MeetingNoteDetail final = WorkspaceNoteMapping::workspaceDetail(
        note(APITranscript::Status::final,
             {{" Cy ", "  first \n", std::nullopt, std::nullopt}, {"Di", "second", std::nullopt, 4.0}}),
        localDetail().item, localDetail(), std::nullopt, defaults_);
    EXPECT_EQ(final.transcript, QStringLiteral(" Cy : first\nDi: second"));
    EXPECT_TRUE(final.hasFinalTranscript);
    EXPECT_TRUE(final.item.hasTimestamps);

    // Final with no turns: the local transcript text.
    const MeetingNoteDetail empty = WorkspaceNoteMapping::workspaceDetail(
        note(APITranscript::Status::final), localDetail().item, localDetail(), std::nullopt, defaults_);
    EXPECT_EQ(empty.transcript, QStringLiteral("local text"));
    // Just the text falls back to the local copy. Its turn of "Ana" is not taken over, so a detail
    // can have a transcript and no speaker turns.
    EXPECT_TRUE(empty.speakerTurns.isEmpty());
}

TEST_F(MappingTest, RunsSummaryAudioAndRow) {
    MeetingNoteDetail local = localDetail();
    ReusablePromptRun second;
    second.id = QUuid::createUuid();
    second.submissionSequence = 2;
    second.createdAt = kMarch2;
    // Sequence and date disagree on purpose: sequence 1 was created on March 5 and sequence 2 on
    // March 2. With the runs also stored in reverse, finding this one first shows that local runs
    // are ordered by sequence.
    ReusablePromptRun first = second;
    first.id = QUuid::createUuid();
    first.submissionSequence = 1;
    first.createdAt = kMarch5;
    local.promptRuns = {second, first};
    local.sourceAudioURL = QUrl::fromLocalFile(QStringLiteral("/notes/a.wav"));
    // The given row is pinned while the resulting detail is not: the mapping does not carry the
    // pin over, so a caller that needs it has to set it again.
    MeetingNoteItem given = local.item;
    given.isPinnedForOffline = true;

    APINote service = note(APITranscript::Status::final);
    // A summary of white space is kept verbatim in the detail but counts as no summary for the
    // row's flag and for the Markdown.
    service.summary = APISummary{QStringLiteral("  \n "), kMarch5, std::nullopt};
    const MeetingNoteDetail keepsLocal = WorkspaceNoteMapping::workspaceDetail(
        service, given, local, QUrl(QStringLiteral("https://audio")), defaults_);
    // The service note has not been given any list of runs yet, so the local runs are used.
    ASSERT_EQ(keepsLocal.promptRuns.size(), 2);
    EXPECT_EQ(keepsLocal.promptRuns[0].id, first.id);
    EXPECT_EQ(keepsLocal.summary, QStringLiteral("  \n "));
    EXPECT_FALSE(keepsLocal.item.hasSummary);
    EXPECT_FALSE(keepsLocal.rawMarkdown.contains(QStringLiteral("## Summary")));
    EXPECT_EQ(keepsLocal.summaryStatus, APISummaryStatus::unknown);
    // A remote URL was passed in, but the local copy has its own audio file, and that takes
    // precedence.
    EXPECT_FALSE(keepsLocal.hasRemoteAudio);
    EXPECT_EQ(keepsLocal.sourceAudioURL, local.sourceAudioURL);
    EXPECT_FALSE(keepsLocal.item.isPinnedForOffline);
    EXPECT_EQ(keepsLocal.item.workspaceID, QStringLiteral("n-1"));
    EXPECT_EQ(keepsLocal.item.url, given.url);

    // An empty list differs from an absent one: it says the service has no runs, so the two local
    // runs disappear instead of filling in.
    service.assistantRuns = QList<APIAssistantRun>{};
    EXPECT_TRUE(WorkspaceNoteMapping::workspaceDetail(service, given, local, std::nullopt, defaults_)
                    .promptRuns.isEmpty());

    // Listed newest first, while the result has the question of March 2 ahead of the prompt of
    // March 5. A question gets a localized title; a reusable prompt uses its prompt text as the
    // title.
    service.assistantRuns = QList<APIAssistantRun>{
        {QStringLiteral("not-a-uuid"), APIAssistantRun::Kind::reusablePrompt, "Summarise", "Done", kMarch5},
        {QStringLiteral("run-q"), APIAssistantRun::Kind::question, "Why?", "Because", kMarch2},
    };
    const MeetingNoteDetail mapped =
        WorkspaceNoteMapping::workspaceDetail(service, given, std::nullopt, std::nullopt, defaults_);
    ASSERT_EQ(mapped.promptRuns.size(), 2);
    EXPECT_EQ(mapped.promptRuns[0].promptTitle, text("assistant_question_title"));
    EXPECT_EQ(mapped.promptRuns[0].kind, NuvraRunKind::Question);
    EXPECT_EQ(mapped.promptRuns[1].promptTitle, QStringLiteral("Summarise"));
    EXPECT_EQ(mapped.promptRuns[1].prompt, QStringLiteral("Summarise"));
    // A run id that is not a UUID is replaced by a new one on every mapping, so two mappings of
    // one note give the same run different ids. Such an id cannot be used to find a run again
    // after a reload.
    EXPECT_NE(mapped.promptRuns[1].id,
              WorkspaceNoteMapping::workspaceDetail(service, given, std::nullopt, std::nullopt, defaults_)
                  .promptRuns[1]
                  .id);
}

// A section's text is trimmed before it is written, and a text that is blank after trimming loses
// its heading too. The document ends in one newline, whether or not the last text brought its own.
TEST(WorkspaceMarkdownTest, SectionsOnlyForNonBlankTexts) {
    MeetingNoteItem item;
    item.title = QStringLiteral("Weekly sync");
    EXPECT_EQ(
        WorkspaceNoteMapping::workspaceMarkdown(item, QStringLiteral("  Decisions "), QStringLiteral(" \n")),
        QStringLiteral("# Weekly sync\n\n## Summary\n\nDecisions\n"));
    EXPECT_EQ(WorkspaceNoteMapping::workspaceMarkdown(item, std::nullopt, QString()),
              QStringLiteral("# Weekly sync\n"));
    EXPECT_EQ(WorkspaceNoteMapping::workspaceMarkdown(item, QStringLiteral("S"), QStringLiteral("A: hi\n")),
              QStringLiteral("# Weekly sync\n\n## Summary\n\nS\n\n## Transcript\n\nA: hi\n"));
}

TEST(WorkspaceMarkdownTest, AppendingAQuestionAddsLocalChatTurnsOnlyWithAChat) {
    MeetingNoteDetail detail;
    ReusablePromptRun run;
    run.id = QUuid(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
    run.kind = NuvraRunKind::Question;
    run.prompt = QStringLiteral("Why?");
    run.result = QStringLiteral("Because");
    run.createdAt = kMarch2;

    // A missing chat stays missing, whereas an empty chat is one that exists and can take turns.
    // The question then adds two turns, the prompt as the user's and the result as the
    // assistant's.
    EXPECT_FALSE(WorkspaceNoteMapping::appending(detail, run).chat.has_value());
    detail.chat = QList<APINoteChatTurn>{};
    const MeetingNoteDetail withChat = WorkspaceNoteMapping::appending(detail, run);
    ASSERT_EQ(withChat.chat->size(), 2);
    // Both ids derive from the run's id, in upper case and without braces, so the turns of one run
    // can be recognised by it.
    EXPECT_EQ(withChat.chat->at(0).id, QStringLiteral("local-user-0F8FAD5B-D9CB-469F-A165-70867728950E"));
    EXPECT_EQ(withChat.chat->at(1).id,
              QStringLiteral("local-assistant-0F8FAD5B-D9CB-469F-A165-70867728950E"));
    EXPECT_EQ(withChat.chat->at(1).content, QStringLiteral("Because"));
    // One run, although the same detail went through appending() before: the function returns a
    // changed copy and leaves its argument as it was.
    EXPECT_EQ(withChat.promptRuns.size(), 1);

    // A reusable prompt run adds no turns even when a chat exists.
    run.kind = NuvraRunKind::ReusablePrompt;
    EXPECT_TRUE(WorkspaceNoteMapping::appending(detail, run).chat->isEmpty());
}

TEST(GlobalSearchAssemblyTest, CombinesThenPrunesToTheListedIDs) {
    const QHash<QString, QString> local{{"workspace:W", "file text"}, {"/n/b.md", "b text"}};
    const QHash<QString, QString> workspace{
        {"workspace:W", "service text"}, {"workspace:archived", "other scope"}, {"workspace:Y", "y text"}};
    // The listed ids bound the result: "workspace:archived" has text but is not listed and is
    // dropped. The reverse holds as well, as "workspace:unindexed" is listed but has no text and
    // gets no entry, not even an empty one.
    const QSet<QString> listed{"workspace:W", "/n/b.md", "workspace:Y", "workspace:unindexed"};
    const QHash<QString, QString> expected{
        {"workspace:W", "file text\nservice text"}, {"/n/b.md", "b text"}, {"workspace:Y", "y text"}};
    // Where both sources know an id, the texts are joined by a newline with the local one first,
    // so a match in either finds the note.
    EXPECT_EQ(MeetingNotesGlobalSearchIndex::assemble(local, workspace, listed), expected);

    APINote note;
    note.title = QStringLiteral("T");
    note.transcript =
        APITranscript{APITranscript::Status::final, {{"A", "one", {}, {}}, {"B", "two", {}, {}}}};
    // The order is title, turn texts, summary, one per line. Speaker names are left out, so "A"
    // and "B" do not appear, and a note without a summary gets no trailing empty line.
    EXPECT_EQ(MeetingNotesGlobalSearchIndex::searchableText(note), QStringLiteral("T\none\ntwo"));
    note.summary = APISummary{QStringLiteral("S"), kMarch2, std::nullopt};
    EXPECT_EQ(MeetingNotesGlobalSearchIndex::searchableText(note), QStringLiteral("T\none\ntwo\nS"));
}

} // namespace
} // namespace corvel
