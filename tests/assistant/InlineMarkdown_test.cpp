/*
 * Checks how InlineMarkdown turns one string into a list of runs, each with its text, marks and an
 * optional link. describe() flattens the runs into a compact notation, so one string comparison
 * covers the text, the marks, the link and the places where runs split. Two further tests look at
 * characters alone: one sets the joined runs against InlineMarkdownText::visibleText(), the other
 * counts letters after very deep nesting. The last test covers openers without an end and
 * constructs at a length or depth limit.
 */
#include "assistant/InlineMarkdown.h"
#include "assistant/InlineMarkdownText.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace corvel {
namespace {

// Runs written compactly: "text" plain, "text{sbec}" with marks (strong, bold-less emphasis, code,
// strikethrough as "s", "e", "c", "x"), "text<url>" linked.
QString describe(const QList<InlineMarkdownRun>& runs) {
    QStringList parts;
    for (const InlineMarkdownRun& run : runs) {
        QString part = QLatin1Char('"') + run.text + QLatin1Char('"');
        QString marks;
        // Marks are added in the fixed order s, e, c, x, so each combination has a single
        // spelling: code inside strong text is {sc}, in whatever order the marks were set.
        if (run.has(InlineMarkdownRun::strong)) {
            marks += QLatin1Char('s');
        }
        if (run.has(InlineMarkdownRun::emphasis)) {
            marks += QLatin1Char('e');
        }
        if (run.has(InlineMarkdownRun::code)) {
            marks += QLatin1Char('c');
        }
        if (run.has(InlineMarkdownRun::strikethrough)) {
            marks += QLatin1Char('x');
        }
        if (!marks.isEmpty()) {
            part += QLatin1Char('{') + marks + QLatin1Char('}');
        }
        // An empty address prints no angle brackets, so a link without a target looks like plain
        // text here and can share a run with the space after it.
        if (!run.link.isEmpty()) {
            part += QLatin1Char('<') + run.link.toString() + QLatin1Char('>');
        }
        parts.append(part);
    }
    return parts.join(QLatin1Char(' '));
}

TEST(InlineMarkdown, RunsCarryMarksAndLinks) {
    // Plain text must join its neighbours in one run, or the quotes would fall elsewhere. In the
    // case with a link inside a link the inner one wins, and the outer brackets stay as ordinary
    // characters in the runs before and after it. Expected values that contain a quote after a
    // closing parenthesis need a longer raw string delimiter.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"plain", R"("plain")"},
        {"- not a list", R"("- not a list")"},
        {"# not a heading", R"("# not a heading")"},
        {"  two\n lines  ", R"("  two
 lines  ")"},
        {"a **b** *c* `d` ~~e~~ ~f~", R"("a " "b"{s} " " "c"{e} " " "d"{c} " " "e"{x} " " "f"{x})"},
        {"***both***", R"("both"{se})"},
        {"**a `b` c**", R"("a "{s} "b"{sc} " c"{s})"},
        {"~~~three~~~ ~~one~", R"("~~~three~~~ ~~one~")"},
        {"snake_case_name 2 * 3", R"("snake_case_name 2 * 3")"},
        {"[Budget](corvel://transcript?t=30) approved", R"("Budget"<corvel://transcript?t=30> " approved")"},
        {"[**bold** link](https://a.example/x)",
         R"("bold"{s}<https://a.example/x> " link"<https://a.example/x>)"},
        {"**[in](https://a.example)**", R"("in"{s}<https://a.example>)"},
        {"[esc](a\\)b \"title\")", R"("esc"<a)b>)"},
        {"[amp](<x y&amp;z>)", R"("amp"<x y&z>)"},
        {"[empty]() [rel](docs/x)", R"("empty " "rel"<docs/x>)"},
        {"<https://x.example/z> <ann@corvel.example>",
         R"("https://x.example/z"<https://x.example/z> " " "ann@corvel.example"<mailto:ann@corvel.example>)"},
        {"![alt](i.png) [a [b](c) d](e)", R"#("alt [a " "b"<c> " d](e)")#"},
        {"\\*not\\* &amp; <b>", R"("*not* & <b>")"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(describe(InlineMarkdown::parse(QString::fromUtf8(input))), QString::fromUtf8(expected))
            << input;
    }
}

// The plain text of a summary and the text the views draw are the same characters.
TEST(InlineMarkdown, VisibleTextIsTheRunsTrimmed) {
    // Trimming happens after joining, so only the outer spaces go: the first input gives "a b d",
    // with the spaces between its runs kept.
    for (const char* input : {"  **a** [b](c) `d`  ", "~~gone~~ marks", "*a **b** c*", "[x](y \"t\")"}) {
        QString joined;
        for (const InlineMarkdownRun& run : InlineMarkdown::parse(QString::fromUtf8(input))) {
            joined += run.text;
        }
        EXPECT_EQ(InlineMarkdownText::visibleText(QString::fromUtf8(input)), joined.trimmed()) << input;
    }
}

// Deep nesting stays linear enough to finish, with every character kept.
TEST(InlineMarkdown, DeepNestingKeepsEveryCharacter) {
    // Each opener adds one a and each closer one b, so 5000 of each must come back as 10000
    // letters. Asterisks are not counted, so the test holds whether a level becomes emphasis or
    // stays literal.
    QString text;
    for (int i = 0; i < 5000; ++i) {
        text += QStringLiteral("*a ");
    }
    for (int i = 0; i < 5000; ++i) {
        text += QStringLiteral(" b*");
    }
    qsizetype letters = 0;
    for (const InlineMarkdownRun& run : InlineMarkdown::parse(text)) {
        letters += run.text.count(QLatin1Char('a')) + run.text.count(QLatin1Char('b'));
    }
    EXPECT_EQ(letters, 10000);
}

// Inputs that make a reader look far ahead (the benchmark in bench/ measures their cost): what the
// bounded looks find must be what the unbounded ones found.
TEST(InlineMarkdown, LookingAheadOnlyAsFarAsAConstructCanReach) {
    // The outermost parentheses belong to the link and the 32 pairs inside them to the address,
    // which is still accepted. With one pair more, in tooDeep, the whole input stays plain text.
    const QString deep = QStringLiteral("[a](") + QString(32, QLatin1Char('(')) + QStringLiteral("x") +
                         QString(32, QLatin1Char(')')) + QStringLiteral(")");
    const QString tooDeep = QStringLiteral("[a](") + QString(33, QLatin1Char('(')) + QStringLiteral("x") +
                            QString(33, QLatin1Char(')')) + QStringLiteral(")");
    const QString longest = QStringLiteral("&") + QString(31, QLatin1Char('a')) + QStringLiteral(";");
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("[a]([a]([a]("), QStringLiteral(R"("[a]([a]([a](")")},
        {QStringLiteral("[a]([a](b)"), QStringLiteral(R"("[a](" "a"<b>)")},
        {QStringLiteral("a<a<a< <https://x.example/a> <x@y.example>"),
         QStringLiteral(
             R"("a<a<a< " "https://x.example/a"<https://x.example/a> " " "x@y.example"<mailto:x@y.example>)")},
        {QStringLiteral("<https://x<y> <a b> <https://x\n>"),
         QStringLiteral(R"("<https://x<y> <a b> <https://x
>")")},
        {QStringLiteral("&a&a&amp;&#x1F600; &#35"), QStringLiteral(R"("&a&a&😀 &#35")")},
        {longest + QStringLiteral(" &copy;"), QStringLiteral(R"(")") + longest + QStringLiteral(R"( ©")")},
        {QStringLiteral("`a``b```c"), QStringLiteral(R"("`a``b```c")")},
        {QStringLiteral("`a``b```c` ``d``"), QStringLiteral(R"("a``b```c"{c} " " "d"{c})")},
        {QStringLiteral("\\``a`"), QStringLiteral(R"("`" "a"{c})")},
        {QStringLiteral("[[[a](b)](c)](d)"), QStringLiteral(R"x("[[" "a"<b> "](c)](d)")x")},
        {deep, QStringLiteral(R"("a"<)") + QString(32, QLatin1Char('(')) + QStringLiteral("x") +
                   QString(32, QLatin1Char(')')) + QStringLiteral(">")},
        {tooDeep, QStringLiteral(R"(")") + tooDeep + QStringLiteral(R"(")")},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(describe(InlineMarkdown::parse(input)), expected) << input.toStdString();
    }
}

} // namespace
} // namespace corvel
