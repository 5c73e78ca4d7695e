#include "ui/design/SelectableSummaryTextView.h"

#include "assistant/SummaryInlineHTML.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/LinkFocusAnnouncer.h"
#include "ui/design/SummaryAttributedDocumentBuilder.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QMimeData>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

namespace corvel {

namespace {

// How long a turn may go on writing the summary before it leaves the rest for the next, and how much
// goes in between two looks at the clock.
constexpr qint64 kStepBudgetNs = 8'000'000;
constexpr qsizetype kBatchLength = 2048;
// A document with more paragraphs than this is replaced rather than emptied in place, and a retired
// one loses this many from its end at a time; one this small is freed at once.
constexpr int kRetireBlocks = 512;
// How long a turn may go on emptying retired documents: what is left waits for the next turn.
constexpr qint64 kRetireBudgetNs = 4'000'000;

// The anchor of the character at `index` (which the fragment after position `index` holds).
QTextCharFormat formatAt(const QTextDocument& document, int index) {
    const QTextBlock block = document.findBlock(index);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.position() <= index && index < fragment.position() + fragment.length()) {
            return fragment.charFormat();
        }
    }
    return {};
}

} // namespace

SelectableSummaryTextView::SelectableSummaryTextView(ExternalURLOpener* opener, QWidget* parent)
    : CorvelReadingColumnTextView(parent)
    , opener_(opener)
    , step_(new QTimer(this))
    , retireStep_(new QTimer(this)) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    // Tab walks the links and Return opens one, so an evidence link is reachable without a pointer;
    // past the last link Tab leaves the summary.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                            Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    LinkFocusAnnouncer::attach(this);
    // Keyboard selection needs a cursor, but a read-only text shows no caret.
    setCursorWidth(0);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        static_cast<void>(MarkdownLinkRouting::open(url, internalHandler_, opener_));
    });
    // The rest of a large summary, a step at each turn of the loop; stopped with the view.
    step_->setSingleShot(true);
    step_->setInterval(0);
    connect(step_, &QTimer::timeout, this, [this] { write(0); });
    retireStep_->setSingleShot(true);
    retireStep_->setInterval(0);
    connect(retireStep_, &QTimer::timeout, this, &SelectableSummaryTextView::retireStep);
}

SelectableSummaryTextView::~SelectableSummaryTextView() = default;

void SelectableSummaryTextView::setInternalURLHandler(MarkdownLinkRouting::InternalURLHandler handler) {
    internalHandler_ = std::move(handler);
}

void SelectableSummaryTextView::setSummary(const QString& documentID,
                                           const QList<SummaryContentBlock>& blocks) {
    if (renderedDocumentID_ == documentID && renderedBlocks_ == blocks) {
        return;
    }
    present(documentID, blocks, SummaryAttributedDocumentBuilder::prepare(blocks), false);
}

void SelectableSummaryTextView::setSummary(const QString& documentID,
                                           const QList<SummaryContentBlock>& blocks,
                                           const QList<SummaryDocumentPiece>& pieces, bool keepsPlace) {
    if (renderedDocumentID_ == documentID && renderedBlocks_ == blocks) {
        return;
    }
    present(documentID, blocks, pieces, keepsPlace);
}

void SelectableSummaryTextView::present(const QString& documentID, const QList<SummaryContentBlock>& blocks,
                                        const QList<SummaryDocumentPiece>& pieces, bool keepsPlace) {
    std::optional<Place> place;
    if (keepsPlace && renderedDocumentID_ == documentID) {
        place = currentPlace();
    }
    renderedDocumentID_ = documentID;
    renderedBlocks_ = blocks;
    pieces_ = pieces;
    render(place);
    if (!place) {
        setTextCursor(QTextCursor(document()));
        verticalScrollBar()->setValue(0);
        horizontalScrollBar()->setValue(0);
    }
}

SelectableSummaryTextView::Place SelectableSummaryTextView::currentPlace() const {
    // A place still waiting for its text is kept, not the top the view shows meanwhile.
    if (restore_) {
        return *restore_;
    }
    const QTextCursor cursor = textCursor();
    return {cursor.anchor(), cursor.position(), verticalScrollBar()->value(), std::nullopt};
}

void SelectableSummaryTextView::render(std::optional<Place> place) {
    updateHoveredInternalLink(std::nullopt);
    renderedDark_ = CorvelTheme::isDark(palette());
    step_->stop();
    writer_.reset();
    emptyDocument();
    writer_.emplace(*document(), renderedDark_);
    written_ = 0;
    writtenCost_ = 0;
    restore_ = place;
    write(kImmediateLength);
}

void SelectableSummaryTextView::write(qsizetype atLeast) {
    if (!writer_) {
        return;
    }
    QElapsedTimer spent;
    spent.start();
    // A hidden view takes its start and then a batch a turn, without the turn's budget: what it lays
    // out would be laid out again at the width it gets when it shows, mostly in the same turn.
    const bool shown = isVisible();
    if (!shown) {
        atLeast = std::max(atLeast, kBatchLength);
    }
    const bool wasEmpty = document()->characterCount() <= 1;
    qsizetype wrote = 0;
    while (written_ < pieces_.size() &&
           (wrote < atLeast || (shown && spent.nsecsElapsed() < kStepBudgetNs))) {
        const qsizetype from = written_;
        qsizetype batch = 0;
        while (written_ < pieces_.size() && batch < kBatchLength) {
            // Read only: the pieces are shared with the tab's reading, and a writable index would
            // copy them all.
            batch += std::as_const(pieces_)[written_].cost() + 1;
            ++written_;
        }
        writer_->append(pieces_, from, written_);
        wrote += batch;
        writtenCost_ += batch;
    }
    if (wasEmpty && !restore_) {
        // The editor's cursor sat where the first text went in and was carried to its end; left
        // there, it would pull the view to the end when it is first shown.
        setTextCursor(QTextCursor(document()));
    }
    restorePlace();
    if (!isComplete()) {
        step_->start();
    }
}

void SelectableSummaryTextView::restorePlace() {
    if (!restore_) {
        return;
    }
    const int end = document()->characterCount() - 1;
    QScrollBar* bar = verticalScrollBar();
    const int needed = std::max({restore_->anchor, restore_->position, restore_->top.value_or(0)});
    if (!isComplete() && (needed >= end || (!restore_->top && bar->maximum() < restore_->scroll))) {
        return;
    }
    QTextCursor restored(document());
    restored.setPosition(std::min(restore_->anchor, end));
    restored.setPosition(std::min(restore_->position, end), QTextCursor::KeepAnchor);
    setTextCursor(restored);
    if (restore_->top) {
        QTextCursor top(document());
        top.setPosition(std::min(*restore_->top, end));
        bar->setValue(bar->value() + cursorRect(top).top());
    } else {
        bar->setValue(restore_->scroll);
    }
    restore_.reset();
}

void SelectableSummaryTextView::resizeEvent(QResizeEvent* event) {
    if (event->size().width() == event->oldSize().width() || !renderedDocumentID_ ||
        writtenCost_ <= kRewriteLength) {
        CorvelReadingColumnTextView::resizeEvent(event);
        return;
    }
    // Emptied before the new width reaches it, so that only what is written again is laid out.
    Place place = currentPlace();
    if (!restore_ && verticalScrollBar()->value() > 0) {
        place.top = cursorForPosition(QPoint(0, 0)).position();
    }
    step_->stop();
    writer_.reset();
    emptyDocument();
    CorvelReadingColumnTextView::resizeEvent(event);
    render(place);
}

void SelectableSummaryTextView::emptyDocument() {
    QTextDocument* const old = document();
    if (old->blockCount() <= kRetireBlocks) {
        old->clear();
        return;
    }
    auto* fresh = new QTextDocument(this);
    fresh->setUndoRedoEnabled(false);
    fresh->setDefaultFont(old->defaultFont());
    fresh->setDefaultTextOption(old->defaultTextOption());
    fresh->setDefaultStyleSheet(old->defaultStyleSheet());
    fresh->setDocumentMargin(old->documentMargin());
    fresh->setIndentWidth(old->indentWidth());
    fresh->setUseDesignMetrics(old->useDesignMetrics());
    fresh->setDefaultCursorMoveStyle(old->defaultCursorMoveStyle());
    fresh->rootFrame()->setFrameFormat(old->rootFrame()->frameFormat());
    // The editor deletes, at once, a document it owns when another takes its place.
    old->setParent(nullptr);
    retiring_.emplace_back(old);
    setDocument(fresh);
    retireStep_->start();
}

void SelectableSummaryTextView::retireStep() {
    QElapsedTimer spent;
    spent.start();
    while (!retiring_.empty() && spent.nsecsElapsed() < kRetireBudgetNs) {
        QTextDocument& old = *retiring_.front();
        const int blocks = old.blockCount();
        if (blocks <= kRetireBlocks) {
            retiring_.erase(retiring_.begin());
            continue;
        }
        // From the end, so that the old layout has nothing after the cut to place again.
        QTextCursor cut(&old);
        cut.movePosition(QTextCursor::End);
        cut.setPosition(old.findBlockByNumber(blocks - kRetireBlocks).position() - 1,
                        QTextCursor::KeepAnchor);
        cut.removeSelectedText();
    }
    if (!retiring_.empty()) {
        retireStep_->start();
    }
}

void SelectableSummaryTextView::changeEvent(QEvent* event) {
    CorvelReadingColumnTextView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && renderedDocumentID_ &&
        CorvelTheme::isDark(palette()) != renderedDark_) {
        // Colours are fixed in the document: build it for the new look where the reader was.
        render(currentPlace());
    } else if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        updateHoveredInternalLink(std::nullopt);
    }
}

std::optional<int> SelectableSummaryTextView::linkCharacterIndex(QPoint viewportPoint) const {
    const QPointF point(viewportPoint.x() + horizontalScrollBar()->value(),
                        viewportPoint.y() + verticalScrollBar()->value());
    if (point.x() < 0 || point.y() < 0) {
        return std::nullopt;
    }
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    const int cursor = layout->hitTest(point, Qt::FuzzyHit);
    if (cursor < 0) {
        return std::nullopt;
    }
    const QTextBlock block = document()->findBlock(cursor);
    const QTextLayout* textLayout = block.layout();
    if (!block.isValid() || textLayout == nullptr) {
        return std::nullopt;
    }
    const QPointF origin = textLayout->position();
    const int inBlock = cursor - block.position();
    const QTextLine line = textLayout->lineForTextPosition(std::min(inBlock, block.length() - 1));
    if (!line.isValid()) {
        return std::nullopt;
    }
    // The glyph nearest the point is the one before or after the cursor position hit.
    std::optional<int> best;
    qreal bestDistance = 0;
    for (const int candidate : {inBlock - 1, inBlock}) {
        if (candidate < line.textStart() || candidate >= line.textStart() + line.textLength() ||
            candidate >= block.length() - 1) {
            continue;
        }
        const qreal left = origin.x() + line.cursorToX(candidate);
        const qreal right = origin.x() + line.cursorToX(candidate + 1);
        const QRectF box = QRectF(QPointF(std::min(left, right), origin.y() + line.y()),
                                  QPointF(std::max(left, right), origin.y() + line.y() + line.height()))
                               .adjusted(-1, -2, 1, 2);
        if (!box.contains(point)) {
            continue;
        }
        const qreal distance = std::abs(box.center().x() - point.x());
        if (!best || distance < bestDistance) {
            best = block.position() + candidate;
            bestDistance = distance;
        }
    }
    return best;
}

std::optional<std::pair<int, int>> SelectableSummaryTextView::internalLinkRange(int index) const {
    if (index < 0 || index >= document()->characterCount() - 1) {
        return std::nullopt;
    }
    const QTextCharFormat format = formatAt(*document(), index);
    if (!format.isAnchor() || !MarkdownLinkRouting::isInternal(QUrl(format.anchorHref()))) {
        return std::nullopt;
    }
    // A link split into runs (strong text inside it) is one range of the same target.
    const QString href = format.anchorHref();
    const QTextBlock block = document()->findBlock(index);
    int start = -1;
    int end = -1;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const bool same = fragment.charFormat().isAnchor() && fragment.charFormat().anchorHref() == href;
        const int fragmentEnd = fragment.position() + fragment.length();
        if (same && (start < 0 || fragment.position() == end)) {
            if (start < 0) {
                start = fragment.position();
            }
            end = fragmentEnd;
        } else if (start >= 0) {
            if (index < end) {
                break;
            }
            start = same ? fragment.position() : -1;
            end = same ? fragmentEnd : -1;
        }
    }
    if (start < 0 || index < start || index >= end) {
        return std::nullopt;
    }
    return std::pair{start, end};
}

void SelectableSummaryTextView::updateHoveredInternalLink(std::optional<int> index) {
    const std::optional<std::pair<int, int>> range = index ? internalLinkRange(*index) : std::nullopt;
    if (range == hovered_) {
        return;
    }
    hovered_ = range;
    QList<QTextEdit::ExtraSelection> selections;
    if (range) {
        QTextEdit::ExtraSelection underline;
        underline.cursor = QTextCursor(document());
        underline.cursor.setPosition(range->first);
        underline.cursor.setPosition(range->second, QTextCursor::KeepAnchor);
        underline.format.setFontUnderline(true);
        selections.append(underline);
    }
    setExtraSelections(selections);
}

void SelectableSummaryTextView::mouseMoveEvent(QMouseEvent* event) {
    CorvelReadingColumnTextView::mouseMoveEvent(event);
    if (!isActiveWindow()) {
        updateHoveredInternalLink(std::nullopt);
        return;
    }
    updateHoveredInternalLink(linkCharacterIndex(event->position().toPoint()));
}

void SelectableSummaryTextView::leaveEvent(QEvent* event) {
    updateHoveredInternalLink(std::nullopt);
    CorvelReadingColumnTextView::leaveEvent(event);
}

QMimeData* SelectableSummaryTextView::createMimeDataFromSelection() const {
    const QTextDocumentFragment selection = textCursor().selection();
    QTextDocument scratch;
    QTextCursor cursor(&scratch);
    cursor.insertFragment(selection);
    // A long block laid out as several paragraphs is one again.
    std::vector<int> joins;
    for (QTextBlock block = scratch.begin().next(); block.isValid(); block = block.next()) {
        if (block.blockFormat().boolProperty(SummaryAttributedDocumentBuilder::kContinuesProperty)) {
            joins.push_back(block.position() - 1);
        }
    }
    for (auto join = joins.rbegin(); join != joins.rend(); ++join) {
        QTextCursor separator(&scratch);
        separator.setPosition(*join);
        separator.deleteChar();
    }
    // Internal links and links that could run code when pasted keep only their text.
    for (QTextBlock block = scratch.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (!format.isAnchor()) {
                continue;
            }
            const QString href = format.anchorHref();
            if (MarkdownLinkRouting::isInternal(QUrl(href)) || !SummaryInlineHTML::isSafeDestination(href)) {
                format.setAnchor(false);
                format.clearProperty(QTextFormat::AnchorHref);
                QTextCursor run(&scratch);
                run.setPosition(fragment.position());
                run.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
                run.setCharFormat(format);
            }
        }
    }
    auto* mime = new QMimeData;
    mime->setText(scratch.toPlainText());
    mime->setHtml(scratch.toHtml());
    return mime;
}

} // namespace corvel
