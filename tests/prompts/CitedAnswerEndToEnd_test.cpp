#include "api/LiveCorvelAPIClient.h"
#include "assistant/SummaryEvidenceLink.h"
#include "assistant/SummaryMarkdownFormatter.h"
#include "assistant/SummaryService.h"
#include "foundation/UserDefaults.h"
#include "prompts/NuvraQuickActions.h"
#include "standin/StandInService.h"
#include "support/Coro.h"
#include "support/StandInSignIn.h"
#include "transcription/SpeakerTurnLookup.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace corvel::test {
namespace {

namespace Evidence = SummaryEvidenceLink;

// Compact JSON holds no raw line breaks, since those inside strings are escaped, so the payload
// stays on one data line. The blank line after it ends the event; without it the next frame would
// run into this one.
QByteArray sseFrame(const QByteArray& name, const QJsonObject& data) {
    return "event: " + name + "\ndata: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
}

// A cited quick action on a note the stand-in holds: its transcript with markers goes out, the
// model's answer comes back through `collect` and is sanitised, parsed and rendered as the notes
// window and the clipboard would.
class CitedAnswerEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        service_ = std::make_unique<standin::StandInService>();
        ASSERT_TRUE(service_->listen());
        network_ = std::make_unique<QNetworkAccessManager>();
        client_ = std::make_shared<LiveCorvelAPIClient>(
            APIConfiguration(service_->baseURL(), service_->origin()), network_.get());
        accessToken_ = signInDemoAccount(*service_).accessToken;
        // The quick action is built from these defaults, so the language is fixed before any test
        // asks for it.
        defaults_.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    }

    // The model's answer, written in small pieces, then the done frame carrying it whole.
    void answerWith(const QString& answer) {
        QByteArray body;
        // Pieces are 16 UTF-16 units long and mid() shortens the last one. A marker such as
        // "[corvel-target t=0]" has 19 characters, so it can never arrive within one delta and
        // must be joined again before it is recognised.
        for (qsizetype i = 0; i < answer.size(); i += 16) {
            body += sseFrame("delta", QJsonObject{{QStringLiteral("text"), answer.mid(i, 16)}});
        }
        body += sseFrame("done",
                         QJsonObject{{QStringLiteral("run"),
                                      QJsonObject{{QStringLiteral("id"), QStringLiteral("run-1")},
                                                  {QStringLiteral("kind"), QStringLiteral("reusable_prompt")},
                                                  {QStringLiteral("question"), QStringLiteral("q")},
                                                  {QStringLiteral("answer"), answer},
                                                  {QStringLiteral("created_at"),
                                                   QStringLiteral("2026-02-03T10:00:00Z")}}}});
        // The handler runs when the request arrives, after answerWith has returned, so it holds
        // its own copy of the body. The pattern accepts any note id.
        service_->addRoute("POST", QStringLiteral("/v1/notes/([^/]+)/assistant"),
                           [this, body](const standin::StandInRequest&, const QRegularExpressionMatch&,
                                        standin::StandInResponder responder) {
                               service_->writeEventStream(responder, body, 7, 1);
                           });
    }

    // The token is copied into the provider, which then doesn't depend on the fixture. The service
    // is returned as a temporary, so a call on it has to be run to its end within the same
    // statement, as runSync does below.
    SummaryService summaries() const {
        const QString token = accessToken_;
        return SummaryService{client_, [token]() -> QCoro::Task<QString> { co_return token; },
                              []() -> QCoro::Task<APIQualityTier> { co_return APIQualityTier::balanced; }};
    }

    // Members are destroyed in reverse order, so the fixture lets go of client_ before the network
    // manager it points to, and of both before the server.
    std::unique_ptr<standin::StandInService> service_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::shared_ptr<LiveCorvelAPIClient> client_;
    QString accessToken_;
    UserDefaults defaults_;
};

TEST_F(CitedAnswerEndToEndTest, ACitedQuickActionsAnswerKeepsOnlyLinksIntoTheTranscript) {
    const APINote note = runSync(client_->note(QStringLiteral("note-planning"), accessToken_));
    ASSERT_TRUE(note.transcript);
    QList<SpeakerTurn> turns;
    for (const APISpeakerTurn& turn : note.transcript->speakerTurns) {
        turns.append({turn.speaker, turn.text, turn.startTime, turn.endTime});
    }

    const ReusablePrompt& action = NuvraQuickActions::actionItemsAction(defaults_);
    const std::optional<ReusablePrompt::Prepared> prepared = action.preparedForEvidence(QString(), turns);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->transcript, QStringLiteral("[corvel-target t=0] Citra: We ship the beta on Friday.\n"
                                                   "[corvel-target t=4] Dewi: Then the release notes are due "
                                                   "Thursday."));
    // Whatever preparedForEvidence adds to the prompt comes after the action's own text.
    EXPECT_TRUE(prepared->prompt.prompt.startsWith(action.prompt));

    // Each bullet is a separate case: a plain marker, a marker in capitals with decimals and an
    // extra space before it, a link past the end of the note, a valid link beside a web link, and
    // a marker nested in another. Taking out only the inner marker of the last would leave a new
    // "[corvel-target]" behind.
    answerWith(QStringLiteral("# Action Items\n"
                              "- **Citra** \u2014 ship the beta [corvel-target t=0]\n"
                              "- Dewi \u2014 release notes  [CORVEL-TARGET t=4.000]\n"
                              "- Out of range [Later](corvel://transcript?t=5000)\n"
                              "- [Ship](CORVEL://Transcript?t=5) and [site](https://corvel.example/a)\n"
                              "- Nested [corvel-[corvel-target t=1]target] marker"));
    const QString answer =
        runSync(summaries().collect(note.id, prepared->prompt.prompt, prepared->transcript,
                                    APIAssistantRun::Kind::reusablePrompt, APIQualityTier::thorough));
    // The assistant call is the latest request, and its context must be the marked transcript
    // unchanged, or the model would have no times to cite.
    const QJsonObject sent = service_->requests().last().jsonObject();
    EXPECT_EQ(sent.value(QStringLiteral("context")).toString(), prepared->transcript);
    EXPECT_EQ(sent.value(QStringLiteral("kind")).toString(), QStringLiteral("reusable_prompt"));

    const QString shown = Evidence::sanitizeMarkdown(answer, turns, note.durationSeconds);
    // A trailing marker turns the whole text of its bullet into the link, and 4.000 is written as
    // 4. The link to 5000 loses its target but keeps its label, while links that were already
    // valid keep their spelling, capitals included.
    EXPECT_EQ(shown, QStringLiteral("# Action Items\n"
                                    "- [**Citra** \u2014 ship the beta](corvel://transcript?t=0)\n"
                                    "- [Dewi \u2014 release notes](corvel://transcript?t=4)\n"
                                    "- Out of range Later\n"
                                    "- [Ship](CORVEL://Transcript?t=5) and [site](https://corvel.example/a)\n"
                                    "- Nested marker"));

    const QList<SummaryContentBlock> blocks = SummaryMarkdownFormatter::parseBlocks(shown);
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(blocks[0].kind(), SummaryContentBlock::Kind::Heading);
    EXPECT_EQ(blocks[1].kind(), SummaryContentBlock::Kind::BulletList);
    EXPECT_EQ(blocks[1].items().size(), 5);

    // Transcript links mean nothing outside the app's window, so the HTML keeps only their label
    // and leaves the web link whole. The plain text below drops the web address too.
    EXPECT_EQ(SummaryMarkdownFormatter::htmlText(shown),
              QStringLiteral("<p><strong>Action Items</strong></p><ul>"
                             "<li><strong>Citra</strong> \u2014 ship the beta</li>"
                             "<li>Dewi \u2014 release notes</li>"
                             "<li>Out of range Later</li>"
                             "<li>Ship and <a href=\"https://corvel.example/a\">site</a></li>"
                             "<li>Nested marker</li></ul>"));
    EXPECT_EQ(SummaryMarkdownFormatter::plainText(shown),
              QStringLiteral("Action Items\n\n- Citra \u2014 ship the beta\n- Dewi \u2014 release notes\n"
                             "- Out of range Later\n- Ship and site\n- Nested marker"));

    // Opening the links: each validated time lands on the turn that supports it.
    const std::pair<const char*, qsizetype> opened[] = {
        {"corvel://transcript?t=0", 0}, {"corvel://transcript?t=4", 1}, {"CORVEL://Transcript?t=5", 1}};
    // Time 5 is no turn's start: the second turn starts at 4, so it is the one that supports it.
    for (const auto& [link, turnIndex] : opened) {
        const std::optional<double> time =
            Evidence::validatedTime(QUrl(QString::fromLatin1(link)), turns, note.durationSeconds);
        ASSERT_TRUE(time) << link;
        EXPECT_EQ(SpeakerTurnLookup::evidenceSpeakerTurnIndex(turns, *time), turnIndex) << link;
    }
    EXPECT_EQ(Evidence::validatedTime(QUrl(QStringLiteral("corvel://transcript?t=5000")), turns,
                                      note.durationSeconds),
              std::nullopt);
}

} // namespace
} // namespace corvel::test
