// Our inline Markdown reading checked against md4c, an independent CommonMark implementation, on
// generated one-line texts without block syntax. md4c is linked into this test program only.
#include "assistant/InlineMarkdown.h"
#include "assistant/InlineMarkdownText.h"
#include "assistant/SummaryContentBlock.h"
#include "assistant/SummaryMarkdownFormatter.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <md4c-html.h>

#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace corvel {
namespace {

// A fixed seed keeps CI repeatable: a difference another seed finds is looked at and becomes a fix
// or an exclusion here, not a red run now and then. CORVEL_FUZZ_SEED tries another.
constexpr unsigned kDefaultSeed = 19;
constexpr int kCases = 4000;

unsigned seed() {
    return qEnvironmentVariableIsSet("CORVEL_FUZZ_SEED")
               ? unsigned(qEnvironmentVariableIntValue("CORVEL_FUZZ_SEED"))
               : kDefaultSeed;
}

// The text with every character outside printable ASCII written as <U+XXXX>.
std::string escapedForDisplay(const QString& text) {
    std::string out;
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f) {
            out += char(c.unicode());
        } else {
            out += QStringLiteral("<U+%1>").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper().toStdString();
        }
    }
    return out;
}

// md4c as CommonMark with strikethrough; raw HTML is text, as in ours.
QString md4cHTML(const QString& input) {
    const QByteArray utf8 = input.toUtf8();
    QByteArray html;
    const auto append = [](const MD_CHAR* text, MD_SIZE size, void* out) {
        static_cast<QByteArray*>(out)->append(text, qsizetype(size));
    };
    const int failed = md_html(utf8.constData(), MD_SIZE(utf8.size()), append, &html,
                               MD_FLAG_STRIKETHROUGH | MD_FLAG_NOHTML | MD_FLAG_NOINDENTEDCODEBLOCKS, 0);
    return failed == 0 ? QString::fromUtf8(html) : QString();
}

// The inside of md4c's output when it is exactly one paragraph: a text that md4c reads as anything
// else (a list item, a thematic break, a fence) holds block syntax and is outside this comparison.
std::optional<QString> paragraphContent(const QString& html) {
    const QLatin1String open("<p>");
    const QLatin1String close("</p>\n");
    if (!html.startsWith(open) || !html.endsWith(close) || html.count(open) != 1) {
        return std::nullopt;
    }
    return html.sliced(open.size(), html.size() - open.size() - close.size());
}

// md4c's HTML text with its four escapes undone.
QString unescapedHTML(QStringView text) {
    QString out = text.toString();
    out.replace(QLatin1String("&quot;"), QLatin1String("\""));
    out.replace(QLatin1String("&lt;"), QLatin1String("<"));
    out.replace(QLatin1String("&gt;"), QLatin1String(">"));
    out.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return out;
}

QString attribute(QStringView tag, QLatin1String name) {
    const QString key = name + QLatin1String("=\"");
    const qsizetype start = tag.indexOf(key);
    if (start < 0) {
        return {};
    }
    const qsizetype from = start + key.size();
    return unescapedHTML(tag.sliced(from, tag.indexOf(QLatin1Char('"'), from) - from));
}

void appendRun(QList<InlineMarkdownRun>& runs, const QString& text, std::uint8_t marks, const QString& link) {
    if (text.isEmpty()) {
        return;
    }
    const QUrl url = link.isEmpty() ? QUrl() : QUrl(link, QUrl::TolerantMode);
    if (!runs.isEmpty() && runs.back().marks == marks && runs.back().link == url) {
        runs.back().text += text;
    } else {
        runs.append({text, marks, url});
    }
}

// md4c's paragraph content reduced to our runs: the text with the marks and link each character
// has. An image's alternative text is text under the marks around the image. Nullopt on a tag this
// reading does not know.
std::optional<QList<InlineMarkdownRun>> runsOfHTML(QStringView html) {
    QList<InlineMarkdownRun> runs;
    int strong = 0;
    int emphasis = 0;
    int code = 0;
    int strike = 0;
    QString link;
    const auto marks = [&] {
        return std::uint8_t(
            (strong > 0 ? InlineMarkdownRun::strong : 0) | (emphasis > 0 ? InlineMarkdownRun::emphasis : 0) |
            (code > 0 ? InlineMarkdownRun::code : 0) | (strike > 0 ? InlineMarkdownRun::strikethrough : 0));
    };
    qsizetype i = 0;
    while (i < html.size()) {
        if (html[i] != QLatin1Char('<')) {
            const qsizetype next = html.indexOf(QLatin1Char('<'), i);
            const qsizetype end = next < 0 ? html.size() : next;
            appendRun(runs, unescapedHTML(html.sliced(i, end - i)), marks(), link);
            i = end;
            continue;
        }
        const qsizetype end = html.indexOf(QLatin1Char('>'), i);
        if (end < 0) {
            return std::nullopt;
        }
        const QStringView tag = html.sliced(i, end + 1 - i);
        i = end + 1;
        qsizetype nameEnd = 1;
        while (tag[nameEnd] != QLatin1Char(' ') && tag[nameEnd] != QLatin1Char('>')) {
            ++nameEnd;
        }
        const QStringView name = tag.sliced(1, nameEnd - 1);
        if (name == QLatin1String("strong") || name == QLatin1String("/strong")) {
            strong += name.startsWith(QLatin1Char('/')) ? -1 : 1;
        } else if (name == QLatin1String("em") || name == QLatin1String("/em")) {
            emphasis += name.startsWith(QLatin1Char('/')) ? -1 : 1;
        } else if (name == QLatin1String("code") || name == QLatin1String("/code")) {
            code += name.startsWith(QLatin1Char('/')) ? -1 : 1;
        } else if (name == QLatin1String("del") || name == QLatin1String("/del")) {
            strike += name.startsWith(QLatin1Char('/')) ? -1 : 1;
        } else if (name == QLatin1String("a")) {
            link = attribute(tag, QLatin1String("href"));
        } else if (name == QLatin1String("/a")) {
            link.clear();
        } else if (name == QLatin1String("img")) {
            appendRun(runs, attribute(tag, QLatin1String("alt")), marks(), link);
        } else {
            return std::nullopt;
        }
    }
    return runs;
}

// Runs written compactly for a failure message: "text"{marks}<link>.
QString describe(const QList<InlineMarkdownRun>& runs) {
    QStringList parts;
    for (const InlineMarkdownRun& run : runs) {
        QString part = QLatin1Char('"') + run.text + QLatin1Char('"');
        QString marks;
        for (const auto& [mark, letter] :
             {std::pair{InlineMarkdownRun::strong, 's'}, std::pair{InlineMarkdownRun::emphasis, 'e'},
              std::pair{InlineMarkdownRun::code, 'c'}, std::pair{InlineMarkdownRun::strikethrough, 'x'}}) {
            if (run.has(mark)) {
                marks += QLatin1Char(letter);
            }
        }
        if (!marks.isEmpty()) {
            part += QLatin1Char('{') + marks + QLatin1Char('}');
        }
        if (!run.link.isEmpty()) {
            part += QLatin1Char('<') + run.link.toString() + QLatin1Char('>');
        }
        parts.append(part);
    }
    return parts.join(QLatin1Char(' '));
}

QString joinedText(const QList<InlineMarkdownRun>& runs) {
    QString text;
    for (const InlineMarkdownRun& run : runs) {
        text += run.text;
    }
    return text;
}

bool isPunctuation(char32_t c) {
    if (c < 0x80) {
        return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
               (c >= 0x7B && c <= 0x7E);
    }
    switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
        return true;
    default:
        return false;
    }
}

bool isWhitespace(char32_t c) {
    return c == U' ' || c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

// A run of "*", "_" or "~" in the source with the characters around it (a space at either end).
struct DelimiterRun {
    QChar character;
    qsizetype length;
    char32_t before;
    char32_t after;

    bool punctuationBefore() const { return isPunctuation(before); }
    bool punctuationAfter() const { return isPunctuation(after); }
    bool alphanumericBefore() const { return !isWhitespace(before) && !isPunctuation(before); }
    bool alphanumericAfter() const { return !isWhitespace(after) && !isPunctuation(after); }
};

// The delimiter runs of a text; a backslash-escaped character is none, but punctuation beside one.
std::vector<DelimiterRun> delimiterRuns(QStringView text) {
    const auto pointAt = [&](qsizetype i) -> char32_t {
        return i < 0 || i >= text.size() ? U' ' : char32_t(text[i].unicode());
    };
    std::vector<DelimiterRun> runs;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\') && i + 1 < text.size() && isPunctuation(text[i + 1].unicode())) {
            i += 2;
            continue;
        }
        if (c != QLatin1Char('*') && c != QLatin1Char('_') && c != QLatin1Char('~')) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && text[end] == c) {
            ++end;
        }
        runs.push_back({c, end - i, pointAt(i - 1), pointAt(end)});
        i = end;
    }
    return runs;
}

// Why md4c 0.4.8 may read the text otherwise than CommonMark 0.30 and GitHub's strikethrough (as
// cmark and cmark-gfm, their reference implementations, do, and we do), or nothing when it cannot:
// - A "*" or "_" run with punctuation on both sides can open and close emphasis, and CommonMark then
//   forbids pairing it with a run when their lengths add up to a multiple of 3 unless both are
//   ("the rule of three"). md4c applies that rule only to "*" runs between two alphanumeric
//   characters: "?**.,*" is no emphasis in CommonMark and "?*<em>.,</em>" in md4c.
// - md4c lets a "~" or "~~" run open when no white space follows it and close when none precedes it;
//   GitHub's strikethrough takes the flanking rules of emphasis, which also look at punctuation.
//   The two differ for a run between punctuation and an alphanumeric character: "~-a-~b" strikes
//   "-a-" through in md4c and nothing in cmark-gfm.
// - md4c pairs a closing "~" run with the earliest open one of its length, not the nearest: "~a ~b~
//   c~" is "<del>a <del>b</del> c</del>" in cmark-gfm and "<del>a ~b</del> c~" in md4c. That takes
//   three runs of one length.
// Both readings are fair for a summary; ours is the reference one, so these texts are left out.
QString md4cDeparture(QStringView text) {
    const std::vector<DelimiterRun> runs = delimiterRuns(text);
    std::array<int, 3> tildeRuns{};
    for (const DelimiterRun& run : runs) {
        if (run.character == QLatin1Char('~')) {
            if (run.length > 2) {
                continue;
            }
            if ((run.punctuationBefore() && run.alphanumericAfter()) ||
                (run.alphanumericBefore() && run.punctuationAfter())) {
                return QStringLiteral("\"~\" run between punctuation and a letter: md4c's flanking");
            }
            if (++tildeRuns[size_t(run.length)] == 3) {
                return QStringLiteral("three \"~\" runs of one length: md4c pairs the earliest");
            }
            continue;
        }
        if (!run.punctuationBefore() || !run.punctuationAfter()) {
            continue;
        }
        for (const DelimiterRun& other : runs) {
            const qsizetype sum = run.length + other.length;
            if (&other != &run && other.character == run.character && sum % 3 == 0 &&
                !(run.length % 3 == 0 && other.length % 3 == 0)) {
                return QStringLiteral("emphasis run between punctuation: md4c skips the rule of three");
            }
        }
    }
    return {};
}

class Generator {
public:
    explicit Generator(unsigned seed)
        : random_(seed) {}

    // One line of words, delimiter runs, code-span backticks, links, spaces and punctuation, trimmed.
    QString inlineLine() {
        QString text;
        const int count = pick(1, 14);
        for (int i = 0; i < count; ++i) {
            text += token(2);
        }
        return text.trimmed();
    }

    // One line of marks that open and close around words, never crossing one another and never
    // holding a strong span inside an emphasis or a mark of the same kind inside itself: the texts on
    // which our mark-by-mark clipboard HTML and CommonMark agree.
    QString wellFormedLine() {
        QString text = word();
        const int count = pick(1, 6);
        for (int i = 0; i < count; ++i) {
            text += oneOf({" ", " ", ", ", ". ", " & ", " < ", " > ", " \"", "\" ", " (", ") "});
            switch (pick(0, 5)) {
            case 0:
                text += QLatin1String("**") + wordsWith(true) + QLatin1String("**");
                break;
            case 1:
                text += QLatin1Char('*') + wordsWith(false) + QLatin1Char('*');
                break;
            case 2:
                text += QLatin1Char('`') + oneOf({"a*b", "x < y", "**", "[a](b)", "_c_", "&amp;", "w"}) +
                        QLatin1Char('`');
                break;
            case 3:
                text += QLatin1Char('[') + wordsWith(true) + QLatin1String("](") +
                        oneOf({"http://x", "https://x.example/a?b=1&c=2", "notes/1", "mailto:a@b.c"}) +
                        QLatin1Char(')');
                break;
            default:
                text += word();
            }
        }
        return text;
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    QString oneOf(std::initializer_list<const char*> options) {
        return QString::fromUtf8(*(options.begin() + pick(0, int(options.size()) - 1)));
    }

    QString word() { return oneOf({"a", "b", "cd", "word", "x1", "\u00E9t\u00E9", "\u05D0"}); }

    // Words with, inside a strong span or a link label, maybe an emphasis or a code span.
    QString wordsWith(bool inner) {
        QString text = word();
        if (inner && pick(0, 1) == 0) {
            text += pick(0, 1) == 0 ? QLatin1String(" *") + word() + QLatin1String("* ")
                                    : QLatin1String(" `") + word() + QLatin1String("` ");
            text += word();
        }
        return text;
    }

    QString token(int depth) {
        switch (pick(0, 15)) {
        case 0:
        case 1:
        case 2:
            return word();
        case 3:
        case 4:
            return oneOf({" ", " ", " ", "  ", "\u00A0"});
        case 5:
            return oneOf({".", ",", "!", "?", ";", ":", "'", "\"", "(", ")", "-", "\u2014", "\u201C", "["});
        case 6:
        case 7:
            return oneOf({"*", "*", "**", "***", "_", "_", "__", "___"});
        case 8:
        case 9: {
            // A span around words, whose marks then sit beside letters or spaces more often.
            const QString mark = oneOf({"*", "**", "***", "_", "__", "~", "~~", "`"});
            return mark + word() + (pick(0, 1) == 0 ? QLatin1Char(' ') + word() : QString()) + mark;
        }
        case 10:
            return oneOf({"~", "~~", "~~~"});
        case 11:
            return oneOf({"`", "`", "``"});
        case 12:
        case 13:
            if (depth > 0) {
                QString label;
                const int count = pick(0, 4);
                for (int i = 0; i < count; ++i) {
                    label += token(depth - 1);
                }
                return QLatin1Char('[') + label + QLatin1String("](") + oneOf({"http://x", "http://x/y"}) +
                       QLatin1Char(')');
            }
            return word();
        default:
            return oneOf({"]", "](http://x)", "\\*", "\\_", "!"});
        }
    }

    std::mt19937 random_;
};

TEST(InlineMarkdownCrossCheck, RunsAndVisibleTextMatchMd4c) {
    const unsigned used = seed();
    std::printf("InlineMarkdownCrossCheck seed %u (set CORVEL_FUZZ_SEED to try another)\n", used);
    SCOPED_TRACE(used);
    Generator generator(used);
    int compared = 0;
    std::map<std::string, int> departures;
    int failures = 0;
    for (int round = 0; round < kCases && failures < 10; ++round) {
        const QString input = generator.inlineLine();
        const std::optional<QString> content = paragraphContent(md4cHTML(input));
        if (!content) {
            ++departures["md4c reads block syntax (a list item, a thematic break, a fence)"];
            continue;
        }
        if (const QString reason = md4cDeparture(input); !reason.isEmpty()) {
            ++departures[reason.toStdString()];
            continue;
        }
        const std::optional<QList<InlineMarkdownRun>> expected = runsOfHTML(*content);
        ASSERT_TRUE(expected) << escapedForDisplay(input) << " -> " << escapedForDisplay(*content);
        const QList<InlineMarkdownRun> ours = InlineMarkdown::parse(input);
        ++compared;
        const bool sameText = InlineMarkdownText::visibleText(input) == joinedText(*expected).trimmed();
        // md4c writes an image's description as an attribute without marks or links; ours keeps
        // them on the runs, so with an image only the characters are compared.
        const bool image = input.contains(QLatin1String("!["));
        const bool sameRuns = image || describe(ours) == describe(*expected);
        // Where our line rules also read one paragraph, the clipboard's plain text is that text.
        const QList<SummaryContentBlock> blocks = SummaryMarkdownFormatter::parseBlocks(input);
        const bool paragraph =
            blocks.size() == 1 && blocks.front().kind() == SummaryContentBlock::Kind::Paragraph;
        const bool samePlain =
            !paragraph || SummaryMarkdownFormatter::plainText(input) == joinedText(*expected).trimmed();
        if (!sameText || !sameRuns || !samePlain) {
            ++failures;
            ADD_FAILURE() << "input: " << escapedForDisplay(input)
                          << "\n  ours:  " << escapedForDisplay(describe(ours))
                          << "\n  md4c:  " << escapedForDisplay(describe(*expected))
                          << "\n  md4c's HTML: " << escapedForDisplay(*content);
        }
    }
    std::printf("InlineMarkdownCrossCheck compared %d of %d inputs\n", compared, kCases);
    for (const auto& [reason, count] : departures) {
        std::printf("  left out %d: %s\n", count, reason.c_str());
    }
    EXPECT_GT(compared, kCases / 2);
}

TEST(InlineMarkdownCrossCheck, ClipboardHTMLMatchesMd4cWhereEveryMarkCloses) {
    const unsigned used = seed();
    SCOPED_TRACE(used);
    Generator generator(used);
    // md4c writes quotation marks in text as "&quot;", ours leave them: both are the same HTML.
    const auto quotes = [](QString html) {
        return html.replace(QLatin1String("&quot;"), QLatin1String("\""));
    };
    for (int round = 0; round < kCases / 4; ++round) {
        const QString input = generator.wellFormedLine();
        const std::optional<QString> content = paragraphContent(md4cHTML(input));
        ASSERT_TRUE(content) << escapedForDisplay(input);
        const std::optional<QList<InlineMarkdownRun>> runs = runsOfHTML(*content);
        ASSERT_TRUE(runs) << escapedForDisplay(input) << " -> " << escapedForDisplay(*content);
        ASSERT_EQ(quotes(SummaryMarkdownFormatter::htmlText(input)),
                  quotes(QLatin1String("<p>") + *content + QLatin1String("</p>")))
            << escapedForDisplay(input);
        ASSERT_EQ(SummaryMarkdownFormatter::plainText(input), joinedText(*runs).trimmed())
            << escapedForDisplay(input);
    }
}

} // namespace
} // namespace corvel
