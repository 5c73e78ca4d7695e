/*
 * Checks transcript search from turns to a selected match. Turns become segments, the index finds
 * the query in their folded text, and the result numbers its matches and steps through them. The
 * later tests feed changed turns into a search state, which must keep the same occurrence
 * selected, and into a fold cache, which must reuse its work. Most expectations are match ids, so
 * a wrong position, length or number shows up as a wrong string.
 */
#include "notes/TranscriptSearchIndex.h"
#include "notes/TranscriptSearchSegment.h"
#include "notes/TranscriptSearchState.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

SpeakerTurn turn(const QString& text, std::optional<double> start = {}, std::optional<double> end = {}) {
    return {QStringLiteral("S"), text, start, end};
}

// Turns are searched with a plain transcript of "outside" next to them, so a test can tell whether
// that text is wrongly searched too.
TranscriptSearchResult search(const QList<SpeakerTurn>& turns, const QString& query) {
    return TranscriptSearchIndex::result(TranscriptSearchSegments::make(QStringLiteral("outside"), turns),
                                         query);
}

// An id reads segment, offset, length, number: text-0-5-4-1 is 4 UTF-16 units at offset 5 of
// segment text-0, the second match overall.
QStringList locations(const TranscriptSearchResult& result) {
    QStringList out;
    for (const TranscriptSearchMatch& match : result.matches)
        out.append(match.id());
    return out;
}

TEST(TranscriptSearch, MakesOneSegmentPerTurnOrOnePlainSegment) {
    const QList<TranscriptSearchSegment> plain = TranscriptSearchSegments::make(QStringLiteral("all"), {});
    ASSERT_EQ(plain.size(), 1);
    EXPECT_EQ(plain[0].id, QStringLiteral("plain-transcript"));
    EXPECT_EQ(plain[0].text, QStringLiteral("all"));
    const QList<TranscriptSearchSegment> turns = TranscriptSearchSegments::make(
        QStringLiteral("outside"),
        {turn(QStringLiteral("a"), 1, 2), turn(QStringLiteral("b")), turn(QStringLiteral("c"))});
    // Segment ids follow the turn's index and need no times; this turn has none.
    EXPECT_EQ(turns[2].id, QStringLiteral("text-2"));
    EXPECT_EQ(turns[0].startTime, 1);
    // Once there are turns, the plain transcript is no longer a segment, so its text is not found.
    EXPECT_TRUE(search({turn(QStringLiteral("a"))}, QStringLiteral("outside")).matches.isEmpty());
}

TEST(TranscriptSearch, FindsOccurrencesIgnoringCaseAndDiacritics) {
    struct Case {
        QString text;
        QString query;
        QStringList ids;
    };
    // Offsets and lengths refer to the original text, not the folded one: the third café is
    // spelled with a combining accent and so is 5 units long, and the thumb with its skin tone is
    // 4. Matches do not overlap, so "aaaa" holds "aa" twice, at 0 and 2. Spaces around a query are
    // dropped, and a query of nothing but whitespace finds nothing.
    const Case cases[] = {
        {QStringLiteral("Café CAFE cafe\u0301!"),
         QStringLiteral(" café "),
         {QStringLiteral("text-0-0-4-0"), QStringLiteral("text-0-5-4-1"), QStringLiteral("text-0-10-5-2")}},
        {QStringLiteral("aaaa"),
         QStringLiteral("aa"),
         {QStringLiteral("text-0-0-2-0"), QStringLiteral("text-0-2-2-1")}},
        {QStringLiteral("ÅNGSTRÖM angstrom"),
         QStringLiteral("Angström"),
         {QStringLiteral("text-0-0-8-0"), QStringLiteral("text-0-9-8-1")}},
        {QStringLiteral("x 👍🏽 y"), QStringLiteral("👍🏽"), {QStringLiteral("text-0-2-4-0")}},
        {QStringLiteral("short"), QStringLiteral("longer query"), {}},
        {QStringLiteral("anything"), QStringLiteral("  \n "), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(locations(search({turn(c.text)}, c.query)), c.ids) << c.text.toStdString();
    EXPECT_EQ(search({turn(QStringLiteral("x"))}, QStringLiteral("  ")), TranscriptSearchResult::empty());
}

TEST(TranscriptSearch, NumbersMatchesAcrossSegmentsWithAnchors) {
    // Has 40 characters on both sides of the key, more than the 32 that an anchor keeps.
    const QString long64 =
        QString(40, QLatin1Char('l')) + QStringLiteral("key") + QString(40, QLatin1Char('r'));
    const TranscriptSearchResult result = search(
        {turn(QStringLiteral("01234key key6789012345"), 1, 5), turn(long64, 6, 9)}, QStringLiteral("KEY"));
    // The last number runs on across segments: the match in the second turn is 2, not 0.
    EXPECT_EQ(locations(result), (QStringList{QStringLiteral("text-0-5-3-0"), QStringLiteral("text-0-9-3-1"),
                                              QStringLiteral("text-1-40-3-2")}));
    EXPECT_EQ(result.matches[0].anchor->before, QStringLiteral("01234"));
    // Context stops at the end of the turn: just the 10 digits follow the second key.
    EXPECT_EQ(result.matches[1].anchor->after.size(), 10);
    EXPECT_EQ(result.matches[2].anchor->before.size(), 32);
    EXPECT_EQ(result.matches[2].anchor->after.size(), 32);
    // The second turn starts at 6; the last turn has no successor and so no value.
    EXPECT_EQ(result.matches[0].anchor->nextTurnStart, 6);
    EXPECT_EQ(result.matches[2].anchor->nextTurnStart, std::nullopt);
    EXPECT_EQ(result.matchesBySegmentID.value(QStringLiteral("text-0")).size(), 2);
    EXPECT_FALSE(result.matchesBySegmentID.contains(QStringLiteral("text-9")));

    const QString first = result.matches[0].id();
    const QString last = result.matches[2].id();
    // Stepping wraps round at both ends. From an unknown or missing id, next gives the first match
    // and previous the last.
    EXPECT_EQ(result.nextMatch(last)->id(), first);
    EXPECT_EQ(result.previousMatch(first)->id(), last);
    EXPECT_EQ(result.nextMatch(QStringLiteral("unknown"))->id(), first);
    EXPECT_EQ(result.previousMatch(std::nullopt)->id(), last);
    // Ordinals count from 1, while the number in the id counts from 0.
    EXPECT_EQ(result.ordinal(first), 1);
    EXPECT_EQ(result.ordinal(QStringLiteral("unknown")), std::nullopt);
    EXPECT_EQ(result.selectedMatch(QStringLiteral("unknown"))->id(), first);
    EXPECT_EQ(TranscriptSearchResult::empty().nextMatch(first), std::nullopt);
    EXPECT_EQ(TranscriptSearchResult::empty().previousMatch(first), std::nullopt);
}

// A state with `query` searched over `turns` and the occurrence at `selected` (0-based) chosen.
TranscriptSearchState searched(const QList<SpeakerTurn>& turns, const QString& query, qsizetype selected) {
    TranscriptSearchState state;
    state.text = query;
    state.isOpen = true;
    state.result = search(turns, query);
    // The index is not checked, so `turns` must hold more than `selected` matches.
    state.selectedMatchID = state.result.matches[selected].id();
    return state;
}

TEST(TranscriptSearch, RefreshKeepsTheSameOccurrenceSelected) {
    struct Case {
        const char* name;
        QList<SpeakerTurn> before;
        qsizetype selected;
        QList<SpeakerTurn> after;
        std::optional<QString> expected; // id in the new result
    };
    // "plan" stands at offset 12 here. In the first case the earlier turn grows from one match to
    // three, so the same occurrence moves from number 1 to number 3.
    const QString plan = QStringLiteral("we ship the plan on friday");
    const Case cases[] = {
        {"new occurrences arrive earlier",
         {turn(QStringLiteral("first plan"), 0, 5), turn(plan, 5, 10)},
         1,
         {turn(QStringLiteral("plan plan first plan"), 0, 5), turn(plan, 5, 10)},
         QStringLiteral("text-1-12-4-3")},
        {"the turn is split by re-transcription",
         {turn(QStringLiteral("hello there, the plan is late and the other plan is fine"), 0, 20)},
         1,
         {turn(QStringLiteral("hello there, the plan is late"), 0, 8),
          turn(QStringLiteral("and the other plan is fine"), 8, 20)},
         QStringLiteral("text-1-14-4-1")},
        {"identical surroundings: nearest by position",
         {turn(QStringLiteral("plan ").repeated(20), 0, 5)},
         10,
         {turn(QStringLiteral("plan ").repeated(20), 0, 5)},
         QStringLiteral("text-0-50-4-10")},
        {"the query is gone",
         {turn(QStringLiteral("plan"), 0, 1)},
         0,
         {turn(QStringLiteral("nothing"), 0, 1)},
         std::nullopt},
    };
    for (const Case& c : cases) {
        TranscriptSearchState state = searched(c.before, QStringLiteral("plan"), c.selected);
        state.refresh(TranscriptSearchSegments::make({}, c.after));
        EXPECT_EQ(state.selectedMatchID, c.expected) << c.name;
        // The query survives a refresh even when nothing matches any more and the selection is
        // cleared.
        EXPECT_EQ(state.result.query, QStringLiteral("plan")) << c.name;
    }

    // Text has been typed but no search has run, so refresh must change nothing, although the new
    // turn contains the word.
    TranscriptSearchState idle;
    idle.text = QStringLiteral("plan");
    const TranscriptSearchState before = idle;
    idle.refresh(TranscriptSearchSegments::make({}, {turn(QStringLiteral("plan"))}));
    EXPECT_EQ(idle, before);
}

TEST(TranscriptSearch, FoldCacheRefoldsOnlyChangedTexts) {
    TranscriptSearchFoldCache cache;
    const QList<SpeakerTurn> turns{turn(QStringLiteral("one")), turn(QStringLiteral("two"))};
    const QList<TranscriptSearchSegment> first = TranscriptSearchSegments::make({}, turns, &cache);
    QList<SpeakerTurn> grown = turns;
    grown.append(turn(QStringLiteral("three")));
    const QList<TranscriptSearchSegment> second = TranscriptSearchSegments::make({}, grown, &cache);
    // Comparing addresses, not contents: equal text folded a second time would sit in another
    // object and fail here.
    EXPECT_EQ(first[0].folded.get(), second[0].folded.get());
    EXPECT_EQ(first[1].folded.get(), second[1].folded.get());
    EXPECT_EQ(second[2].foldedText().folded, QStringLiteral("three"));
}

} // namespace
} // namespace corvel
