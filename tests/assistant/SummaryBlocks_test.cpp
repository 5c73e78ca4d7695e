/*
 * Feeds small Markdown inputs to SummaryMarkdownFormatter and compares the blocks, or the
 * rewritten text, with hand-built expectations. The expected blocks come from helpers that stamp
 * fresh random ids, so the table comparison depends on block equality leaving ids out, which the
 * second test pins down. The last test covers the text rewriting, whose effects also show inside
 * the parsed blocks, for example in fenced code.
 */
#include "assistant/SummaryMarkdownFormatter.h"

#include <QSet>

#include <gtest/gtest.h>

#include <ostream>

namespace corvel {

// GoogleTest finds this overload through argument-dependent lookup, so it has to sit in the
// block's own namespace; moved into the unnamed one below, it would be ignored and failures would
// print raw bytes. The kind appears as its enum number.
void PrintTo(const SummaryContentBlock& block, std::ostream* out) {
    *out << "kind " << static_cast<int>(block.kind()) << " text \"" << block.text().toStdString() << "\"";
    // An absent language prints nothing while an empty one prints a pair of quotes, which keeps
    // the two apart in a failure message, as equality does.
    if (block.language()) {
        *out << " language \"" << block.language()->toStdString() << "\"";
    }
    for (const QString& item : block.items()) {
        *out << " [" << item.toStdString() << "]";
    }
    for (const SummaryChecklistItem& item : block.checklistItems()) {
        *out << " [" << (item.isChecked ? "x" : " ") << "] " << item.text.toStdString();
    }
}

namespace {

using Block = SummaryContentBlock;

QStringList list(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* item : items) {
        out.append(QString::fromUtf8(item));
    }
    return out;
}

Block paragraph(const char* text) {
    return Block::paragraph(QString::fromUtf8(text));
}

Block heading(const char* text) {
    return Block::heading(QString::fromUtf8(text));
}

// Takes a new random id on each call, so an expected item never shares its id with a parsed one.
SummaryChecklistItem item(const char* text, bool checked) {
    return {QUuid::createUuid(), QString::fromUtf8(text), checked};
}

struct Case {
    const char* input;
    // An empty list means the input must yield no block at all, as for blank lines or an empty
    // fence without a language.
    QList<Block> expected;
};

// A heading in front that reads just "summary", in any case, is dropped as the title: "##
// Summary\n\nBudget approved." leaves one paragraph. "Summary:" or a heading that follows other
// text stays. Neighbouring plain lines join with a space, yet "\r\n" gives two paragraphs, as if
// an empty line stood between the two characters. A marker with nothing after it, such as "- " or
// "1.", falls back to a paragraph.
TEST(SummaryBlocks, ReadsTheLineBasedSubsetIntoBlocks) {
    // The fence rows pin several rules. A fence left open runs to the end of the text, and "```
    // trailing" still closes one. An empty fence vanishes unless it names a language. Fenced lines
    // are normalised like other text: "# comment" comes out as "### comment" with a blank line
    // before it, and two blank lines shrink to one.
    const Case cases[] = {
        {"", {}},
        {"\n \n\t\n", {}},
        {"## Summary\n\nBudget approved.", {paragraph("Budget approved.")}},
        {"# SUMMARY\nText", {paragraph("Text")}},
        {"\n### summary\nText", {paragraph("Text")}},
        {"Summary", {paragraph("Summary")}},
        {"## Summary:", {heading("Summary:")}},
        {"## Meeting summary", {heading("Meeting summary")}},
        {"Intro\n## Summary", {paragraph("Intro"), heading("Summary")}},
        {"Line one\nLine two", {paragraph("Line one Line two")}},
        {"Line one\r\nLine two", {paragraph("Line one"), paragraph("Line two")}},
        {"Line one\u2028Line two", {paragraph("Line one Line two")}},
        {"#Title", {paragraph("#Title")}},
        {"####### Seven", {paragraph("####### Seven")}},
        {"#\tTitle", {paragraph("#\tTitle")}},
        {"- a\n* b", {Block::bulletList(list({"a", "b"}))}},
        {"+ a", {paragraph("+ a")}},
        {"**Bold** start", {paragraph("**Bold** start")}},
        {"- a\n1. b\n- c",
         {Block::bulletList(list({"a"})), Block::orderedList(list({"b"})), Block::bulletList(list({"c"}))}},
        {"- [ ] a\n- [x] b\n- c",
         {Block::checklist({item("a", false), item("b", true)}), Block::bulletList(list({"c"}))}},
        {"- [ ] Compare [X] and Y", {Block::checklist({item("Compare [X] and Y", true)})}},
        {"* [X]\u00a0done", {Block::checklist({item("done", true)})}},
        {"- [] a", {Block::bulletList(list({"[] a"}))}},
        {"-", {paragraph("-")}},
        {"- ", {paragraph("-")}},
        {"1.", {paragraph("1.")}},
        {"- [ ]", {Block::bulletList(list({"[ ]"}))}},
        {"3. Third\n7) Seventh", {Block::orderedList(list({"Third", "Seventh"}))}},
        {"2024. A good year", {Block::orderedList(list({"A good year"}))}},
        {"\u0663. Arabic-Indic digit", {Block::orderedList(list({"Arabic-Indic digit"}))}},
        {"\U0001D7D9. Double-struck digit", {Block::orderedList(list({"Double-struck digit"}))}},
        // U+180E is no longer Unicode white space, but the line patterns still read it as a blank.
        {"-\u180Ea\n1.\u180Eb", {Block::bulletList(list({"a"})), Block::orderedList(list({"b"}))}},
        {"- [x]\u180Edone\n*\u3000[ ]\u3000open",
         {Block::checklist({item("done", true), item("open", false)})}},
        {"#\u180E Title", {heading("Title")}},
        {"- a\n  - b", {Block::bulletList(list({"a", "b"}))}},
        {"- a\ncontinued", {Block::bulletList(list({"a"})), paragraph("continued")}},
        {"- a\n## H\n- b", {Block::bulletList(list({"a"})), heading("H"), Block::bulletList(list({"b"}))}},
        {"> one\n> two", {Block::blockQuote(QStringLiteral("one\ntwo"))}},
        {">", {paragraph(">")}},
        {"> a\nb", {Block::blockQuote(QStringLiteral("a")), paragraph("b")}},
        {"para\n> q\n- b",
         {paragraph("para"), Block::blockQuote(QStringLiteral("q")), Block::bulletList(list({"b"}))}},
        {"```json\n  [1, 2]\n```", {Block::codeBlock(QStringLiteral("json"), QStringLiteral("  [1, 2]"))}},
        {"```\n```", {}},
        {"```js\n```", {Block::codeBlock(QStringLiteral("js"), QString())}},
        {"```\na\n\nb", {Block::codeBlock(std::nullopt, QStringLiteral("a\n\nb"))}},
        {"```inline```\nx\n```\ny",
         {Block::codeBlock(QStringLiteral("inline```"), QStringLiteral("x")), paragraph("y")}},
        {"```\n# comment\n\n\n  x\n``` trailing",
         {Block::codeBlock(std::nullopt, QStringLiteral("\n### comment\n\n  x"))}},
        {"text\n```\ncode\n```\n- a",
         {paragraph("text"), Block::codeBlock(std::nullopt, QStringLiteral("code")),
          Block::bulletList(list({"a"}))}},
    };
    for (const Case& c : cases) {
        // Inputs hold non-ASCII characters, so they are decoded as UTF-8. A failing row prints its
        // input and the loop goes on to the rest.
        EXPECT_EQ(SummaryMarkdownFormatter::parseBlocks(QString::fromUtf8(c.input)), c.expected) << c.input;
    }
}

TEST(SummaryBlocks, EqualityIgnoresIdsAndEveryParseMakesFreshOnes) {
    // One line or fence per block kind: heading, paragraph, checklist, bullet list, ordered list,
    // quote and code. That makes seven blocks; a title of "Summary" here would be dropped and
    // break the count.
    const QString text = QStringLiteral("# Title\nPara\n- [ ] task\n- a\n1. one\n> q\n```c\nx\n```");
    const QList<Block> first = SummaryMarkdownFormatter::parseBlocks(text);
    const QList<Block> second = SummaryMarkdownFormatter::parseBlocks(text);
    ASSERT_EQ(first.size(), 7);
    EXPECT_EQ(first, second);
    // A set drops duplicates, so an id used twice, within one parse or across both, makes it
    // smaller than expected.
    QSet<QUuid> ids;
    for (const QList<Block>* blocks : {&first, &second}) {
        for (const Block& block : *blocks) {
            ids.insert(block.id());
            for (const SummaryChecklistItem& entry : block.checklistItems()) {
                ids.insert(entry.id);
            }
        }
    }
    // Two parses, each with 7 blocks and 1 checklist entry, give 2 * 8 = 16 ids.
    EXPECT_EQ(ids.size(), 16);
    for (const QUuid& id : ids) {
        // Version and variant together rule out a null id as well as one derived from the content.
        EXPECT_EQ(id.version(), QUuid::Random);
        EXPECT_EQ(id.variant(), QUuid::DCE);
    }

    // Guards against an equality so loose that the table above would pass on wrong results: a
    // missing language is not an empty one, equal text in another kind of block differs, and so
    // does the tick of a checklist entry.
    EXPECT_NE(Block::codeBlock(std::nullopt, QString()), Block::codeBlock(QString(), QString()));
    EXPECT_NE(paragraph("a"), heading("a"));
    EXPECT_NE(Block::bulletList(list({"a"})), Block::orderedList(list({"a"})));
    EXPECT_NE(Block::checklist({item("a", false)}), Block::checklist({item("a", true)}));
}

TEST(SummaryBlocks, NormalisesLikeTheEmbeddedForm) {
    // Headings become level three with a blank line put before them but none after, and the three
    // blank lines ahead of B shrink to one.
    EXPECT_EQ(SummaryMarkdownFormatter::normalizeForEmbedding(u"Intro\n## Decisions\n- A\n\n\n\nB"),
              QStringLiteral("Intro\n\n### Decisions\n- A\n\nB"));
    EXPECT_EQ(SummaryMarkdownFormatter::normalizeForEmbedding(u"   ## Title"), QStringLiteral("### Title"));
    EXPECT_EQ(SummaryMarkdownFormatter::normalizeForEmbedding(u"## Résumé\n## Summáry"),
              QStringLiteral("### Résumé\n\n### Summáry"));
    // The title match ignores accents as well as case, so this heading is dropped. "Summáry" above
    // survives because it is not the first heading.
    EXPECT_EQ(SummaryMarkdownFormatter::normalizeForEmbedding(u"## SUMMÀRY\nA"), QStringLiteral("A"));
}

} // namespace
} // namespace corvel
