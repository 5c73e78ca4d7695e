#include "ui/design/SummaryAttributedDocumentBuilder.h"

#include "assistant/InlineMarkdown.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/CorvelTypography.h"
#include "ui/design/MarkdownLinkRouting.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace corvel {

namespace {

using Kind = SummaryContentBlock::Kind;

constexpr qreal kLineSpacing = 3;
constexpr qreal kParagraphSpacing = 18;
constexpr qreal kHeadingSpacingBefore = 10;
constexpr qreal kHeadingSpacingAfter = 6;
constexpr qreal kHeadingLineHeight = 24;
constexpr qreal kListRowSpacing = 8;
constexpr qreal kListIndent = 28;
constexpr qreal kQuoteIndent = 16;
constexpr qreal kCodeInset = 8;
constexpr qreal kCodeLineSpacing = 2;
constexpr qreal kCodeLabelSpacing = 4;

struct Colors {
    QColor text;
    QColor body;
    QColor secondary;
    QColor codeBackground;
    QColor externalLink;
};

QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QString withLineSeparators(QString text) {
    // One block per paragraph: line breaks inside it stay inside it.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

class Builder {
public:
    Builder(QTextDocument& document, bool dark)
        : cursor_(&document)
        , colors_{SummaryAttributedDocumentBuilder::textColor(dark),
                  SummaryAttributedDocumentBuilder::bodyColor(dark),
                  SummaryAttributedDocumentBuilder::secondaryColor(dark),
                  SummaryAttributedDocumentBuilder::codeBackground(dark),
                  SummaryAttributedDocumentBuilder::externalLinkColor(dark)} {}

    void append(const SummaryContentBlock& block, bool isFirst, bool isLast) {
        switch (block.kind()) {
        case Kind::Paragraph:
            startBlock(lineSpaced(isLast ? 0 : kParagraphSpacing));
            inlineMarkdown(block.text(), SummaryAttributedDocumentBuilder::bodyFont(), colors_.body);
            break;
        case Kind::Heading: {
            QTextBlockFormat format;
            format.setLineHeight(kHeadingLineHeight, QTextBlockFormat::FixedHeight);
            format.setBottomMargin(isLast ? 0 : kHeadingSpacingAfter);
            // Qt lets the larger of two touching margins win; the space before a heading comes on
            // top of the space after the block above it.
            format.setTopMargin(isFirst ? 0 : kHeadingSpacingBefore + previousBottom_);
            startBlock(format);
            inlineMarkdown(block.text(), SummaryAttributedDocumentBuilder::headingFont(), colors_.text);
            break;
        }
        case Kind::BlockQuote: {
            QTextBlockFormat format = hanging(kQuoteIndent, isLast ? 0 : kParagraphSpacing);
            startBlock(format);
            cursor_.insertText(QStringLiteral("\u2503\t"),
                               plain(SummaryAttributedDocumentBuilder::bodyFont(), colors_.secondary));
            QFont italic = SummaryAttributedDocumentBuilder::bodyFont();
            italic.setItalic(true);
            inlineMarkdown(block.text(), italic, colors_.secondary);
            break;
        }
        case Kind::BulletList: {
            QList<std::pair<QString, QString>> items;
            for (const QString& item : block.items()) {
                items.append({QStringLiteral("\u2022"), item});
            }
            appendList(items, isLast);
            break;
        }
        case Kind::OrderedList: {
            QList<std::pair<QString, QString>> items;
            for (qsizetype i = 0; i < block.items().size(); ++i) {
                items.append({QString::number(i + 1) + QLatin1Char('.'), block.items()[i]});
            }
            appendList(items, isLast);
            break;
        }
        case Kind::Checklist: {
            QList<std::pair<QString, QString>> items;
            for (const SummaryChecklistItem& item : block.checklistItems()) {
                items.append(
                    {item.isChecked ? QStringLiteral("\u2611") : QStringLiteral("\u2610"), item.text});
            }
            appendList(items, isLast);
            break;
        }
        case Kind::CodeBlock:
            appendCode(block.language(), block.text(), isLast);
            break;
        }
    }

private:
    static QTextBlockFormat lineSpaced(qreal after) {
        QTextBlockFormat format;
        format.setLineHeight(kLineSpacing, QTextBlockFormat::LineDistanceHeight);
        format.setBottomMargin(after);
        return format;
    }

    static QTextBlockFormat hanging(qreal indent, qreal after) {
        QTextBlockFormat format = lineSpaced(after);
        format.setLeftMargin(indent);
        format.setTextIndent(-indent);
        format.setTabPositions({QTextOption::Tab(indent, QTextOption::LeftTab)});
        return format;
    }

    static QTextCharFormat plain(const QFont& font, const QColor& color) {
        QTextCharFormat format;
        format.setFont(font);
        format.setForeground(color);
        return format;
    }

    // The document starts with one empty block: the first block of text takes it over.
    void startBlock(const QTextBlockFormat& format) {
        if (started_) {
            cursor_.insertBlock(format);
        } else {
            cursor_.setBlockFormat(format);
            started_ = true;
        }
        previousBottom_ = format.bottomMargin();
    }

    void appendList(const QList<std::pair<QString, QString>>& items, bool isLast) {
        for (qsizetype i = 0; i < items.size(); ++i) {
            const bool lastItem = i + 1 == items.size();
            startBlock(hanging(kListIndent, lastItem ? (isLast ? 0 : kParagraphSpacing) : kListRowSpacing));
            cursor_.insertText(items[i].first + QLatin1Char('\t'),
                               plain(SummaryAttributedDocumentBuilder::bodyFont(), colors_.secondary));
            inlineMarkdown(items[i].second, SummaryAttributedDocumentBuilder::bodyFont(), colors_.body);
        }
    }

    void appendCode(const std::optional<QString>& language, const QString& text, bool isLast) {
        if (language) {
            startBlock(lineSpaced(kCodeLabelSpacing));
            cursor_.insertText(
                withLineSeparators(*language),
                plain(SummaryAttributedDocumentBuilder::codeLanguageFont(), colors_.secondary));
        }
        QTextBlockFormat format;
        format.setLineHeight(kCodeLineSpacing, QTextBlockFormat::LineDistanceHeight);
        format.setBottomMargin(isLast ? 0 : kParagraphSpacing);
        format.setLeftMargin(kCodeInset);
        format.setRightMargin(kCodeInset);
        startBlock(format);
        QTextCharFormat code = plain(SummaryAttributedDocumentBuilder::codeFont(), colors_.body);
        code.setBackground(colors_.codeBackground);
        cursor_.insertText(withLineSeparators(text), code);
    }

    void inlineMarkdown(const QString& text, const QFont& baseFont, const QColor& color) {
        for (const InlineMarkdownRun& run : InlineMarkdown::parse(text)) {
            QTextCharFormat format = plain(baseFont, color);
            if (run.has(InlineMarkdownRun::code)) {
                QFont mono = SummaryAttributedDocumentBuilder::codeFont();
                mono.setPixelSize(baseFont.pixelSize() > 0 ? baseFont.pixelSize() : 14);
                format.setFont(mono);
                format.setBackground(colors_.codeBackground);
            } else if (run.has(InlineMarkdownRun::strong)) {
                QFont bold = baseFont;
                bold.setWeight(QFont::DemiBold);
                bold.setItalic(baseFont.italic() || run.has(InlineMarkdownRun::emphasis));
                format.setFont(bold);
                format.setForeground(colors_.text);
            } else if (run.has(InlineMarkdownRun::emphasis)) {
                QFont italic = baseFont;
                italic.setItalic(true);
                format.setFont(italic);
            }
            if (run.has(InlineMarkdownRun::strikethrough)) {
                format.setFontStrikeOut(true);
            }
            if (!run.link.isEmpty()) {
                format.setAnchor(true);
                format.setAnchorHref(run.link.toString(QUrl::FullyEncoded));
                if (MarkdownLinkRouting::isInternal(run.link)) {
                    format.setForeground(colors_.body);
                    format.setFontUnderline(false);
                } else {
                    format.setForeground(colors_.externalLink);
                    format.setFontUnderline(true);
                }
            }
            cursor_.insertText(withLineSeparators(run.text), format);
        }
    }

    QTextCursor cursor_;
    Colors colors_;
    bool started_ = false;
    qreal previousBottom_ = 0;
};

} // namespace

void SummaryAttributedDocumentBuilder::build(QTextDocument& document,
                                             const QList<SummaryContentBlock>& blocks, bool dark) {
    document.setUndoRedoEnabled(false);
    document.clear();
    document.setDefaultFont(bodyFont());
    Builder builder(document, dark);
    QTextCursor batch(&document);
    batch.beginEditBlock();
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        builder.append(blocks[i], i == 0, i + 1 == blocks.size());
    }
    batch.endEditBlock();
}

const QFont& SummaryAttributedDocumentBuilder::bodyFont() {
    static const QFont font = textRoleFont(CorvelTextRole::lead);
    return font;
}

const QFont& SummaryAttributedDocumentBuilder::headingFont() {
    static const QFont font = textRoleFont(CorvelTextRole::documentHeading);
    return font;
}

const QFont& SummaryAttributedDocumentBuilder::codeFont() {
    static const QFont font = CorvelTypography::monospaced(12);
    return font;
}

const QFont& SummaryAttributedDocumentBuilder::codeLanguageFont() {
    static const QFont font = textRoleFont(CorvelTextRole::caption);
    return font;
}

QColor SummaryAttributedDocumentBuilder::textColor(bool dark) {
    return CorvelTheme::color(CorvelTheme::Role::text, dark);
}

QColor SummaryAttributedDocumentBuilder::bodyColor(bool dark) {
    return CorvelTheme::color(CorvelTheme::Role::textBody, dark);
}

QColor SummaryAttributedDocumentBuilder::secondaryColor(bool dark) {
    return withAlpha(textColor(dark), 0.5);
}

QColor SummaryAttributedDocumentBuilder::codeBackground(bool dark) {
    return withAlpha(textColor(dark), 0.06);
}

QColor SummaryAttributedDocumentBuilder::externalLinkColor(bool dark) {
    return CorvelTheme::color(CorvelTheme::Role::accent, dark);
}

} // namespace corvel
