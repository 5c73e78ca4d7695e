#include "assistant/SummaryMarkdownFormatter.h"

#include "assistant/InlineMarkdownText.h"
#include "assistant/MarkdownLines.h"
#include "assistant/SummaryEvidenceLink.h"
#include "assistant/SummaryInlineHTML.h"
#include "foundation/Text.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

#include <utility>

namespace corvel::SummaryMarkdownFormatter {

namespace {

const QRegularExpression& headingExpression() {
    static const QRegularExpression expression(QStringLiteral("^(#{1,6})\\s+(.+)$"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

const QRegularExpression& checklistExpression() {
    static const QRegularExpression expression(QStringLiteral("^[-*]\\s+\\[( |x|X)\\]\\s+(.+)$"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

const QRegularExpression& checklistTextExpression() {
    static const QRegularExpression expression(QStringLiteral("\\]\\s+(.+)$"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

const QRegularExpression& bulletExpression() {
    static const QRegularExpression expression(QStringLiteral("^[-*]\\s+(.+)$"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

const QRegularExpression& orderedExpression() {
    static const QRegularExpression expression(QStringLiteral("^\\d+[.)]\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

// The patterns are anchored at the start, so a first character none of them accepts rules a line
// out without running them; the result is the same.
bool mayBeHeading(QStringView line) {
    return line.startsWith(QLatin1Char('#'));
}

bool mayBeBullet(QStringView line) {
    return line.startsWith(QLatin1Char('-')) || line.startsWith(QLatin1Char('*'));
}

bool mayBeOrdered(QStringView line) {
    if (line.isEmpty()) {
        return false;
    }
    // A decimal digit outside the Basic Multilingual Plane starts with a high surrogate.
    return line.front().isDigit() || line.front().isHighSurrogate();
}

// The matched heading split at its first plain space, empty pieces left out: the second piece is
// the heading's text. Other white space after the marks does not separate.
std::optional<QString> secondPiece(const QString& matched) {
    qsizetype start = 0;
    while (start < matched.size() && matched[start] == QLatin1Char(' ')) {
        ++start;
    }
    const qsizetype space = matched.indexOf(QLatin1Char(' '), start);
    if (space < 0) {
        return std::nullopt;
    }
    qsizetype rest = space + 1;
    while (rest < matched.size() && matched[rest] == QLatin1Char(' ')) {
        ++rest;
    }
    if (rest >= matched.size()) {
        return std::nullopt;
    }
    return matched.mid(rest);
}

bool isBlank(const QString& line) {
    return line.trimmed().isEmpty();
}

// A random (version 4) identifier. Blocks need unique ids, not secret ones, and a parse of a long
// summary makes thousands: the shared generator is much cheaper than the system source.
QUuid newID() {
    quint64 words[2];
    QRandomGenerator::global()->fillRange(words);
    QUuid id(static_cast<uint>(words[0] >> 32), static_cast<ushort>(words[0] >> 16),
             static_cast<ushort>(words[0]), 0, 0, 0, 0, 0, 0, 0, 0);
    id.data3 = static_cast<ushort>((id.data3 & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i) {
        id.data4[i] = static_cast<uchar>(words[1] >> (8 * i));
    }
    id.data4[0] = static_cast<uchar>((id.data4[0] & 0x3F) | 0x80);
    return id;
}

// The pending content of a parse and the blocks made so far.
class BlockBuilder {
public:
    enum class ListKind { Bullet, Ordered, Checklist };

    void addParagraphLine(QString line) { paragraph_.append(std::move(line)); }
    void addBullet(QString text) { bullets_.append(std::move(text)); }
    void addOrdered(QString text) { ordered_.append(std::move(text)); }
    void addChecklistItem(SummaryChecklistItem item) { checklist_.append(std::move(item)); }
    void addQuoteLine(QString line) { quote_.append(std::move(line)); }
    void addCodeLine(QString line) { code_.append(std::move(line)); }
    void openCode(std::optional<QString> language) { codeLanguage_ = std::move(language); }
    void addBlock(SummaryContentBlock block) { blocks_.append(std::move(block)); }

    void flushParagraph() {
        if (paragraph_.isEmpty()) {
            return;
        }
        for (QString& line : paragraph_) {
            line = line.trimmed();
        }
        QString text = paragraph_.join(QLatin1Char(' ')).trimmed();
        paragraph_.clear();
        if (!text.isEmpty()) {
            blocks_.append(SummaryContentBlock::paragraph(std::move(text), newID()));
        }
    }

    void flushList(ListKind kind) {
        switch (kind) {
        case ListKind::Bullet:
            if (!bullets_.isEmpty()) {
                blocks_.append(SummaryContentBlock::bulletList(std::exchange(bullets_, {}), newID()));
            }
            break;
        case ListKind::Ordered:
            if (!ordered_.isEmpty()) {
                blocks_.append(SummaryContentBlock::orderedList(std::exchange(ordered_, {}), newID()));
            }
            break;
        case ListKind::Checklist:
            if (!checklist_.isEmpty()) {
                blocks_.append(SummaryContentBlock::checklist(std::exchange(checklist_, {}), newID()));
            }
            break;
        }
    }

    void flushQuote() {
        if (!quote_.isEmpty()) {
            blocks_.append(
                SummaryContentBlock::blockQuote(std::exchange(quote_, {}).join(QLatin1Char('\n')), newID()));
        }
    }

    void flushCodeBlock() {
        if (!code_.isEmpty() || codeLanguage_) {
            blocks_.append(SummaryContentBlock::codeBlock(std::exchange(codeLanguage_, std::nullopt),
                                                          std::exchange(code_, {}).join(QLatin1Char('\n')),
                                                          newID()));
        }
    }

    void flushAll() {
        flushParagraph();
        flushList(ListKind::Bullet);
        flushList(ListKind::Ordered);
        flushList(ListKind::Checklist);
        flushQuote();
    }

    // Everything pending except the items of `kind`.
    void flushAllBut(ListKind kind) {
        flushParagraph();
        for (const ListKind other : {ListKind::Bullet, ListKind::Ordered, ListKind::Checklist}) {
            if (other != kind) {
                flushList(other);
            }
        }
        flushQuote();
    }

    void flushAllButQuote() {
        flushParagraph();
        flushList(ListKind::Bullet);
        flushList(ListKind::Ordered);
        flushList(ListKind::Checklist);
    }

    void flushAllButParagraph() {
        flushList(ListKind::Bullet);
        flushList(ListKind::Ordered);
        flushList(ListKind::Checklist);
        flushQuote();
    }

    QList<SummaryContentBlock> take() { return std::exchange(blocks_, {}); }

private:
    QList<SummaryContentBlock> blocks_;
    QStringList paragraph_;
    QStringList bullets_;
    QStringList ordered_;
    QList<SummaryChecklistItem> checklist_;
    QStringList quote_;
    QStringList code_;
    std::optional<QString> codeLanguage_;
};

} // namespace

std::optional<QString> parseHeadingText(QStringView trimmedLine) {
    if (!mayBeHeading(trimmedLine)) {
        return std::nullopt;
    }
    const QRegularExpressionMatch match = headingExpression().match(trimmedLine);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const std::optional<QString> piece = secondPiece(match.captured(0));
    if (!piece) {
        return std::nullopt;
    }
    QString text = piece->trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

std::optional<SummaryChecklistItem> parseChecklistItem(QStringView trimmedLine) {
    if (!mayBeBullet(trimmedLine)) {
        return std::nullopt;
    }
    const QRegularExpressionMatch match = checklistExpression().match(trimmedLine);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QStringView matched = match.capturedView(0);
    const bool checked = matched.contains(u"[x]") || matched.contains(u"[X]");
    const QRegularExpressionMatch textMatch = checklistTextExpression().match(matched);
    if (!textMatch.hasMatch()) {
        return std::nullopt;
    }
    QString text = textMatch.capturedView(0).mid(2).trimmed().toString();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return SummaryChecklistItem{newID(), std::move(text), checked};
}

std::optional<QString> parseBulletItem(QStringView trimmedLine) {
    if (!mayBeBullet(trimmedLine)) {
        return std::nullopt;
    }
    const QRegularExpressionMatch match = bulletExpression().match(trimmedLine);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    QString text = match.capturedView(0).mid(2).trimmed().toString();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

std::optional<QString> parseOrderedItem(QStringView trimmedLine) {
    if (!mayBeOrdered(trimmedLine)) {
        return std::nullopt;
    }
    const QRegularExpressionMatch match = orderedExpression().match(trimmedLine);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    QString text = trimmedLine.mid(match.capturedEnd(0)).trimmed().toString();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

QString normalizeForEmbedding(QStringView markdown) {
    static const QString summaryWord = markdown::folded(u"summary");
    QStringList output;
    for (const QString& line : markdown::splitLines(markdown)) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty()) {
            if (!output.isEmpty() && !isBlank(output.last())) {
                output.append(QString());
            }
            continue;
        }
        if (output.isEmpty() && mayBeHeading(trimmed)) {
            const QRegularExpressionMatch match = headingExpression().match(trimmed);
            if (match.hasMatch()) {
                const std::optional<QString> piece = secondPiece(match.captured(0));
                if (piece && markdown::folded(piece->trimmed()) == summaryWord) {
                    continue;
                }
            }
        }
        if (const std::optional<QString> heading = parseHeadingText(trimmed)) {
            if (!output.isEmpty() && !isBlank(output.last())) {
                output.append(QString());
            }
            output.append(QStringLiteral("### ") + *heading);
            continue;
        }
        output.append(line);
    }
    while (!output.isEmpty() && isBlank(output.first())) {
        output.removeFirst();
    }
    while (!output.isEmpty() && isBlank(output.last())) {
        output.removeLast();
    }
    return output.join(QLatin1Char('\n'));
}

QList<SummaryContentBlock> parseBlocks(QStringView markdown) {
    using ListKind = BlockBuilder::ListKind;
    BlockBuilder builder;
    bool insideCode = false;
    for (QString& line : markdown::splitLines(normalizeForEmbedding(markdown))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("```"))) {
            if (insideCode) {
                builder.flushCodeBlock();
            } else {
                builder.flushAll();
                builder.openCode(text::trimmedNonEmpty(QStringView(trimmed).mid(3)));
            }
            insideCode = !insideCode;
        } else if (insideCode) {
            builder.addCodeLine(std::move(line));
        } else if (trimmed.isEmpty()) {
            builder.flushAll();
        } else if (std::optional<QString> heading = parseHeadingText(trimmed)) {
            builder.flushAll();
            builder.addBlock(SummaryContentBlock::heading(std::move(*heading), newID()));
        } else if (std::optional<SummaryChecklistItem> item = parseChecklistItem(trimmed)) {
            builder.flushAllBut(ListKind::Checklist);
            builder.addChecklistItem(std::move(*item));
        } else if (std::optional<QString> bullet = parseBulletItem(trimmed)) {
            builder.flushAllBut(ListKind::Bullet);
            builder.addBullet(std::move(*bullet));
        } else if (std::optional<QString> ordered = parseOrderedItem(trimmed)) {
            builder.flushAllBut(ListKind::Ordered);
            builder.addOrdered(std::move(*ordered));
        } else if (trimmed.startsWith(QLatin1Char('>')) && !QStringView(trimmed).mid(1).trimmed().isEmpty()) {
            builder.flushAllButQuote();
            builder.addQuoteLine(QStringView(trimmed).mid(1).trimmed().toString());
        } else {
            builder.flushAllButParagraph();
            builder.addParagraphLine(trimmed);
        }
    }
    builder.flushAll();
    if (insideCode) {
        builder.flushCodeBlock();
    }
    return builder.take();
}

namespace {

QString blockHTML(const SummaryContentBlock& block) {
    const auto inlineOf = [](const QString& text) { return SummaryInlineHTML::render(text.trimmed()); };
    const auto listOf = [&](const char* open, const char* close, const QStringList& items) -> QString {
        QString out = QLatin1String(open);
        for (const QString& item : items) {
            const QString rendered = inlineOf(item);
            if (!rendered.isEmpty()) {
                out += QLatin1String("<li>") + rendered + QLatin1String("</li>");
            }
        }
        return out + QLatin1String(close);
    };
    switch (block.kind()) {
    case SummaryContentBlock::Kind::Paragraph:
        return QLatin1String("<p>") + inlineOf(block.text()) + QLatin1String("</p>");
    case SummaryContentBlock::Kind::Heading:
        return QLatin1String("<p><strong>") + inlineOf(block.text()) + QLatin1String("</strong></p>");
    case SummaryContentBlock::Kind::BulletList:
        return listOf("<ul>", "</ul>", block.items());
    case SummaryContentBlock::Kind::OrderedList:
        return listOf("<ol>", "</ol>", block.items());
    case SummaryContentBlock::Kind::Checklist: {
        QString out = QStringLiteral("<ul>");
        for (const SummaryChecklistItem& item : block.checklistItems()) {
            const QString rendered = inlineOf(item.text);
            if (!rendered.isEmpty()) {
                out += QLatin1String("<li>") + (item.isChecked ? QStringLiteral("\u2713 ") : QString()) +
                       rendered + QLatin1String("</li>");
            }
        }
        return out + QLatin1String("</ul>");
    }
    case SummaryContentBlock::Kind::CodeBlock:
        return QLatin1String("<pre><code>") + SummaryInlineHTML::escaped(block.text()) +
               QLatin1String("</code></pre>");
    case SummaryContentBlock::Kind::BlockQuote:
        return QLatin1String("<blockquote>") + inlineOf(block.text()) + QLatin1String("</blockquote>");
    }
    return {};
}

QString blockPlainText(const SummaryContentBlock& block) {
    const auto visible = [](const QString& text) { return InlineMarkdownText::visibleText(text); };
    QStringList lines;
    switch (block.kind()) {
    case SummaryContentBlock::Kind::Paragraph:
    case SummaryContentBlock::Kind::Heading:
    case SummaryContentBlock::Kind::BlockQuote:
        return visible(block.text());
    case SummaryContentBlock::Kind::CodeBlock:
        return block.text();
    case SummaryContentBlock::Kind::BulletList:
        for (const QString& item : block.items()) {
            const QString text = visible(item);
            if (!text.isEmpty()) {
                lines.append(QStringLiteral("- ") + text);
            }
        }
        break;
    case SummaryContentBlock::Kind::OrderedList:
        for (qsizetype i = 0; i < block.items().size(); ++i) {
            lines.append(QString::number(i + 1) + QStringLiteral(". ") + visible(block.items()[i]));
        }
        break;
    case SummaryContentBlock::Kind::Checklist:
        for (const SummaryChecklistItem& item : block.checklistItems()) {
            const QString text = visible(item.text);
            if (!text.isEmpty()) {
                lines.append(QStringLiteral("- ") + (item.isChecked ? QStringLiteral("\u2713 ") : QString()) +
                             text);
            }
        }
        break;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString htmlText(QStringView markdown) {
    const QString clean = SummaryEvidenceLink::removingRawTargetMarkers(markdown);
    const QList<SummaryContentBlock> blocks = parseBlocks(clean);
    if (blocks.isEmpty()) {
        return SummaryInlineHTML::render(clean).trimmed();
    }
    QString out;
    for (const SummaryContentBlock& block : blocks) {
        out += blockHTML(block);
    }
    return out;
}

QString plainText(QStringView markdown) {
    const QString clean = SummaryEvidenceLink::removingRawTargetMarkers(markdown);
    QStringList parts;
    for (const SummaryContentBlock& block : parseBlocks(clean)) {
        QString text = blockPlainText(block);
        if (!text.isEmpty()) {
            parts.append(std::move(text));
        }
    }
    if (!parts.isEmpty()) {
        return parts.join(QStringLiteral("\n\n"));
    }
    return InlineMarkdownText::visibleText(clean);
}

} // namespace corvel::SummaryMarkdownFormatter
