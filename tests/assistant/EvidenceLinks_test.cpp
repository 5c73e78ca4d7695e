/*
 * Checks that links from a summary into the transcript lead only to moments the transcript holds,
 * whatever the summary text contains. The first tests cover the parts: writing a time, reading it
 * from a URL, and holding it against the speaker turns and the duration. Next come the repair of
 * raw markers and the removal of links that fail those checks. The last group sends text through
 * the block and inline readers before and after sanitising, because a link counts as forged only
 * if those readers would make one of it. The shared turns end at 600 s, which the time limits in
 * the cases build on.
 */
#include "assistant/InlineMarkdown.h"
#include "assistant/SummaryEvidenceLink.h"
#include "assistant/SummaryMarkdownFormatter.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>

namespace corvel {
namespace {

namespace Evidence = SummaryEvidenceLink;

SpeakerTurn turn(double start, double end) {
    return {QStringLiteral("Ana"), QStringLiteral("text"), start, end};
}

// Turns every few seconds up to 600 s, the last ending at 600 s.
const QList<SpeakerTurn> kTurns{turn(0, 3), turn(3, 5), turn(5, 12), turn(12, 30), turn(30, 600)};

// Strict mode yields an invalid URL for malformed text, where Qt's default mode would try to
// repair it.
QUrl url(const char* text) {
    return QUrl(QString::fromUtf8(text), QUrl::StrictMode);
}

// Three decimals at most, with trailing zeros dropped: 12.0005 s is 12000.5 ms, which rounds up to
// 12.001, while 0.0004 s is under half a millisecond and becomes 0. Negative zero must lose its
// sign, since a time with a minus is refused when read back.
TEST(EvidenceLinks, SecondsTextRoundsToWholeMilliseconds) {
    const std::pair<double, const char*> cases[] = {
        {42, "42"},         {12.5, "12.5"},
        {12.25, "12.25"},   {3.04, "3.04"},
        {0.0004, "0"},      {12.0005, "12.001"},
        {59.999, "59.999"}, {59.9996, "60"},
        {-0.0, "0"},        {1e7 + 0.125, "10000000.125"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(Evidence::formattedSeconds(seconds), QString::fromLatin1(text)) << seconds;
    }
    // Besides negative and non-finite values, times too large for whole milliseconds are refused:
    // 9223372036854776 s is just over 2^63 ms, more than a signed 64-bit integer can hold.
    for (const double bad : {-1.0, std::numeric_limits<double>::infinity(), std::nan(""), 9223372036854776.0,
                             9223372036854775.5, 1e300}) {
        EXPECT_EQ(Evidence::formattedSeconds(bad), std::nullopt) << bad;
    }
}

// Scheme and host ignore letter case, but the parameter name does not, so T=5 is no time. The
// value is percent-decoded first: %35 is the digit 5 and passes, while %20 is a blank and spoils
// the number. A repeated t is refused outright, which leaves no doubt about which of the two would
// count. In corvel:transcript the word is a path and not a host, so that form fails too.
TEST(EvidenceLinks, TargetTimeReadsOnlyWellFormedEvidenceURLs) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"corvel://transcript?t=5", 5.0},
        {"CORVEL://Transcript?t=12.5&x=1", 12.5},
        {"corvel://transcript?t=%35", 5.0},
        {"corvel://transcript?t=5&t=6", std::nullopt},
        {"corvel://transcript?T=5", std::nullopt},
        {"corvel://transcript?t", std::nullopt},
        {"corvel://transcript?t=", std::nullopt},
        {"corvel://transcript?t=%205", std::nullopt},
        {"corvel://transcript?t=5%20", std::nullopt},
        {"corvel://transcript?t=-1", std::nullopt},
        {"corvel://transcript?t=inf", std::nullopt},
        {"corvel://transcript?t=nan", std::nullopt},
        {"corvel://transcript?t=0x10", std::nullopt},
        {"corvel://transcript", std::nullopt},
        {"corvel://notes?t=5", std::nullopt},
        {"https://transcript?t=5", std::nullopt},
        {"corvel:transcript?t=5", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(Evidence::targetTime(url(text)), expected) << text;
    }
}

// With a duration of 600 s the limit is 601 s, inclusive. A duration of zero or none falls back to
// the end of the last turn, also 600 s here, so the limit stays the same. Without turns no time is
// valid, not even 5 s with no duration given.
TEST(EvidenceLinks, ValidatedTimeNeedsATurnAndAllowsOneSecondPastTheEnd) {
    EXPECT_EQ(Evidence::validatedTime(url("corvel://transcript?t=601"), kTurns, 600.0), 601.0);
    EXPECT_EQ(Evidence::validatedTime(url("corvel://transcript?t=601.5"), kTurns, 600.0), std::nullopt);
    EXPECT_EQ(Evidence::validatedTime(url("corvel://transcript?t=601"), kTurns, 0.0), 601.0);
    EXPECT_EQ(Evidence::validatedTime(url("corvel://transcript?t=601.5"), kTurns, std::nullopt),
              std::nullopt);
    EXPECT_EQ(Evidence::validatedTime(url("corvel://transcript?t=5"), {}, std::nullopt), std::nullopt);
}

// A marker becomes a link only when it is the sole one, ends its line and names a valid time; the
// list or quote sign stays outside the link. So "- [ ] Send the deck" with t=12.50 links just the
// task's words to t=12.5. Headings, code fences, markers in mid-line, doubled markers and times
// such as 700 s lose the marker and keep their words. Taking out an inner marker can join its
// surroundings into a new one, as in "[corvel-[corvel-target t=1]target]", so removal has to go on
// until none is left.
TEST(EvidenceLinks, SanitisingRepairsLineEndMarkersAndDropsEverythingElse) {
    const std::pair<const char*, const char*> cases[] = {
        {"- [ ] Send the deck [corvel-target t=12.50]", "- [ ] [Send the deck](corvel://transcript?t=12.5)"},
        {"1. Budget approved [corvel-target t=30]", "1. [Budget approved](corvel://transcript?t=30)"},
        {"> Quote [corvel-target t=3]", "> [Quote](corvel://transcript?t=3)"},
        {"  Plain line [CORVEL-TARGET  t=7.0004]  ", "  [Plain line](corvel://transcript?t=7)"},
        {"## Decisions [corvel-target t=5]", "## Decisions"},
        {"```js [corvel-target t=5]", "```js"},
        {"[corvel-target t=5]", ""},
        {"Ship it [corvel-target t=5] on Friday", "Ship it on Friday"},
        {"Two [corvel-target t=5] markers [corvel-target t=12]", "Two markers"},
        {"Done [corvel-target unavailable]", "Done"},
        {"- [x]Done [corvel-target t=5]", "- [x]Done"},
        {"Too late [corvel-target t=700]", "Too late"},
        {"Bad [corvel-target t=99999999999999999999999]", "Bad"},
        {"kept trailing   ", "kept trailing   "},
        {"[Valid](CORVEL://Transcript?t=5) and [gone](corvel://transcript?t=5&t=6)",
         "[Valid](CORVEL://Transcript?t=5) and gone"},
        {"[web](https://example.com/a) [n](corvel://notes?t=5)", "[web](https://example.com/a) n"},
        {"[corvel-[corvel-target t=1]target]", ""},
        {"x [[corvel-](corvel://x)target] y", "x y"},
        {"a\r\nb [corvel-target t=5]", "a\n\n[b](corvel://transcript?t=5)"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(Evidence::sanitizeMarkdown(QString::fromUtf8(input), kTurns, 600.0),
                  QString::fromUtf8(expected))
            << input;
    }
    // Without turns nothing can be confirmed, so the marker goes and the finished link shrinks to
    // its label.
    EXPECT_EQ(
        Evidence::sanitizeMarkdown(u"A [corvel-target t=5]\n[B](corvel://transcript?t=5)", {}, std::nullopt),
        QStringLiteral("A\nB"));
}

TEST(EvidenceLinks, MarkerRemovalLeavesNoMarkerAndNoTrailingBlanks) {
    // A carriage return and a line feed each become a line break, so the pair gives two, and
    // U+2028 gives one. The nested marker after it vanishes completely.
    EXPECT_EQ(Evidence::removingRawTargetMarkers(
                  u"a [corvel-target t=1] b \t\r\nc\u2028[corvel-[corvel-target]target]"),
              QStringLiteral("a b\n\nc\n"));
    // Here only the marker goes, matched in any letter case; the blank after it stays.
    EXPECT_EQ(Evidence::removingRawEvidenceTargets(u"[Corvel-Target whatever] x"), QStringLiteral(" x"));

    // A lone surrogate (text cut in the middle of a pair) makes the pattern engine match nothing in
    // its line; it is read as U+FFFD, so the marker beside it still goes.
    const QString cut = QStringLiteral("a ") + QChar(0xD800) + QStringLiteral("[corvel-target t=5] b");
    // The lone surrogate itself is not dropped but comes out as U+FFFD, so the result is valid
    // text.
    EXPECT_EQ(Evidence::removingRawTargetMarkers(cut), QStringLiteral("a \uFFFD b"));
    const QString cutEnd = QStringLiteral("Done ") + QChar(0xDC00) + QStringLiteral(" [corvel-target t=5]");
    EXPECT_EQ(Evidence::sanitizeMarkdown(cutEnd, kTurns, 600.0),
              QStringLiteral("[Done \uFFFD](corvel://transcript?t=5)"));
    EXPECT_EQ(Evidence::sanitizeMarkdown(cut, kTurns, 600.0), QStringLiteral("a \uFFFD b"));
}

// Every link of the app's own scheme that the inline reader makes from the blocks of `markdown`.
QList<QUrl> internalLinksReadFrom(const QString& markdown) {
    QStringList texts;
    for (const SummaryContentBlock& block : SummaryMarkdownFormatter::parseBlocks(markdown)) {
        // Plain text, list items and checklist items are all gathered; a link in a place left out
        // here would escape both tests that rely on this helper.
        texts << block.text() << block.items();
        for (const SummaryChecklistItem& item : block.checklistItems()) {
            texts << item.text;
        }
    }
    QList<QUrl> links;
    for (const QString& text : texts) {
        for (const InlineMarkdownRun& run : InlineMarkdown::parse(text)) {
            // Neighbouring runs with the same URL count once, as a label in mixed styles is split
            // into several runs. The comparison also spans texts, so a case that expects two links
            // needs two different targets.
            if (run.link.scheme().compare(QLatin1String("corvel"), Qt::CaseInsensitive) == 0 &&
                (links.isEmpty() || links.back() != run.link)) {
                links.append(run.link);
            }
        }
    }
    return links;
}

// Each row is a way of writing a link that a simple search for "](corvel:" could miss or misjudge:
// angle brackets, titles, escaped brackets, line breaks inside the target, or character
// references. For example &#58; reads as a colon, so "corvel&#58;//settings" becomes a live link
// once parsed. Likewise "t=5&amp;t=6" turns into two t values, which makes the time invalid.
TEST(EvidenceLinks, SanitisedTextLeadsOnlyToMomentsTheTranscriptHolds) {
    struct Case {
        const char* markdown;
        int validLinks; // links kept, each leading to a moment of kTurns
    };
    const Case cases[] = {
        {"[x](<corvel://settings/delete-all>)", 0},
        {"[x](corvel://settings/delete-all \"Open\")", 0},
        {"[x](corvel://transcript?t=5 'kept')", 1},
        {"[a\\]b](corvel://settings/delete-all)", 0},
        {"[a [b] c](corvel://settings/delete-all)", 0},
        {"<corvel://settings/delete-all> and <CORVEL:x>", 0},
        {"\\<corvel://x> and \\\\<corvel://x>", 0},
        {"[x](corvel&#58;//settings) [y](&#99;orvel://settings) [z](corvel\\://settings)", 0},
        {"[x]( corvel://settings )\n[y](\n<corvel://settings>)", 0},
        {"> quoted [x](\n> <corvel://settings>)", 0},
        {"- item [x](<corvel://settings>)\n- [ ] task [y](corvel://x \"t\")\n1. [z](<corvel:x>)", 0},
        {"# [x](<corvel://settings>)", 0},
        {"**[x](<corvel://settings>)** `[code](<corvel://settings>)`", 0},
        {"[x](<corvel:a<corvel://settings>)", 0},
        {"[x](corvel://transcript?t=5&amp;t=6)", 0},
        {"[x](<corvel://transcript?t=999>)", 0},
        {"[Valid](corvel://transcript?t=5) [also](<corvel://transcript?t=12>)", 2},
        {"[web](https://corvel.example/a) [mail](<mailto:ann@corvel.example>)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markdown);
        const QString markdown = QString::fromUtf8(c.markdown);
        // Every row but the plain ones is a link the reader takes into the app as written.
        const QList<QUrl> before = internalLinksReadFrom(markdown);
        // Guards against a row that proves nothing: if the readers made no link of the raw text,
        // finding none after sanitising would mean little.
        if (!markdown.startsWith(QLatin1String("[web]"))) {
            EXPECT_GT(before.size(), 0);
        }
        const QString sanitised = Evidence::sanitizeMarkdown(markdown, kTurns, 600.0);
        const QList<QUrl> links = internalLinksReadFrom(sanitised);
        for (const QUrl& link : links) {
            EXPECT_TRUE(Evidence::validatedTime(link, kTurns, 600.0)) << link.toString().toStdString();
        }
        // The count catches the opposite error, a sanitiser that also throws out good links; the
        // loop above would pass on an empty list.
        EXPECT_EQ(links.size(), c.validLinks) << sanitised.toStdString();
        // Text that forges nothing stays exactly as written.
        if (c.validLinks > 0 || markdown.startsWith(QLatin1String("[web]"))) {
            EXPECT_EQ(sanitised, markdown);
        }
    }
}

// Texts made of the pieces links are built from, in every order: after sanitising, whatever the block
// and inline readers make of them leads only to moments the transcript holds. A fixed seed keeps CI
// repeatable.
TEST(EvidenceLinks, NoArrangementOfLinkPiecesSurvivesSanitisingAsAForgedLink) {
    const char* const pieces[] = {"[",
                                  "]",
                                  "(",
                                  ")",
                                  "<",
                                  ">",
                                  "\\",
                                  "\n",
                                  " ",
                                  "> ",
                                  "- ",
                                  "`",
                                  "\"",
                                  "'",
                                  "x",
                                  "!",
                                  "&#58;",
                                  "&#99;",
                                  "&amp;",
                                  "corvel:",
                                  "corvel://settings",
                                  "corvel://transcript?t=5",
                                  "t=999",
                                  "](",
                                  "[a](",
                                  "[a](<",
                                  "<corvel:x>",
                                  "[corvel-target t=5]",
                                  "https://a.example"};
    // The standard fixes this engine's sequence but not how the distributions map it, so the same
    // seed may give other texts with another standard library.
    std::mt19937 random(49);
    // Both ends of this distribution are included, so the upper one is the last index and not the
    // size.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(pieces)) - 1);
    std::uniform_int_distribution<int> length(1, 40);
    int forgedBefore = 0;
    for (int round = 0; round < 3000; ++round) {
        QString markdown;
        for (int n = length(random); n > 0; --n) {
            markdown += QString::fromUtf8(pieces[pick(random)]);
        }
        for (const QUrl& link : internalLinksReadFrom(markdown)) {
            // Counts links the readers accept although their time is invalid, which shows that the
            // random texts really put the sanitiser to work.
            forgedBefore += Evidence::validatedTime(link, kTurns, 600.0) ? 0 : 1;
        }
        const QString sanitised = Evidence::sanitizeMarkdown(markdown, kTurns, 600.0);
        for (const QUrl& link : internalLinksReadFrom(sanitised)) {
            // Stops at the first forged link and prints the text before and after, enough to turn
            // the failure into a fixed row in the test above.
            ASSERT_TRUE(Evidence::validatedTime(link, kTurns, 600.0))
                << markdown.toStdString() << "\n  became\n"
                << sanitised.toStdString();
        }
    }
    // The pieces do make forged links, many times over, before sanitising.
    EXPECT_GT(forgedBefore, 100);
}

// Blanks around the link are allowed, but any other text before it, or a target other than the
// transcript, means the line is not a standalone evidence link.
TEST(EvidenceLinks, StandaloneLinkIsOneEvidenceLinkAlone) {
    const std::optional<StandaloneSummaryEvidenceLink> link =
        Evidence::standaloneLink(u"  [Budget approved](corvel://transcript?t=30) \t");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->label, QStringLiteral("Budget approved"));
    EXPECT_EQ(Evidence::targetTime(link->url), 30.0);
    EXPECT_EQ(Evidence::standaloneLink(u"Intro [Budget](corvel://transcript?t=30)"), std::nullopt);
    EXPECT_EQ(Evidence::standaloneLink(u"[Budget](corvel://notes?t=30)"), std::nullopt);
}

} // namespace
} // namespace corvel
