#pragma once

#include "assistant/SummaryContentBlock.h"
#include "ui/design/CorvelReadingColumnTextView.h"
#include "ui/design/MarkdownLinkRouting.h"
#include "ui/design/SummaryAttributedDocumentBuilder.h"

#include <QList>
#include <QPoint>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTextDocument;
class QTimer;

namespace corvel {

class ExternalURLOpener;

// A note's summary as one selectable document in the reading column. It is built again only when the
// summary id or its blocks change (then selection and scroll go back to the start), or when the look
// changes (selection and scroll kept). Internal links reach only the handler; web and mail links the
// opener; others nothing. While the pointer rests on an internal link in the active window, that link
// is underlined (an extra selection, so copies never carry it). A copy offers plain text and HTML in
// which internal links and links unsafe to paste keep only their text.
//
// A summary of any size keeps the window answering: its first kImmediateLength units go into the
// document at once and the rest over the following turns, a few milliseconds each; a block longer
// than SummaryAttributedDocumentBuilder::kMaxPieceLength is laid out as several paragraphs, which a
// copy joins again. A document costing more than kRewriteLength is written again the same way at a
// new width (the document's own relayout would take turns of up to a couple of hundred thousand
// characters), the reader's selection and the text at the top kept. The document it replaces is
// emptied from its end a few hundred paragraphs a turn and then deleted: freeing tens of thousands of
// laid-out paragraphs at once would hold the window for tens of milliseconds. Main thread.
class SelectableSummaryTextView : public CorvelReadingColumnTextView {
    Q_OBJECT

public:
    // `opener` is not owned and may be null (external links then do nothing).
    // What one update puts into the document at once (in SummaryDocumentPiece::cost), whatever it
    // takes: about a screen. More follows while the turn's budget lasts, the rest in steps.
    static constexpr qsizetype kImmediateLength = 4096;
    // The most a document may cost (in SummaryDocumentPiece::cost) to be laid out again by the
    // document itself at a new width.
    static constexpr qsizetype kRewriteLength = 32768;

    explicit SelectableSummaryTextView(ExternalURLOpener* opener, QWidget* parent = nullptr);
    ~SelectableSummaryTextView() override;

    void setSummary(const QString& documentID, const QList<SummaryContentBlock>& blocks);
    // The same with the blocks' pieces already worked out (SummaryAttributedDocumentBuilder::prepare).
    // With `keepsPlace`, the blocks are a fuller reading of the summary shown under the same id: the
    // reader's selection and scroll stay where they are.
    void setSummary(const QString& documentID, const QList<SummaryContentBlock>& blocks,
                    const QList<SummaryDocumentPiece>& pieces, bool keepsPlace);
    // Every piece of the summary is in the document.
    bool isComplete() const { return written_ == pieces_.size(); }
    // Documents taken out of the view and not yet freed.
    qsizetype retiringDocumentCount() const { return static_cast<qsizetype>(retiring_.size()); }
    void setInternalURLHandler(MarkdownLinkRouting::InternalURLHandler handler);

    // The character whose glyph box, widened by 1 at the sides and 2 above and below, holds the
    // viewport point; nothing elsewhere.
    std::optional<int> linkCharacterIndex(QPoint viewportPoint) const;
    // The start and end of the internal link at a character, if one is there.
    std::optional<std::pair<int, int>> internalLinkRange(int index) const;
    void updateHoveredInternalLink(std::optional<int> index);
    std::optional<std::pair<int, int>> hoveredInternalLinkRange() const { return hovered_; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    // A selection and a scroll position to put back once the document holds them again.
    struct Place {
        int anchor = 0;
        int position = 0;
        int scroll = 0;
        // The character at the top, put back at the top in place of `scroll` (after a new width).
        std::optional<int> top;
    };

    void present(const QString& documentID, const QList<SummaryContentBlock>& blocks,
                 const QList<SummaryDocumentPiece>& pieces, bool keepsPlace);
    void render(std::optional<Place> place);
    // Writes pieces until at least `atLeast` units went in and the turn's budget is spent; schedules
    // the next step when some are left.
    void write(qsizetype atLeast);
    void restorePlace();
    Place currentPlace() const;
    // Leaves the view an empty document: the same one emptied when that is cheap, else a new one with
    // the same settings, the old one retired.
    void emptyDocument();
    void retireStep();

    ExternalURLOpener* opener_;
    MarkdownLinkRouting::InternalURLHandler internalHandler_;
    std::optional<QString> renderedDocumentID_;
    QList<SummaryContentBlock> renderedBlocks_;
    QList<SummaryDocumentPiece> pieces_;
    // How many of `pieces_` are in the document, and the writer that put them there.
    qsizetype written_ = 0;
    // What the pieces written so far cost.
    qsizetype writtenCost_ = 0;
    std::optional<SummaryAttributedDocumentBuilder::Writer> writer_;
    QTimer* step_;
    // Old documents, emptied from their end over the turns of the loop and then deleted.
    std::vector<std::unique_ptr<QTextDocument>> retiring_;
    QTimer* retireStep_;
    std::optional<Place> restore_;
    bool renderedDark_ = false;
    std::optional<std::pair<int, int>> hovered_;
};

} // namespace corvel
