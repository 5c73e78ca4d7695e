#include "MeetingNotesViewModelFixture.h"

#include "assistant/SummaryMarkdownFormatter.h"
#include "foundation/LocalizationSupport.h"
#include "notes/NoteFiles.h"
#include "support/DrainedEvents.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace corvel::test {
namespace {

// Adds note and prompt builders, plus waits for the two moments the assistant tests depend on:
// requests leaving the model, and held-back answers leaving the service.
class MeetingNotesAssistantTest : public MeetingNotesViewModelFixture {
protected:
    // Looks the key up with the fixture's current settings, so the expected message follows a
    // change of appLanguage in the middle of a test.
    QString text(const char* key) const {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), *defaults_);
    }
    APINote fullNote(const QString& id) {
        APINote note;
        note.id = id;
        note.title = QStringLiteral("Standup");
        note.startedAt = at(0);
        note.updatedAt = at(50);
        note.durationSeconds = 60;
        note.transcript =
            APITranscript{APITranscript::Status::final, {{"Ann", "We ship on Friday.", 1.0, 2.0}}};
        // An empty list, not an absent one: the note has a conversation without turns yet, and
        // answers to questions are expected to land in it.
        note.chat = QList<APINoteChatTurn>{};
        return note;
    }
    // A workspace note open in the model, its body served and cached.
    void openWorkspaceNote(const QString& id) {
        // The order matters. The note must be listed and synced before the model loads its list,
        // and the full body must be on the service before the selection asks for the detail. The
        // ASSERT macros return without a value, which is why this helper is void.
        serviceNote(id, QStringLiteral("Standup"), at(50));
        syncCache();
        serviceFullNote(fullNote(id));
        makeModel(true);
        model_->reloadNotes();
        ASSERT_TRUE(waitForList());
        model_->setSelectedNoteID(QStringLiteral("workspace:") + id);
        ASSERT_TRUE(waitForDetail());
        ASSERT_TRUE(model_->selectedDetail());
    }
    ReusablePrompt prompt(const QString& title) const {
        ReusablePrompt p;
        // The title doubles as the ID, so two calls with the same title build the same prompt. The
        // duplicate and retry tests rely on that.
        p.id = title;
        p.title = title;
        p.prompt = QStringLiteral("Summarise ") + title;
        return p;
    }
    // The service has given every answer it held back (or found the client gone), and what reached
    // the model has been handled.
    bool lateAnswersGiven() {
        // Draining comes second because an answer that has left the service may still sit in the
        // event queue. If the wait times out, the drain is skipped and the result is false.
        return spinUntil([this] {
                   return service_->delayedRequests() == 0 && service_->streamsInProgress() == 0;
               }) &&
               drainEvents();
    }
    bool waitForRequestsToEnd() {
        // Suits requests that succeed. A failed or rate-limited request stays in the list, so
        // tests of those wait for an exact refresh count instead. The count is never reset here,
        // so a second call within one test would be satisfied by the earlier refresh.
        return spinUntil([this] { return model_->nuvraRequests().isEmpty() && entitlementRefreshes_ > 0; });
    }
};

TEST_F(MeetingNotesAssistantTest, AWorkspaceNotesAnswerIsSavedByRefetchWithoutADuplicate) {
    openWorkspaceNote(QStringLiteral("srv-1"));
    model_->runReusablePrompt(prompt(QStringLiteral("Recap")), std::nullopt);
    // The request is listed as soon as the call returns. No event has been processed yet, so its
    // phase can still be read as connecting.
    ASSERT_EQ(model_->nuvraRequests().size(), 1);
    EXPECT_EQ(model_->nuvraRequests().first().submissionSequence, 1u);
    EXPECT_EQ(model_->nuvraRequests().first().phase, PendingNuvraPhase::connecting());
    ASSERT_TRUE(waitForRequestsToEnd());
    ASSERT_TRUE(model_->selectedDetail());
    const QList<ReusablePromptRun>& runs = model_->selectedDetail()->promptRuns;
    ASSERT_EQ(runs.size(), 1); // the service already lists the run: not appended a second time
    EXPECT_EQ(runs.first().result, service_->data().assistantAnswer);
    // The condition never holds, which turns this into a plain wait of 50. It gives a surplus
    // refresh time to show up before the count is checked.
    spinUntil([] { return false; }, 50);
    EXPECT_EQ(entitlementRefreshes_, 1);
    EXPECT_FALSE(model_->reusablePromptErrorMessage());
}

TEST_F(MeetingNotesAssistantTest, AnAnsweredQuestionOnAWorkspaceNoteShowsAsItsConversation) {
    // The note carries a conversation, which stands for its questions: the answer must arrive there.
    openWorkspaceNote(QStringLiteral("srv-1"));
    ASSERT_TRUE(model_->selectedDetail()->chat);
    model_->submitAssistantQuestion(QStringLiteral("When do we ship?"), std::nullopt);
    ASSERT_TRUE(waitForRequestsToEnd());
    ASSERT_TRUE(model_->selectedDetail());
    const std::optional<QList<APINoteChatTurn>>& chat = model_->selectedDetail()->chat;
    ASSERT_TRUE(chat);
    // The conversation started empty, so two turns are exactly this exchange: the question first,
    // then the answer.
    ASSERT_EQ(chat->size(), 2);
    EXPECT_EQ(chat->at(0).role, APINoteChatTurn::Role::user);
    EXPECT_EQ(chat->at(0).content, QStringLiteral("When do we ship?"));
    EXPECT_EQ(chat->at(1).role, APINoteChatTurn::Role::assistant);
    EXPECT_EQ(chat->at(1).content, service_->data().assistantAnswer);
}

TEST_F(MeetingNotesAssistantTest, AQuestionOnALocalNoteGoesIntoItsFile) {
    serviceFullNote(fullNote(QStringLiteral("srv-local")));
    // The file names a server note, and that link decides the ID: the note is selected as
    // workspace:srv-local although its text lives in a.md. A file without such a link is selected
    // by its path.
    const QString file = writeNote("a.md", "Standup", "2026-01-01T09:00:00Z", QStringLiteral("srv-local"),
                                   QStringLiteral("## Transcript\nAnn: We ship on Friday.\n"));
    makeModel(false);
    model_->reloadNotes();
    ASSERT_TRUE(waitForList());
    model_->setSelectedNoteID(QStringLiteral("workspace:srv-local"));
    ASSERT_TRUE(waitForDetail());
    ASSERT_TRUE(model_->selectedDetail());
    // A draft is set first so that the empty draft after submitting shows it was cleared, not that
    // it was never filled.
    model_->setReusablePromptDraft(QStringLiteral("When?"));
    // The spaces around the question are deliberate: the run kept below must hold it trimmed.
    model_->submitAssistantQuestion(QStringLiteral(" When do we ship? "), std::nullopt);
    EXPECT_EQ(model_->reusablePromptDraft(), QString());
    ASSERT_TRUE(waitForRequestsToEnd());
    EXPECT_TRUE(NoteFiles::readText(file).contains(service_->data().assistantAnswer));
    ASSERT_EQ(model_->selectedDetail()->promptRuns.size(), 1);
    EXPECT_EQ(model_->selectedDetail()->promptRuns.first().prompt, QStringLiteral("When do we ship?"));
}

TEST_F(MeetingNotesAssistantTest, ARateLimitSetsARetryTimeAtLeastOneSecondAhead) {
    openWorkspaceNote(QStringLiteral("srv-1"));
    // The service asks for a wait of 0.3 seconds, less than the minimum. The model must raise it
    // to one whole second, so the retry time is the clock's now plus 1, not plus 0.3.
    service_->scriptFault("POST", QStringLiteral("/v1/notes/.*/assistant"),
                          standin::StandInFault::error(429, QStringLiteral("rate_limited"),
                                                       QStringLiteral("Slow down"), true,
                                                       QJsonObject{{QStringLiteral("retry_after"), 0.3}}));
    model_->runReusablePrompt(prompt(QStringLiteral("Recap")), std::nullopt);
    // The refresh count is the signal here, because a rate-limited request stays in the list and
    // waiting for an empty list would time out.
    ASSERT_TRUE(spinUntil([&] { return entitlementRefreshes_ == 1; }));
    ASSERT_EQ(model_->nuvraRequests().size(), 1);
    const auto* limited =
        std::get_if<PendingNuvraPhase::RateLimited>(&model_->nuvraRequests().first().phase.value());
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->retryAt, clock_->now().addSecs(1));
    EXPECT_TRUE(model_->reusablePromptErrorMessage());
    // The entry outlives its work: it remains listed to hold the retry time while no task is
    // running for it.
    EXPECT_FALSE(model_->hasNuvraTask(model_->nuvraRequests().first().id));

    // The same prompt is refused until the retry time has passed.
    model_->runReusablePrompt(prompt(QStringLiteral("Recap")), std::nullopt);
    EXPECT_EQ(model_->reusablePromptErrorMessage(), text("nuvra_request_capacity_reached"));
    // The clock moves only when told to. One second lands exactly on the retry time, so a time
    // equal to it already counts as passed.
    clock_->advance(1);
    model_->runReusablePrompt(prompt(QStringLiteral("Recap")), std::nullopt);
    EXPECT_FALSE(model_->reusablePromptErrorMessage());
    // The retry takes over the limited entry instead of adding a second one, so the list stays at
    // one.
    EXPECT_EQ(model_->nuvraRequests().size(), 1);
    EXPECT_EQ(model_->nuvraRequests().first().submissionSequence, 1u); // a resubmission keeps its number
    ASSERT_TRUE(spinUntil([&] { return entitlementRefreshes_ == 2; }));
}

TEST_F(MeetingNotesAssistantTest, ADuplicateAndASixthRequestAreRefused) {
    openWorkspaceNote(QStringLiteral("srv-1"));
    // A delay this long, scripted for ten requests, keeps the accepted ones in flight for the
    // whole test. Otherwise a finished request would free a place and the limit could not be
    // reached.
    service_->scriptFault("POST", QStringLiteral("/v1/notes/.*/assistant"),
                          standin::StandInFault::delay(60000), 10);
    model_->runReusablePrompt(prompt(QStringLiteral("A")), std::nullopt);
    model_->runReusablePrompt(prompt(QStringLiteral("A")), std::nullopt);
    EXPECT_EQ(model_->reusablePromptErrorMessage(), text("nuvra_request_capacity_reached"));
    // A is already running, so these four bring the total to five, the most the model accepts. F
    // is the sixth and gets the same message as the duplicate.
    for (const char* title : {"B", "C", "D", "E"}) {
        model_->runReusablePrompt(prompt(QString::fromLatin1(title)), std::nullopt);
        EXPECT_FALSE(model_->reusablePromptErrorMessage()) << title;
    }
    model_->runReusablePrompt(prompt(QStringLiteral("F")), std::nullopt);
    EXPECT_EQ(model_->reusablePromptErrorMessage(), text("nuvra_request_capacity_reached"));
    EXPECT_EQ(model_->nuvraRequests().size(), 5);

    // Cancelling one: cancelled, forgotten, one refresh.
    const QUuid first = model_->nuvraRequests().first().id;
    // Read before any event is processed: the entry still stands in the list with its cancelled
    // phase, while its task is already gone.
    model_->cancelNuvraRequest(first);
    EXPECT_EQ(model_->nuvraRequests().first().phase, PendingNuvraPhase::cancelled());
    EXPECT_FALSE(model_->hasNuvraTask(first));
    ASSERT_TRUE(spinUntil([&] { return entitlementRefreshes_ == 1; }));
    // Loops over a copy, since cancelling changes the model's own list and could invalidate
    // iterators into it.
    const QList<PendingNuvraRequest> requests = model_->nuvraRequests();
    for (const PendingNuvraRequest& request : requests) {
        model_->cancelNuvraRequest(request.id);
    }
    // The count aimed at is one refresh for each of the five accepted requests. The refused
    // duplicate and F never became requests and add nothing.
    ASSERT_TRUE(spinUntil([&] { return entitlementRefreshes_ == 5; }));
}

TEST_F(MeetingNotesAssistantTest, AnAnswerArrivingAfterAnotherNoteOpenedIsSavedNowhere) {
    serviceFullNote(fullNote(QStringLiteral("srv-local")));
    const QString file = writeNote("a.md", "Standup", "2026-01-01T09:00:00Z", QStringLiteral("srv-local"),
                                   QStringLiteral("## Transcript\nAnn: Friday.\n"));
    const QString other = writeNote("b.md", "Other", "2026-01-02T09:00:00Z", QStringLiteral("srv-other"));
    makeModel(false);
    model_->reloadNotes();
    ASSERT_TRUE(waitForList());
    model_->setSelectedNoteID(QStringLiteral("workspace:srv-local"));
    ASSERT_TRUE(waitForDetail());
    // Taken after the note has loaded and before the question, so any later difference in the file
    // could only come from the answer.
    const QString before = NoteFiles::readText(file);
    service_->scriptFault("POST", QStringLiteral("/v1/notes/.*/assistant"),
                          standin::StandInFault::delay(300));
    model_->submitAssistantQuestion(QStringLiteral("When?"), std::nullopt);
    // The switch must happen while the service holds the request. Changing the note earlier could
    // stop the question before it was sent, and the late answer would go untested.
    ASSERT_TRUE(
        spinUntil([&] { return service_->requestsTo("POST", "/v1/notes/srv-local/assistant").size() == 1; }));
    model_->setSelectedNoteID(QStringLiteral("workspace:srv-other"));
    ASSERT_TRUE(spinUntil([&] { return entitlementRefreshes_ == 1; }));
    // The refresh comes when the request ends for the model, which can be before the service's
    // delay is over. Only after the late answer has been handled does an unchanged file prove
    // anything.
    ASSERT_TRUE(lateAnswersGiven());
    EXPECT_EQ(NoteFiles::readText(file), before);
    EXPECT_FALSE(NoteFiles::readText(other).contains(service_->data().assistantAnswer));
    EXPECT_TRUE(model_->nuvraRequests().isEmpty());
}

TEST_F(MeetingNotesAssistantTest, ReleasingTheModelMidRequestRefreshesNothing) {
    openWorkspaceNote(QStringLiteral("srv-1"));
    service_->scriptFault("POST", QStringLiteral("/v1/notes/.*/assistant"),
                          standin::StandInFault::delay(200));
    model_->runReusablePrompt(prompt(QStringLiteral("Recap")), std::nullopt);
    ASSERT_TRUE(
        spinUntil([&] { return service_->requestsTo("POST", "/v1/notes/srv-1/assistant").size() == 1; }));
    // Destroys the model while its answer is still held back. The refresh counter belongs to the
    // fixture, so it can still be read afterwards.
    model_.reset();
    ASSERT_TRUE(lateAnswersGiven());
    EXPECT_EQ(entitlementRefreshes_, 0);
}

// Two refusals of different depth: without a transcript no request is created at all, while a note
// with a transcript but no server note gets a request that fails and stays listed.
TEST_F(MeetingNotesAssistantTest, ANoteWithoutTranscriptOrServerNoteIsRefused) {
    writeNote("a.md", "Empty", "2026-01-01T09:00:00Z");
    makeModel(false);
    model_->reloadNotes();
    ASSERT_TRUE(waitForList());
    // No server ID was written to this file, so its path serves as the note's ID.
    model_->setSelectedNoteID(recordings_ + QStringLiteral("/a.md"));
    ASSERT_TRUE(waitForDetail());
    model_->submitAssistantQuestion(QStringLiteral("Anything?"), std::nullopt);
    EXPECT_EQ(model_->reusablePromptErrorMessage(), text("meeting_notes_transcript_unavailable"));
    EXPECT_TRUE(model_->nuvraRequests().isEmpty());
    // The note keeps the English placeholder it was loaded with; after a switch it is still no transcript.
    defaults_->setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    model_->submitAssistantQuestion(QStringLiteral("Anything?"), std::nullopt);
    EXPECT_EQ(model_->reusablePromptErrorMessage(), text("meeting_notes_transcript_unavailable"));
    // Confirms that the language switch took effect: the loaded placeholder and the current
    // message now differ, so recognising the placeholder cannot rest on comparing it with the
    // current language's text.
    EXPECT_NE(text("meeting_notes_transcript_unavailable"), model_->selectedDetail()->transcript);
    EXPECT_TRUE(model_->nuvraRequests().isEmpty());
    defaults_->setString(QStringLiteral("appLanguage"), QStringLiteral("en"));

    writeNote("b.md", "Local only", "2026-01-02T09:00:00Z", std::nullopt,
              QStringLiteral("## Transcript\nAnn: Friday.\n"));
    model_->reloadNotes();
    ASSERT_TRUE(waitForList());
    model_->setSelectedNoteID(recordings_ + QStringLiteral("/b.md"));
    ASSERT_TRUE(waitForDetail());
    model_->submitAssistantQuestion(QStringLiteral("Anything?"), std::nullopt);
    // A request that fails for lack of a server note still triggers the refresh, just like one
    // that was answered.
    ASSERT_TRUE(spinUntil([&] { return entitlementRefreshes_ == 1; }));
    ASSERT_EQ(model_->nuvraRequests().size(), 1);
    EXPECT_EQ(model_->nuvraRequests().first().phase,
              PendingNuvraPhase::failed(text("nuvra_note_not_on_server")));
}

TEST_F(MeetingNotesAssistantTest, AnInjectedAnswererGetsTheHistoryAndItsAnswerKeepsOnlyValidLinks) {
    // Set before makeModel so that the model is built with the scripted answerer in place of the
    // service's assistant.
    questionAnswerer_ = &answerer_;
    // References, not copies: the test changes the next answer and reads newly recorded questions
    // through them as it goes.
    const QList<ScriptedNuvraAnswerer::Asked>& asked = answerer_.asked;
    QString& answer = answerer_.answer;
    APINote note = fullNote(QStringLiteral("srv-1"));
    // A user turn followed by an assistant turn. The answerer must receive the two as a single
    // history entry of question and answer.
    note.chat = QList<APINoteChatTurn>{
        {QStringLiteral("c1"), APINoteChatTurn::Role::user, QStringLiteral("Who ships?"), at(10)},
        {QStringLiteral("c2"), APINoteChatTurn::Role::assistant, QStringLiteral("Ann does."), at(11)}};
    serviceNote(note.id, note.title, at(50));
    syncCache();
    serviceFullNote(note);
    makeModel(true);
    model_->reloadNotes();
    ASSERT_TRUE(waitForList());
    model_->setSelectedNoteID(QStringLiteral("workspace:srv-1"));
    ASSERT_TRUE(waitForDetail());

    clock_->advance(100); // the questions come after the chat's exchange

    // Without a provider configuration an injected answerer is not asked.
    model_->submitAssistantQuestion(QStringLiteral("When?"), std::nullopt);
    EXPECT_EQ(model_->reusablePromptErrorMessage(), text("meeting_notes_ai_unavailable_message"));
    EXPECT_TRUE(model_->nuvraRequests().isEmpty());

    // A marker that names a moment of the note becomes a link; a link past its end keeps its label.
    answer = QStringLiteral("Ship on Friday [corvel-target t=1]\n- [Later](corvel://transcript?t=5000)");
    model_->submitAssistantQuestion(QStringLiteral("When?"), SummaryProviderConfig{});
    ASSERT_TRUE(waitForRequestsToEnd());
    // A count of one also proves that the earlier attempt without a configuration never reached
    // the answerer.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].text, QStringLiteral("When?"));
    EXPECT_EQ(asked[0].history.recentTurns,
              (QList<NuvraConversationTurn>{{QStringLiteral("Who ships?"), QStringLiteral("Ann does.")}}));
    ASSERT_TRUE(model_->selectedDetail());
    ASSERT_EQ(model_->selectedDetail()->promptRuns.size(), 1);
    // In the first line the text before the marker becomes the label and t=1 the target. In the
    // second, t=5000 lies beyond the note, so the link is dropped and the word Later stays.
    EXPECT_EQ(model_->selectedDetail()->promptRuns.first().result,
              QStringLiteral("[Ship on Friday](corvel://transcript?t=1)\n- Later"));
    // The injected answerer replaces the service entirely: no assistant request may have gone out.
    EXPECT_TRUE(service_->requestsTo("POST", "/v1/notes/srv-1/assistant").isEmpty());

    // The next question carries the exchange just kept; an answer of markers alone is no answer.
    answer = QStringLiteral("[corvel-target unavailable]\n[corvel-target t=9999]  ");
    model_->submitAssistantQuestion(QStringLiteral("Who else?"), SummaryProviderConfig{});
    // The failed request remains listed, so the second refresh marks its end.
    ASSERT_TRUE(spinUntil([&] { return entitlementRefreshes_ == 2; }));
    ASSERT_EQ(asked.size(), 2);
    // Two entries: the exchange from the note's chat, then the run kept a moment ago. The newest
    // comes last.
    ASSERT_EQ(asked[1].history.recentTurns.size(), 2);
    EXPECT_EQ(asked[1].history.recentTurns.last().user, QStringLiteral("When?"));
    ASSERT_EQ(model_->nuvraRequests().size(), 1);
    EXPECT_EQ(model_->nuvraRequests().first().phase,
              PendingNuvraPhase::failed(text("nuvra_invalid_response")));
    // The failed answer leaves no run behind; the one from the first question is still alone.
    EXPECT_EQ(model_->selectedDetail()->promptRuns.size(), 1);
}

class MeetingNotesSearchTest : public MeetingNotesViewModelFixture {};

TEST_F(MeetingNotesSearchTest, TheIndexJoinsFileAndCacheTextsAndAnUnchangedListRebuildsNothing) {
    serviceNote(QStringLiteral("srv-1"), QStringLiteral("Linked"), at(50));
    serviceNote(QStringLiteral("srv-2"), QStringLiteral("Listed only"), at(40));
    syncCache();
    // The cached note has a title but no transcript or summary, so whatever else the index holds
    // for it must come from the file.
    APINote linked;
    linked.id = QStringLiteral("srv-1");
    linked.title = QStringLiteral("Linked");
    linked.startedAt = at(0);
    linked.updatedAt = at(50);
    run(store().cacheFullNote(kOwner, linked));
    const QString file = writeNote("a.md", "Linked", "2026-01-01T09:00:00Z", QStringLiteral("srv-1"),
                                   QStringLiteral("## Summary\nShip it.\n\n## Transcript\nAnn: Friday.\n"));
    MeetingNotesViewModel& model = makeModel(true);
    model.reloadNotes();
    ASSERT_TRUE(waitForList());
    ASSERT_EQ(model.notes().size(), 2);
    runSync(model.prepareGlobalSearchIndex());
    const QHash<QString, QString>& index = model.globalSearchContentByNoteID();
    // srv-2 is listed but its full text was never cached, so it has no entry here. It still counts
    // among the indexed IDs below, which separates a note without text from one not looked at yet.
    ASSERT_EQ(index.keys(), QStringList{"workspace:srv-1"});
    // The file's text comes first and the cache's last. The cached note contributes just its
    // title, hence the ending.
    EXPECT_TRUE(index.value("workspace:srv-1").endsWith(QStringLiteral("\nLinked")));
    EXPECT_TRUE(index.value("workspace:srv-1").contains(QStringLiteral("Ship it.")));
    EXPECT_EQ(model.globallyIndexedNoteIDs(), (QSet<QString>{"workspace:srv-1", "workspace:srv-2"}));

    // With the file gone, a rebuild would lose its text. Finding it again after a second
    // preparation shows that the unchanged list was not read anew.
    ASSERT_TRUE(QFile::remove(file));
    runSync(model.prepareGlobalSearchIndex());
    EXPECT_TRUE(
        model.globalSearchContentByNoteID().value("workspace:srv-1").contains(QStringLiteral("Ship it.")));

    // A reload while a preparation waits: that preparation publishes nothing.
    model.reloadNotes();
    ASSERT_TRUE(waitForList());
    auto preparation = model.prepareGlobalSearchIndex();
    // Makes the list that the preparation was started for out of date. The empty result also shows
    // that the earlier index did not survive the reloads.
    model.reloadNotes();
    runSync(std::move(preparation));
    EXPECT_TRUE(model.globalSearchContentByNoteID().isEmpty());
}

TEST_F(MeetingNotesSearchTest, ACachedWorkspaceNoteIsFoundByItsFullText) {
    // The cache's list carries no full notes: the index reads them on its own.
    serviceNote(QStringLiteral("srv-1"), QStringLiteral("Budget"), at(50));
    serviceNote(QStringLiteral("srv-2"), QStringLiteral("Never opened"), at(40));
    syncCache();
    APINote full;
    full.id = QStringLiteral("srv-1");
    full.title = QStringLiteral("Budget");
    full.startedAt = at(0);
    full.updatedAt = at(50);
    full.transcript =
        APITranscript{APITranscript::Status::final,
                      {{"Ann", "The travel line grows.", 1.0, 2.0}, {"Bo", "Agreed.", 3.0, 4.0}}};
    full.summary = APISummary{QStringLiteral("- Travel up 10%"), at(60), std::nullopt};
    run(store().cacheFullNote(kOwner, full));
    MeetingNotesViewModel& model = makeModel(true);
    model.reloadNotes();
    ASSERT_TRUE(waitForList());
    ASSERT_EQ(model.notes().size(), 2);
    runSync(model.prepareGlobalSearchIndex());
    // Compares the whole map, which fixes the order: title, transcript lines, then summary, one
    // per line. Speaker names are left out, and srv-2 has no entry because its body was never
    // cached.
    EXPECT_EQ(model.globalSearchContentByNoteID(),
              (QHash<QString, QString>{
                  {"workspace:srv-1", "Budget\nThe travel line grows.\nAgreed.\n- Travel up 10%"}}));
}

TEST_F(MeetingNotesSearchTest, TheModelMayGoWhileAListOrAnIndexIsOnItsWay) {
    serviceNote(QStringLiteral("srv-1"), QStringLiteral("Linked"), at(50));
    syncCache();
    APINote full;
    full.id = QStringLiteral("srv-1");
    full.title = QStringLiteral("Linked");
    full.startedAt = at(0);
    full.updatedAt = at(50);
    run(store().cacheFullNote(kOwner, full));
    writeNote("a.md", "Linked", "2026-01-01T09:00:00Z", QStringLiteral("srv-1"),
              QStringLiteral("## Transcript\nAnn: Friday.\n"));
    writeNote("b.md", "Local", "2026-01-01T08:00:00Z");
    // Each case releases the model after a few more turns of the event loop, so the work in flight is
    // caught at each of its waits in turn: the file list, the cache, the merge, the texts.
    for (int turns = 0; turns < 12; ++turns) {
        SCOPED_TRACE(turns);
        MeetingNotesViewModel& model = makeModel(true);
        model.reloadNotes();
        for (int turn = 0; turn < turns; ++turn) {
            QCoreApplication::processEvents();
        }
        model_.reset();
        // Gives the orphaned list load time to finish, so that a callback reaching for the
        // released model would run here and not in a later round.
        spinUntil([] { return false; }, 20);

        MeetingNotesViewModel& indexed = makeModel(true);
        indexed.reloadNotes();
        ASSERT_TRUE(waitForList());
        // The preparation is held by the test and outlives the model. It must still run to its end
        // once the model has been released.
        auto preparation = indexed.prepareGlobalSearchIndex();
        for (int turn = 0; turn < turns; ++turn) {
            QCoreApplication::processEvents();
        }
        model_.reset();
        runSync(std::move(preparation));
    }
}

TEST_F(MeetingNotesSearchTest, ScopeOfANoteByPath) {
    // Edits the workspace directly because the note has to carry the archived flag, which the
    // calls to serviceNote here do not pass.
    workspace_.editFromAnotherDevice(
        kOwner, QStringLiteral("note"), QStringLiteral("srv-a"),
        QJsonObject{{QStringLiteral("title"), QStringLiteral("Archived")},
                    {QStringLiteral("started_at"), QStringLiteral("2026-01-01T07:00:00Z")},
                    {QStringLiteral("duration_seconds"), 60},
                    {QStringLiteral("archived"), true}},
        at(30));
    serviceNote(QStringLiteral("srv-b"), QStringLiteral("Active"), at(40));
    syncCache();
    const QString archivedFile = writeNote("Archive/old.md", "Old", "2026-01-01T09:00:00Z");
    MeetingNotesViewModel& model = makeModel(true);
    // Asked without loading the list first, so the answer cannot depend on it. The path of the
    // note's URL and its prefixed ID name the same note and must agree.
    EXPECT_EQ(runSync(model.scopeHoldingNote(workspaceNoteURL("srv-a").path())), MeetingNotesScope::Archived);
    EXPECT_EQ(runSync(model.scopeHoldingNote(QStringLiteral("workspace:srv-a"))),
              MeetingNotesScope::Archived);
    EXPECT_EQ(runSync(model.scopeHoldingNote(workspaceNoteURL("srv-b").path())), MeetingNotesScope::Active);
    EXPECT_EQ(runSync(model.scopeHoldingNote(archivedFile)), MeetingNotesScope::Archived);
    // No such file was written: a path that matches no archived note falls back to the active
    // scope.
    EXPECT_EQ(runSync(model.scopeHoldingNote(recordings_ + QStringLiteral("/new.md"))),
              MeetingNotesScope::Active);
}

using MeetingNotesClipboardTest = MeetingNotesViewModelFixture;

TEST_F(MeetingNotesClipboardTest, TextOnlyWhenNotBlankAndASummaryInBothFlavours) {
    MeetingNotesViewModel& model = makeModel(false);
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The clipboard is shared by the whole process, so a known text goes in first. Copying blank
    // text must leave it alone.
    clipboard->setText(QStringLiteral("before"));
    model.copyText(QStringLiteral(" \n\t\n"));
    EXPECT_EQ(clipboard->text(), QStringLiteral("before"));
    model.copyText(QStringLiteral("  word  "));
    EXPECT_EQ(clipboard->text(), QStringLiteral("  word  ")); // untrimmed
    EXPECT_FALSE(clipboard->mimeData()->hasHtml());

    const QString summary = QStringLiteral("## Decisions\n- Ship on **Friday**\n- Tell Ann");
    model.copySummary(summary);
    // Fetched after the copy, because the clipboard owns this object and may replace it when its
    // content changes. The last check below asks for it again for the same reason.
    const QMimeData* data = clipboard->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasHtml());
    ASSERT_TRUE(data->hasText());
    // Both flavours are compared with the formatter's own output, and the checks for the strong
    // tag and the missing asterisks make sure that this output is really rendered.
    EXPECT_EQ(data->html(), SummaryMarkdownFormatter::htmlText(summary));
    EXPECT_TRUE(data->html().contains(QStringLiteral("<strong>Friday</strong>")));
    // A plain reader gets the rendered text, not the Markdown source.
    EXPECT_EQ(data->text(), SummaryMarkdownFormatter::plainText(summary));
    EXPECT_FALSE(data->text().contains(QStringLiteral("**")));
    EXPECT_TRUE(data->text().contains(QStringLiteral("Ship on Friday")));

    model.copySummary(QString()); // an empty summary still replaces what was there
    EXPECT_TRUE(clipboard->mimeData()->hasHtml());
    EXPECT_EQ(clipboard->text(), SummaryMarkdownFormatter::plainText(QString()));
    EXPECT_FALSE(clipboard->text().contains(QStringLiteral("Decisions")));
}

} // namespace
} // namespace corvel::test
