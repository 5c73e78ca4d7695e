#pragma once

#include "assistant/SummaryContentBlock.h"

#include <QColor>
#include <QFont>
#include <QList>

class QTextDocument;

namespace corvel {

// A note's summary as one text document, built with cursor and formats (never by importing HTML or
// Markdown): paragraphs 14 with 3 between lines and 18 after; headings 16 SemiBold on a fixed 24 line,
// 10 before (6 after); lists and quotes hang their text at 28 and 16 behind a marker and a tab; code
// on its background, inset 8. Inline marks come from InlineMarkdown; internal links are drawn in the
// body colour without underline, other links in the accent, underlined. Colours are fixed in the
// document for one look: a look change builds it again. Main thread.
class SummaryAttributedDocumentBuilder {
public:
    SummaryAttributedDocumentBuilder() = delete;

    // Replaces the content of `document` with `blocks` drawn for the look.
    static void build(QTextDocument& document, const QList<SummaryContentBlock>& blocks, bool dark);

    // Made once per process.
    static const QFont& bodyFont();
    static const QFont& headingFont();
    static const QFont& codeFont();
    static const QFont& codeLanguageFont();

    static QColor textColor(bool dark);
    static QColor bodyColor(bool dark);
    // The text colour at 50 %.
    static QColor secondaryColor(bool dark);
    // The text colour at 6 %.
    static QColor codeBackground(bool dark);
    static QColor externalLinkColor(bool dark);
};

} // namespace corvel
