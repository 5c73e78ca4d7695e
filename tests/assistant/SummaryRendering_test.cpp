/*
 * Compares three renderings of summary Markdown with exact strings: HTML and plain text, which
 * work on whole blocks, and visible text, which strips inline marks alone. The tables pair an
 * input with its output, and a failure prints the input. The final test covers the check on link
 * destinations behind the anchors expected in the HTML table.
 */
#include "assistant/InlineMarkdownText.h"
#include "assistant/SummaryInlineHTML.h"
#include "assistant/SummaryMarkdownFormatter.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

namespace Formatter = SummaryMarkdownFormatter;

// A link that may not be followed loses its anchor but keeps its label, and so do corvel: links in
// any letter case. A text that is just the title comes back as written instead of empty.
TEST(SummaryRendering, HTMLOfEachBlockAndInlineMark) {
    // A destination ends at the first closing parenthesis, so "[x](javascript:alert(1))" leaves a
    // stray ")" behind the label. Emphasis here is looser than in visibleText: "5 * 3 * 2" gets an
    // <em> although spaces surround the stars, while a single star, as in "2 * 3", stays.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"## Summary", "## Summary"},
        {"Fish & chips <b>", "<p>Fish &amp; chips &lt;b&gt;</p>"},
        {"Use `a < b` here", "<p>Use <code>a &lt; b</code> here</p>"},
        {"**Bold** and *it*", "<p><strong>Bold</strong> and <em>it</em></p>"},
        {"5 * 3 * 2", "<p>5 <em> 3 </em> 2</p>"},
        {"2 * 3", "<p>2 * 3</p>"},
        {"**never closed", "<p><em></em>never closed</p>"},
        {"**a `b *c** `d` *e*", "<p><strong>a `b *c</strong> <code>d</code> <em>e</em></p>"},
        {"[Docs](notes/1?a=1&b=2)", "<p><a href=\"notes/1?a=1&amp;b=2\">Docs</a></p>"},
        {"[q](a\"b)", "<p><a href=\"a&quot;b\">q</a></p>"},
        {"[a] (b)", "<p>[a] (b)</p>"},
        {"[Budget approved](corvel://transcript?t=30)", "<p>Budget approved</p>"},
        {"[Budget approved](CORVEL://transcript?t=30)", "<p>Budget approved</p>"},
        {"[web](HTTPS://example.com) [m](mailto:a@b.c)",
         "<p><a href=\"HTTPS://example.com\">web</a> <a href=\"mailto:a@b.c\">m</a></p>"},
        {"[x](javascript:alert(1)) [y]( java\tscript:x) [z](data:text/html,1)", "<p>x) y z</p>"},
        {"[**b** `c`](http://a)", "<p><a href=\"http://a\"><strong>b</strong> <code>c</code></a></p>"},
        {"- [x] Send deck\n- [ ] Book room", "<ul><li>\u2713 Send deck</li><li>Book room</li></ul>"},
        {"3. Third\n7) Seventh", "<ol><li>Third</li><li>Seventh</li></ol>"},
        {"```\n<b>   \n```", "<pre><code>&lt;b&gt;</code></pre>"},
        {"## Decisions\nShip it", "<p><strong>Decisions</strong></p><p>Ship it</p>"},
        {"> a\n> b", "<blockquote>a\nb</blockquote>"},
        {"Done [corvel-target t=3]", "<p>Done</p>"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(Formatter::htmlText(QString::fromUtf8(input)), QString::fromUtf8(expected)) << input;
    }
}

TEST(SummaryRendering, PlainTextOfEachBlock) {
    // Ordered items are numbered afresh, so 3 and 7 become 1 and 2. A ticked entry gets a check
    // mark and an open one gets nothing. Blocks are parted by a blank line, list items by a single
    // break.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"## Summary", "## Summary"},
        {"**Bold** and *it*", "Bold and it"},
        {"- [x] Send deck\n- [ ] Book room", "- \u2713 Send deck\n- Book room"},
        {"3. Third\n7) Seventh", "1. Third\n2. Seventh"},
        {"```\n<b>   \n```", "<b>"},
        {"## Decisions\nShip it", "Decisions\n\nShip it"},
        {"> *a*\n> b", "a\nb"},
        {"- `x`\n- **", "- x\n- **"},
        {"[Budget](corvel://transcript?t=3) [corvel-target t=3]", "Budget"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(Formatter::plainText(QString::fromUtf8(input)), QString::fromUtf8(expected)) << input;
    }
}

// Block marks such as "+ " and "# " must survive, because this function treats its input as inline
// text even at the start of a line.
TEST(SummaryRendering, VisibleTextStripsInlineMarksOnly) {
    // Underscores inside a word are kept, while stars there still count: "_a_b_" gives "a_b" and
    // "foo*bar*" gives "foobar". In nested links the inner one wins and the outer brackets stay as
    // text. Known entities are decoded and unknown ones left alone. An address in angle brackets
    // is unwrapped only if its form holds, so a domain starting with a hyphen keeps them.
    const std::pair<const char*, const char*> cases[] = {
        {"+ a", "+ a"},
        {"# not a heading *here*", "# not a heading here"},
        {"***both*** and __under__ and _a_b_", "both and under and a_b"},
        {"snake_case_name", "snake_case_name"},
        {"*a **b** c*", "a b c"},
        {"**a*", "*a"},
        {"*foo**bar**baz*", "foobarbaz"},
        {"foo*bar*", "foobar"},
        {"a * b *", "a * b *"},
        {"``code ` tick``", "code ` tick"},
        {"` a `", "a"},
        {"`unclosed", "`unclosed"},
        {"\\*not\\* &amp; &#35; &#x41; &bogus;", "*not* & # A &bogus;"},
        {"[label](http://x \"title\") ![alt](i.png)", "label alt"},
        {"[a [b](c) d](e)", "[a b d](e)"},
        {"[ref][x] [open", "[ref][x] [open"},
        {"<https://x.y/z> <b>", "https://x.y/z <b>"},
        {"<ann.lee+x@corvel.example> <a@b> <a@-b.c> <a b@c.d>",
         "ann.lee+x@corvel.example a@b <a@-b.c> <a b@c.d>"},
        {"  keep   inner   spaces  ", "keep   inner   spaces"},
        {"**[x](y)**", "x"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(InlineMarkdownText::visibleText(QString::fromUtf8(input)), QString::fromUtf8(expected))
            << input;
    }
}

TEST(SummaryRendering, OnlySafeDestinationsKeepAnAnchor) {
    // A colon after "/" or "?" belongs to a path or query, not to a scheme, so "/a:b" is accepted.
    // Leading spaces and control characters are skipped before the scheme is read, and its letter
    // case is ignored.
    for (const char* safe :
         {"notes/1", "/a:b", "?q=1:2", "#frag", "http://a", " \x01https://a", "MailTo:x@y"}) {
        EXPECT_TRUE(SummaryInlineHTML::isSafeDestination(QString::fromUtf8(safe))) << safe;
    }
    // A line break inside the scheme must not hide it: "java\nscript:x" is refused like
    // "javascript:x".
    for (const char* unsafe :
         {"javascript:x", " javascript:x", "java\nscript:x", "data:x", "vbscript:x", "file:///e"}) {
        EXPECT_FALSE(SummaryInlineHTML::isSafeDestination(QString::fromUtf8(unsafe))) << unsafe;
    }
}

} // namespace
} // namespace corvel
