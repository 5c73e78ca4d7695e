#pragma once

#include "assistant/InlineMarkdownRun.h"
#include "assistant/SummaryContentBlock.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QTextCursor>
#include <QTextFormat>

#include <cstdint>

class QTextDocument;

namespace corvel {

// One paragraph of a summary's document, worked out from the blocks but not yet drawn: its kind, its
// spacing, the marker it hangs behind and its inline runs. A block longer than
// SummaryAttributedDocumentBuilder::kMaxPieceLength becomes several pieces, each after the first
// `continues` the one before it (no marker, no space between them). A plain value; any thread.
struct SummaryDocumentPiece {
    enum class Style : std::uint8_t { paragraph, heading, quote, listItem, codeLabel, code };

    Style style = Style::paragraph;
    qreal topMargin = 0;
    qreal bottomMargin = 0;
    bool continues = false;
    // Drawn before a tab in the secondary colour; empty for a piece without one.
    QString marker;
    // The visible text, line breaks already line separators. A code block or its label is one run
    // whose marks are not read.
    QList<InlineMarkdownRun> runs;

    // UTF-16 units the piece puts into the document, its paragraph break aside.
    qsizetype length() const;
    // What writing and laying out the piece costs, in units of one plain character: each run of its
    // own format counts as much as a short word.
    qsizetype cost() const { return length() + 8 * runs.size(); }

    friend bool operator==(const SummaryDocumentPiece&, const SummaryDocumentPiece&) = default;
};

// A note's summary as one text document, built with cursor and formats (never by importing HTML or
// Markdown): paragraphs 14 with 3 between lines and 18 after; headings 16 SemiBold on a fixed 24 line,
// 10 before (6 after); lists and quotes hang their text at 28 and 16 behind a marker and a tab; code
// on its background, inset 8. Inline marks come from InlineMarkdown; internal links are drawn in the
// body colour without underline, other links in the accent, underlined. Colours are fixed in the
// document for one look: a look change builds it again.
//
// The work is in two steps, so that a large summary never holds the main thread: `prepare` reads the
// blocks and their inline marks (any thread), a `Writer` puts pieces into the document (main thread),
// as many at a time as its caller wants.
class SummaryAttributedDocumentBuilder {
public:
    SummaryAttributedDocumentBuilder() = delete;

    // The longest paragraph laid out in one piece, in UTF-16 units: a longer block is cut into
    // pieces after a space near this length (at it when none is near).
    static constexpr qsizetype kMaxPieceLength = 2000;
    // The most runs one piece holds: a paragraph's layout looks up each run's format for every item
    // of it, so a block of many short runs (marks on every other character) is cut between runs.
    static constexpr qsizetype kMaxPieceRuns = 64;
    // The block property that marks a piece continuing the paragraph before it.
    static constexpr int kContinuesProperty = QTextFormat::UserProperty + 1;

    // The pieces of `blocks`, in order. Pure; any thread.
    static QList<SummaryDocumentPiece> prepare(const QList<SummaryContentBlock>& blocks);

    // Empties a document and writes pieces into it, drawn for one look. Main thread.
    class Writer {
    public:
        Writer(QTextDocument& document, bool dark);

        // Appends `pieces[from, to)` in one edit.
        void append(const QList<SummaryDocumentPiece>& pieces, qsizetype from, qsizetype to);

    private:
        void append(const SummaryDocumentPiece& piece);
        void startBlock(const SummaryDocumentPiece& piece);
        void insertRuns(const SummaryDocumentPiece& piece);

        QTextCursor cursor_;
        QColor text_;
        QColor body_;
        QColor secondary_;
        QColor codeBackground_;
        QColor externalLink_;
        bool started_ = false;
    };

    // Replaces the content of `document` with `blocks` drawn for the look, at once. Main thread.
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
