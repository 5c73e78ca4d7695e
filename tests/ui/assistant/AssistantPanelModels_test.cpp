/*
 * Checks the value types behind the assistant panel without building a widget: the order of the
 * history, when a pending question counts as saved, which skill a run belongs to, how a phase
 * reads, and what a retry sends. Small builders make runs, requests, chat turns and prompts from
 * an integer and an offset in seconds, so a case can name an entry by its number and predict its
 * key. Most tests walk a table of named cases and print the case name on failure. The tests share
 * constants and builders but no mutable state, so they can run in any order.
 */
#include "foundation/Text.h"
#include "ui/assistant/AssistantHistoryEntry.h"
#include "ui/assistant/AssistantPhasePresentation.h"
#include "ui/assistant/AssistantRetry.h"
#include "ui/assistant/AssistantSkillIdentity.h"
#include "ui/assistant/PendingAssistantQuestion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <climits>
#include <cmath>
#include <limits>

namespace corvel {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// A fixed instant in UTC, so no result depends on the clock or time zone of the machine. The
// seconds passed to the builders below are offsets from it.
const QDateTime kBase = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

// Pads n with zeros to twelve decimal digits, the length of a UUID's last group: 1 ends in
// 000000000001 and 12 in 000000000012. Distinct n give distinct ids, but n must not be negative,
// since a minus sign would make the text an invalid UUID.
QUuid modelUuid(int n) {
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// Leaving out the sequence gives a run without a submission number, which can be placed by its
// time alone. Fractions of a second survive down to the millisecond, so 8.5 becomes 8500 ms after
// kBase.
ReusablePromptRun modelRun(int n, double seconds, std::optional<quint64> sequence = std::nullopt,
                           NuvraRunKind kind = NuvraRunKind::ReusablePrompt) {
    ReusablePromptRun run;
    run.id = modelUuid(n);
    run.kind = kind;
    run.promptTitle = QStringLiteral("Run %1").arg(n);
    run.prompt = QStringLiteral("Prompt %1").arg(n);
    run.createdAt = kBase.addMSecs(static_cast<qint64>(seconds * 1000));
    run.submissionSequence = sequence;
    return run;
}

// Unlike modelRun, this requires a sequence, so requests here are always numbered. A run and a
// request built from the same n share a UUID and differ just in the prefix of their history key.
PendingNuvraRequest modelRequest(int n, double seconds, quint64 sequence,
                                 PendingNuvraPhase phase = PendingNuvraPhase::streaming()) {
    PendingNuvraRequest request;
    request.id = modelUuid(n);
    request.promptTitle = QStringLiteral("Request %1").arg(n);
    request.prompt = QStringLiteral("Ask %1").arg(n);
    request.submittedAt = kBase.addMSecs(static_cast<qint64>(seconds * 1000));
    request.submissionSequence = sequence;
    request.phase = std::move(phase);
    return request;
}

// The fields are filled by position, so the order id, role, text, time must match the declaration
// of APINoteChatTurn.
APINoteChatTurn modelTurn(const QString& id, double seconds,
                          APINoteChatTurn::Role role = APINoteChatTurn::Role::user) {
    return {id, role, QStringLiteral("turn ") + id, kBase.addMSecs(static_cast<qint64>(seconds * 1000))};
}

// Reduces entries to their keys in the order given, so a mismatch prints as a readable list of
// strings and the order itself is compared.
QStringList idsOf(const QList<AssistantHistoryEntry>& entries) {
    QStringList ids;
    for (const AssistantHistoryEntry& entry : entries) {
        ids.append(entry.id());
    }
    return ids;
}

// Builds the expected key from the same number that was given to modelRun; requestKey does so for
// modelRequest. The prefix is spelled out here rather than taken from the entry, so a changed
// prefix fails the tests.
QString runKey(int n) {
    return QStringLiteral("run-") + text::uuidText(modelUuid(n));
}
QString requestKey(int n) {
    return QStringLiteral("request-") + text::uuidText(modelUuid(n));
}

// An absent chat and an empty chat are different inputs: with no chat the question runs stay in
// the history, while a chat that is present, even with no turns, takes their place.
struct OrderCase {
    const char* name;
    QList<ReusablePromptRun> runs;
    std::optional<QList<APINoteChatTurn>> chat;
    QList<PendingNuvraRequest> requests;
    QStringList expected;
};

// Two entries that both have sequences, and different ones, go by sequence; otherwise time
// decides, and at equal times chat comes before runs and runs before requests. For example, run 7
// at 0 s with sequence 7 follows run 3 at 10 s with sequence 3, yet a run at 9 s without a
// sequence follows a request at 2 s whatever that request's number is.
TEST(AssistantHistoryOrderTest, OrdersByDifferingSequencesThenTimeThenKindPosition) {
    // The lowest value whose top bit is set. Read as signed it would be negative and sort before
    // 5, so the case using it expects 5, then 2^63, then 2^63 + 1, which is also the reverse of
    // the runs' times.
    constexpr quint64 kHigh = (quint64{1} << 63);
    const QList<OrderCase> cases = {
        {"chat absent keeps question runs",
         {modelRun(1, 0, 1, NuvraRunKind::Question), modelRun(2, 1, 2)},
         std::nullopt,
         {},
         {runKey(1), runKey(2)}},
        {"empty chat drops question runs",
         {modelRun(1, 0, 1, NuvraRunKind::Question), modelRun(2, 1, 2)},
         QList<APINoteChatTurn>{},
         {},
         {runKey(2)}},
        {"only question runs under empty chat leave nothing",
         {modelRun(1, 0, 1, NuvraRunKind::Question)},
         QList<APINoteChatTurn>{},
         {},
         {}},
        {"chat turns stand beside prompt runs by time",
         {modelRun(1, 5, 1, NuvraRunKind::Question), modelRun(2, 3, 2)},
         QList<APINoteChatTurn>{modelTurn(QStringLiteral("a"), 1), modelTurn(QStringLiteral("b"), 4)},
         {},
         {QStringLiteral("chat-a"), runKey(2), QStringLiteral("chat-b")}},
        {"differing sequences beat times",
         {modelRun(7, 0, 7), modelRun(3, 10, 3)},
         std::nullopt,
         {},
         {runKey(3), runKey(7)}},
        {"equal sequences fall back to time",
         {modelRun(1, 5, 4)},
         std::nullopt,
         {modelRequest(2, 1, 4)},
         {requestKey(2), runKey(1)}},
        {"equal sequences and times keep run before request",
         {modelRun(1, 5, 4)},
         std::nullopt,
         {modelRequest(2, 5, 4)},
         {runKey(1), requestKey(2)}},
        {"a run without sequence goes by time",
         {modelRun(1, 9)},
         std::nullopt,
         {modelRequest(2, 2, 100)},
         {requestKey(2), runKey(1)}},
        {"identical times: chat, run, request, each in given order",
         {modelRun(1, 0), modelRun(2, 0)},
         QList<APINoteChatTurn>{modelTurn(QStringLiteral("x"), 0), modelTurn(QStringLiteral("y"), 0)},
         {modelRequest(3, 0, 9)},
         {QStringLiteral("chat-x"), QStringLiteral("chat-y"), runKey(1), runKey(2), requestKey(3)}},
        {"sequences at and above 2^63 compare unsigned",
         {modelRun(1, 0, kHigh + 1), modelRun(2, 1, kHigh), modelRun(3, 2, 5)},
         std::nullopt,
         {},
         {runKey(3), runKey(2), runKey(1)}},
        {"nothing at all", {}, std::nullopt, {}, {}},
    };
    for (const OrderCase& c : cases) {
        EXPECT_THAT(idsOf(AssistantHistoryEntry::ordered(c.runs, c.chat, c.requests)),
                    ElementsAreArray(c.expected))
            << c.name;
    }
}

// The chat turn carries the same UUID text as run 1, so the prefix alone keeps their keys apart.
// The times 0, 1 and 2 fix the expected order.
TEST(AssistantHistoryOrderTest, KeysCarryTheirKindAndAChatUuidNeverCollidesWithARun) {
    const QString uuidText = text::uuidText(modelUuid(1));
    const QList<AssistantHistoryEntry> entries = AssistantHistoryEntry::ordered(
        {modelRun(1, 1)}, QList<APINoteChatTurn>{modelTurn(uuidText.toLower(), 0)}, {modelRequest(2, 2, 0)});
    EXPECT_THAT(idsOf(entries),
                ElementsAre(QStringLiteral("chat-") + uuidText.toLower(), runKey(1), requestKey(2)));
    // Pins the exact text of a key, without braces around the UUID. The other expectations pass
    // through text::uuidText on the expected side too and would not notice a change in its format.
    EXPECT_EQ(runKey(1), QStringLiteral("run-00000000-0000-4000-8000-000000000001"));
}

TEST(AssistantHistoryOrderTest, InconsistentInputStillYieldsEveryEntryOnce) {
    // Sequences ordering runs and requests against their times, with chat turns and unnumbered runs
    // timed between them, make the rule cyclic; the order must still hold every entry exactly once.
    QRandomGenerator random(44);
    // A cycle needs just three entries: a run at 0 s with sequence 2, a request at 9 s with
    // sequence 1 and a chat turn at 5 s. The request precedes the run by sequence, the run
    // precedes the turn by time, and the turn precedes the request by time. A comparison sort
    // handed such a rule has undefined behaviour in std::sort. The fixed seed repeats the same
    // rounds on each execution.
    for (int round = 0; round < 20; ++round) {
        QList<ReusablePromptRun> runs;
        QList<PendingNuvraRequest> requests;
        QList<APINoteChatTurn> chat;
        QStringList expected;
        for (int i = 0; i < 40; ++i) {
            // Forty entries share ten whole seconds, so ties in time are certain in each round.
            const double seconds = random.bounded(10);
            // About one in five gets a number near the top of the unsigned range, unique through
            // i; the rest fall in 0 to 39 and may repeat.
            const quint64 sequence = random.bounded(5) == 0 ? std::numeric_limits<quint64>::max() - i
                                                            : static_cast<quint64>(random.bounded(40));
            // The index i is used once per round whichever kind is drawn, so the expected keys
            // hold no duplicates.
            switch (random.bounded(3)) {
            case 0:
                // About half of the runs lose their number and fall back to time, which is one of
                // the ways the rule becomes cyclic.
                runs.append(modelRun(
                    i, seconds, random.bounded(2) == 0 ? std::optional<quint64>() : std::optional(sequence)));
                expected.append(runKey(i));
                break;
            case 1:
                requests.append(modelRequest(i, seconds, sequence));
                expected.append(requestKey(i));
                break;
            default:
                chat.append(modelTurn(QString::number(i), seconds));
                expected.append(QStringLiteral("chat-") + QString::number(i));
                break;
            }
        }
        // A cyclic rule has no single right order, so just the membership is compared. The matcher
        // also compares counts, so a lost or doubled entry fails.
        EXPECT_THAT(idsOf(AssistantHistoryEntry::ordered(runs, chat, requests)),
                    UnorderedElementsAreArray(expected));
    }
}

// The question was asked at 10 s, so the limit lies at 9 s and is inclusive: a run at 9.0 counts
// and one at 8.5 does not. There is no upper limit, as the run at 400 s shows. Title and text must
// match exactly.
TEST(PendingAssistantQuestionTest, CountsAsSavedOnlyForTheSameTitleTextAndATimeNoEarlierThanOneSecond) {
    const PendingAssistantQuestion pending{QStringLiteral("What next?"), kBase.addSecs(10)};
    const QString title = QStringLiteral("Question");
    struct Case {
        const char* name;
        QString title;
        QString prompt;
        double seconds;
        bool persisted;
    };
    const QList<Case> cases = {
        {"one second before counts", title, pending.question, 9.0, true},
        {"1.5 s before does not", title, pending.question, 8.5, false},
        {"any later time counts", title, pending.question, 400, true},
        {"another title does not", QStringLiteral("Summary"), pending.question, 10, false},
        {"a trailing space does not", title, pending.question + QLatin1Char(' '), 10, false},
    };
    for (const Case& c : cases) {
        // The builder's own title and prompt are replaced below, so each case differs from a match
        // in just the field it names.
        ReusablePromptRun run = modelRun(1, c.seconds, std::nullopt, NuvraRunKind::Question);
        run.promptTitle = c.title;
        run.prompt = c.prompt;
        EXPECT_EQ(pending.isPersisted({run}, title), c.persisted) << c.name;
    }
    EXPECT_FALSE(pending.isPersisted({}, title));
}

// Fields not set here keep the defaults of ReusablePrompt; a test that depends on the evidence
// policy or context scope must set them itself, as the retry test does.
ReusablePrompt modelPrompt(const QString& id, const QString& title, const QString& text,
                           AssistantSkillColor color = AssistantSkillColor::Blue) {
    ReusablePrompt prompt;
    prompt.id = id;
    prompt.title = title;
    prompt.prompt = text;
    prompt.skillColor = color;
    return prompt;
}

// Prompts a and b share a text, and c and d share a title, so the cases show both the priority and
// the tie rule. A run titled Gamma with the text of a resolves to a, because text is tried before
// title, and the earlier prompt in the list wins a tie.
TEST(AssistantSkillIdentityTest, MatchesByTextWithoutTheTrailingAppendixThenByTitle) {
    const QString appendix = ReusablePrompt::evidenceAppendix();
    const QList<ReusablePrompt> prompts = {
        modelPrompt(QStringLiteral("a"), QStringLiteral("Alpha"), QStringLiteral("Do alpha")),
        modelPrompt(QStringLiteral("b"), QStringLiteral("Beta"), QStringLiteral("Do alpha")),
        modelPrompt(QStringLiteral("c"), QStringLiteral("Gamma"), QStringLiteral("Do gamma")),
        modelPrompt(QStringLiteral("d"), QStringLiteral("Gamma"), QStringLiteral("Do delta")),
    };
    struct Case {
        const char* name;
        QString title;
        QString prompt;
        std::optional<QString> matched;
    };
    const QList<Case> cases = {
        {"text wins, first of two", QStringLiteral("Gamma"), QStringLiteral("Do alpha"), QStringLiteral("a")},
        {"appendix at the end is dropped", QStringLiteral("x"), QStringLiteral("Do alpha") + appendix,
         QStringLiteral("a")},
        {"appendix elsewhere blocks the text match", QStringLiteral("x"),
         QStringLiteral("Do alpha") + appendix + QStringLiteral("!"), std::nullopt},
        {"title when no text matches, first of two", QStringLiteral("Gamma"), QStringLiteral("other"),
         QStringLiteral("c")},
        {"nothing", QStringLiteral("Zeta"), QStringLiteral("other"), std::nullopt},
    };
    for (const Case& c : cases) {
        ReusablePromptRun run = modelRun(1, 0);
        run.promptTitle = c.title;
        run.prompt = c.prompt;
        const std::optional<ReusablePrompt> matched = AssistantSkillIdentity::skill(run, prompts);
        // Comparing optional ids keeps "no skill found" distinct from "the wrong skill found"
        // without dereferencing an empty result.
        EXPECT_EQ(matched ? std::optional(matched->id) : std::nullopt, c.matched) << c.name;
    }
}

TEST(AssistantSkillIdentityTest, FallbackTitleIsTheFirstNonBlankLineOnlyWhenTheTitleIsThePrompt) {
    struct Case {
        const char* name;
        QString title;
        QString prompt;
        QString expected;
    };
    // Mixes LF and CRLF line ends, leading spaces and a tab, and a trailing no-break space. The
    // expected "Plan" therefore needs the blank lines skipped and the chosen line trimmed of
    // Unicode spaces, not just ASCII ones.
    const QString spaced = QStringLiteral("\n\r\n  \t Plan") + QChar(0x00A0) + QStringLiteral("\nmore");
    const QList<Case> cases = {
        {"title differs", QStringLiteral("Title"), QStringLiteral("Body"), QStringLiteral("Title")},
        {"blank lines then a spaced title", spaced, spaced, QStringLiteral("Plan")},
        {"unicode separators split", QStringLiteral("\u2028\u2029\u0085Next\u000Blast"),
         QStringLiteral("\u2028\u2029\u0085Next\u000Blast"), QStringLiteral("Next")},
        {"only blanks keep the title", QStringLiteral(" \n\t\n "), QStringLiteral(" \n\t\n "),
         QStringLiteral(" \n\t\n ")},
    };
    for (const Case& c : cases) {
        ReusablePromptRun run = modelRun(1, 0);
        run.promptTitle = c.title;
        run.prompt = c.prompt;
        EXPECT_EQ(AssistantSkillIdentity::fallbackTitle(run), c.expected) << c.name;
    }
    // With no prompts to match, the identity still has a colour, the accent one, so a caller need
    // not handle a missing skill.
    ReusablePromptRun unknown = modelRun(1, 0);
    EXPECT_EQ(AssistantSkillIdentity::identity(unknown, {}).color, AssistantSkillColor::Accent);
}

// The delay is rounded up so that a remaining 0.2 s reads as 1 and 2.0001 s as 3. NaN and negative
// values give 0, and 1e300 gives INT_MAX; these must be caught before the conversion, since
// casting a double that does not fit in an int is undefined behaviour.
TEST(AssistantPhasePresentationTest, SymbolsAndTextsPerPhaseWithTheRetryDelayRoundedUpAndClamped) {
    const QDateTime later = kBase.addSecs(30);
    struct Case {
        const char* name;
        PendingNuvraPhase phase;
        QString symbol;
        QString title;
        bool inProgress;
    };
    // Waiting for a retry counts as in progress, while rate limited, failed and cancelled do not.
    // A message carried by a phase is shown verbatim, even when it looks like the key of a
    // translated string.
    const QList<Case> cases = {
        {"queued", PendingNuvraPhase::queued(), QStringLiteral("clock"), QStringLiteral("Queued"), true},
        {"building", PendingNuvraPhase::buildingContext(), QStringLiteral("doc.text.magnifyingglass"),
         QStringLiteral("Reading the meeting"), true},
        {"connecting", PendingNuvraPhase::connecting(), QStringLiteral("antenna.radiowaves.left.and.right"),
         QStringLiteral("Connecting"), true},
        {"streaming", PendingNuvraPhase::streaming(), QStringLiteral("ellipsis.message"),
         QStringLiteral("Responding"), true},
        {"retry 0", PendingNuvraPhase::retrying(0), QStringLiteral("arrow.clockwise"),
         QStringLiteral("Retrying in 0 s"), true},
        {"retry 0.2", PendingNuvraPhase::retrying(0.2), QStringLiteral("arrow.clockwise"),
         QStringLiteral("Retrying in 1 s"), true},
        {"retry 2.0001", PendingNuvraPhase::retrying(2.0001), QStringLiteral("arrow.clockwise"),
         QStringLiteral("Retrying in 3 s"), true},
        {"retry NaN", PendingNuvraPhase::retrying(std::nan("")), QStringLiteral("arrow.clockwise"),
         QStringLiteral("Retrying in 0 s"), true},
        {"retry huge", PendingNuvraPhase::retrying(1e300), QStringLiteral("arrow.clockwise"),
         QStringLiteral("Retrying in %1 s").arg(INT_MAX), true},
        {"rate limited keeps its message",
         PendingNuvraPhase::rateLimited(QStringLiteral("nuvra_status_queued"), later),
         QStringLiteral("exclamationmark.triangle"), QStringLiteral("nuvra_status_queued"), false},
        {"failed keeps its message", PendingNuvraPhase::failed(QStringLiteral("Boom")),
         QStringLiteral("exclamationmark.circle"), QStringLiteral("Boom"), false},
        {"cancelled", PendingNuvraPhase::cancelled(), QStringLiteral("xmark.circle"),
         QStringLiteral("Cancelled"), false},
    };
    for (const Case& c : cases) {
        const AssistantPhasePresentation presentation(c.phase, AppLanguage::English);
        EXPECT_EQ(presentation.systemImage, c.symbol) << c.name;
        EXPECT_EQ(presentation.title, c.title) << c.name;
        EXPECT_EQ(AssistantPhasePresentation::isInProgress(c.phase), c.inProgress) << c.name;
    }
    // Rounding is the same in another language: 3.01 becomes 4.
    EXPECT_EQ(AssistantPhasePresentation(PendingNuvraPhase::retrying(3.01), AppLanguage::Indonesian).title,
              QStringLiteral("Mencoba lagi dalam 4 dtk"));
    EXPECT_EQ(AssistantPhasePresentation::wholeSecondsUp(-5), 0);
}

// The cited prompt gets a policy, scope and colour that differ from those of a rebuilt prompt, so
// the test can tell whether the original came back or a plain replacement was made.
TEST(AssistantRetryTest, QuestionsAskAgainKnownPromptsRunAsThemselvesOthersAreRebuiltPlain) {
    ReusablePrompt cited = modelPrompt(QStringLiteral("skill-1"), QStringLiteral("Decisions"),
                                       QStringLiteral("List decisions"), AssistantSkillColor::Teal);
    cited.evidencePolicy = NuvraEvidencePolicy::Cited;
    cited.contextScope = NuvraContextScope::CurrentTopic;
    const QList<ReusablePrompt> history = {cited};

    PendingNuvraRequest question = modelRequest(1, 0, 1, PendingNuvraPhase::failed(QStringLiteral("x")));
    question.isQuestion = true;
    EXPECT_EQ(AssistantRetry::action(question, history),
              AssistantRetry::Action(AssistantRetry::Question{question.prompt}));

    // The request's text ends with the evidence appendix, which the stored prompt lacks. It has to
    // be dropped before comparing, and the retry then returns the stored prompt with its own
    // policy and scope.
    PendingNuvraRequest known = modelRequest(2, 0, 2, PendingNuvraPhase::failed(QStringLiteral("x")));
    known.promptTitle = cited.title;
    known.prompt = cited.prompt + ReusablePrompt::evidenceAppendix();
    EXPECT_EQ(AssistantRetry::action(known, history), AssistantRetry::Action(cited));

    // The text equals the stored prompt and just a trailing space separates the titles, so a retry
    // needs both to match. This is stricter than AssistantSkillIdentity::skill, where equal text
    // is enough.
    PendingNuvraRequest sameTextOtherTitle = known;
    sameTextOtherTitle.promptTitle = QStringLiteral("Decisions ");
    sameTextOtherTitle.prompt = cited.prompt;
    const AssistantRetry::Action action = AssistantRetry::action(sameTextOtherTitle, history);
    // The pointer refers into action, so action has to stay alive while the fields are read. It is
    // null if the variant holds a question, hence the assertion before the first use.
    const auto* rebuilt = std::get_if<ReusablePrompt>(&action);
    ASSERT_NE(rebuilt, nullptr);
    // The copy kept the id of known, so that id appears after the prefix. The fields below show
    // that the rebuilt prompt takes its title from the request but nothing of the cited policy,
    // topic scope or teal colour.
    EXPECT_EQ(rebuilt->id, QStringLiteral("retry-") + text::uuidText(known.id));
    EXPECT_EQ(rebuilt->title, sameTextOtherTitle.promptTitle);
    EXPECT_EQ(rebuilt->shortTitle, sameTextOtherTitle.promptTitle);
    EXPECT_EQ(rebuilt->systemImage, QStringLiteral("text.bubble"));
    EXPECT_EQ(rebuilt->skillColor, AssistantSkillColor::Accent);
    EXPECT_EQ(rebuilt->evidencePolicy, NuvraEvidencePolicy::Plain);
    EXPECT_EQ(rebuilt->contextScope, NuvraContextScope::WholeMeeting);
    EXPECT_EQ(rebuilt->availability, NuvraSkillAvailability::Both);
}

} // namespace
} // namespace corvel
