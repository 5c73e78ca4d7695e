/*
 * Glues random Markdown fragments together and runs the result through the formatter, the evidence
 * links and the inline text reader. No expected output exists for such input, so the test checks
 * properties that must hold whatever the text: no blank list items, no doubled blank lines, no
 * leftover target markers, no unescaped tags, and times that survive a round trip. The random seed
 * comes from CORVEL_FUZZ_SEED or the system and is printed first.
 */
#include "assistant/InlineMarkdownText.h"
#include "assistant/SummaryEvidenceLink.h"
#include "assistant/SummaryMarkdownFormatter.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdio>

namespace corvel {
namespace {

// The pieces are chosen to collide: halves such as "[corvel-" and "target]" can meet and form a
// marker, and lone surrogates and unusual line breaks land in the middle of syntax. Pieces are
// drawn by index, so adding, removing or reordering one changes the texts a given seed produces.
const QStringList& fragments() {
    static const QStringList pieces{
        QStringLiteral("**"),
        QStringLiteral("*"),
        QStringLiteral("_"),
        QStringLiteral("`"),
        QStringLiteral("```"),
        QStringLiteral("["),
        QStringLiteral("]"),
        QStringLiteral("("),
        QStringLiteral(")"),
        QStringLiteral("!["),
        QStringLiteral("](corvel://transcript?t=12)"),
        QStringLiteral("(CORVEL://Transcript?t=5)"),
        QStringLiteral("corvel://transcript?t=3.5"),
        QStringLiteral("[corvel-target t=12]"),
        QStringLiteral("[corvel-target t=12.50]"),
        QStringLiteral("[corvel-target unavailable]"),
        QStringLiteral("[corvel-"),
        QStringLiteral("target]"),
        QStringLiteral("[corvel-target"),
        QStringLiteral("# "),
        QStringLiteral("## "),
        QStringLiteral("####### "),
        QStringLiteral("- "),
        QStringLiteral("* "),
        QStringLiteral("+ "),
        QStringLiteral("1. "),
        QStringLiteral("7) "),
        QStringLiteral("> "),
        QStringLiteral("- [x] "),
        QStringLiteral("- [ ] "),
        QStringLiteral("\n"),
        QStringLiteral("\r"),
        QStringLiteral("\r\n"),
        QStringLiteral("\v"),
        QStringLiteral("\f"),
        QStringLiteral("\u0085"),
        QStringLiteral("\u2028"),
        QStringLiteral("\u2029"),
        QStringLiteral("\u00A0"),
        QStringLiteral("\t"),
        QStringLiteral(" "),
        QStringLiteral("  "),
        QStringLiteral("e\u0301"),
        QStringLiteral("\U0001F469\u200D\U0001F4BB"),
        QString(QChar(0xD800)),
        QString(QChar(0xDC00)),
        QStringLiteral("<"),
        QStringLiteral(">"),
        QStringLiteral("&"),
        QStringLiteral("\""),
        QStringLiteral("word"),
        QStringLiteral("Budget"),
        QStringLiteral("summary"),
        QStringLiteral("12"),
        QStringLiteral("https://example.com"),
        QStringLiteral("javascript:x"),
        QStringLiteral("&amp;"),
        QStringLiteral("\\"),
        QStringLiteral("<https://a.b>"),
    };
    return pieces;
}

QString randomText(QRandomGenerator& random) {
    QString text;
    // The bound is exclusive, so a text has 0 to 59 pieces and the empty string gets tested too.
    const int count = int(random.bounded(60));
    for (int i = 0; i < count; ++i) {
        text += fragments()[int(random.bounded(fragments().size()))];
    }
    return text;
}

// The text with every character outside printable ASCII written as <U+XXXX>, so a failure shows
// exactly which line breaks and marks the input held.
std::string escapedForDisplay(const QString& text) {
    std::string out;
    // Walks UTF-16 units rather than whole characters, so a lone surrogate shows up by itself and
    // an emoji appears as its two halves.
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f) {
            out += char(c.unicode());
        } else {
            // Pads to four hex digits: a line feed becomes <U+000A>.
            out += QStringLiteral("<U+%1>").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper().toStdString();
        }
    }
    return out;
}

bool isTrimmedNonEmpty(const QString& text) {
    // An empty string equals its own trimmed form, so emptiness needs a check of its own.
    return !text.isEmpty() && text.trimmed() == text;
}

// What is left of an HTML fragment once our own tags are taken out.
QString withoutOwnTags(QString html) {
    // The link pattern accepts an address only without raw quotes or angle brackets. A badly
    // escaped link is therefore not removed, and its "<" stays behind for the caller to find.
    static const QRegularExpression tags(
        QStringLiteral("</?(p|strong|em|code|ul|ol|li|pre|blockquote)>|<a href=\"[^\"<>]*\">|</a>"));
    return html.remove(tags);
}

TEST(SummaryFuzz, EveryOperationKeepsItsInvariantsOnRandomMarkdown) {
    // A value that is set but is not a number reads as 0, so the run then uses seed 0.
    const quint32 seed = qEnvironmentVariableIsSet("CORVEL_FUZZ_SEED")
                             ? quint32(qEnvironmentVariableIntValue("CORVEL_FUZZ_SEED"))
                             : QRandomGenerator::system()->generate();
    std::printf("SummaryFuzz seed %u (set CORVEL_FUZZ_SEED to repeat)\n", seed);
    SCOPED_TRACE(seed);
    QRandomGenerator random(seed);
    // The turns cover 0 to 20 seconds without a gap, matching the 20.0 passed to sanitizeMarkdown
    // below, so the times written in the fragments, such as 12 and 3.5, fall inside a turn.
    const QList<SpeakerTurn> turns{{QStringLiteral("Ana"), QStringLiteral("a"), 0.0, 10.0},
                                   {QStringLiteral("Budi"), QStringLiteral("b"), 10.0, 20.0}};
    // Matches in any letter case, but just up to a closing bracket on the same line; an unclosed
    // marker does not count.
    static const QRegularExpression marker(QStringLiteral("\\[corvel-target[^\\]\\r\\n]*\\]"),
                                           QRegularExpression::CaseInsensitiveOption);
    QElapsedTimer budget;
    budget.start();
    int rounds = 0;
    // Stops at whichever limit comes first, so a slow machine checks fewer inputs. The clock is
    // read between rounds, not within one.
    for (; rounds < 20000 && budget.elapsed() < 3000; ++rounds) {
        const QString input = randomText(random);
        const std::string shown = escapedForDisplay(input);

        for (const SummaryContentBlock& block : SummaryMarkdownFormatter::parseBlocks(input)) {
            // Lists keep their content in items, the other kinds in text. Code is exempt because
            // its spaces are content and it may be empty when a language is given.
            switch (block.kind()) {
            case SummaryContentBlock::Kind::CodeBlock:
                break;
            case SummaryContentBlock::Kind::BulletList:
            case SummaryContentBlock::Kind::OrderedList:
                ASSERT_FALSE(block.items().isEmpty()) << shown;
                for (const QString& item : block.items()) {
                    ASSERT_TRUE(isTrimmedNonEmpty(item)) << shown;
                }
                break;
            case SummaryContentBlock::Kind::Checklist:
                ASSERT_FALSE(block.checklistItems().isEmpty()) << shown;
                for (const SummaryChecklistItem& item : block.checklistItems()) {
                    ASSERT_TRUE(isTrimmedNonEmpty(item.text)) << shown;
                }
                break;
            default:
                ASSERT_TRUE(isTrimmedNonEmpty(block.text())) << shown;
            }
        }

        const QStringList lines =
            SummaryMarkdownFormatter::normalizeForEmbedding(input).split(QLatin1Char('\n'));
        // Splitting an empty result still gives one empty line, which is allowed. With more lines,
        // neither end may be blank.
        if (lines.size() > 1) {
            ASSERT_FALSE(lines.first().trimmed().isEmpty()) << shown;
            ASSERT_FALSE(lines.last().trimmed().isEmpty()) << shown;
        }
        for (qsizetype i = 1; i < lines.size(); ++i) {
            ASSERT_FALSE(lines[i].trimmed().isEmpty() && lines[i - 1].trimmed().isEmpty()) << shown;
        }

        const QString sanitized = SummaryEvidenceLink::sanitizeMarkdown(input, turns, 20.0);
        // Taking out one marker can create another: removing the middle of "[corvel-[corvel-target
        // t=12]target]" leaves "[corvel-target]". The result must hold none, however the pieces
        // were nested.
        ASSERT_FALSE(marker.match(sanitized).hasMatch()) << shown << " -> " << escapedForDisplay(sanitized);
        ASSERT_FALSE(marker.match(SummaryEvidenceLink::removingRawTargetMarkers(input)).hasMatch()) << shown;

        const QString html = SummaryMarkdownFormatter::htmlText(input);
        // Once the known tags are gone, a remaining "<" is input that reached the HTML unescaped.
        ASSERT_FALSE(withoutOwnTags(html).contains(QLatin1Char('<')))
            << shown << " -> " << escapedForDisplay(html);
        // These results are discarded; the calls have to return without crashing on malformed
        // text.
        static_cast<void>(SummaryMarkdownFormatter::plainText(input));
        static_cast<void>(InlineMarkdownText::visibleText(input));
        static_cast<void>(SummaryEvidenceLink::standaloneLink(input).has_value());

        // This draw uses the same generator as the text, so removing it would shift the inputs of
        // later rounds.
        const double seconds = random.bounded(10'000'000.0);
        const std::optional<QString> text = SummaryEvidenceLink::formattedSeconds(seconds);
        ASSERT_TRUE(text) << seconds;
        const std::optional<double> read =
            SummaryEvidenceLink::targetTime(QUrl(QStringLiteral("corvel://transcript?t=") + *text));
        ASSERT_TRUE(read) << text->toStdString();
        // Compares the written forms, not the numbers: formatting may round, but reading a time
        // back and writing it again must give the same text.
        ASSERT_EQ(SummaryEvidenceLink::formattedSeconds(*read), text) << seconds;
    }
    std::printf("SummaryFuzz ran %d inputs\n", rounds);
}

} // namespace
} // namespace corvel
