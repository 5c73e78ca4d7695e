#include "ui/shared/MeetingNoteTextView.h"

#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/TranscriptScrollObserver.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QEvent>
#include <QMimeData>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace corvel {

namespace {

// The desktop's yellow has no role: a fixed light and dark pair.
constexpr std::uint32_t kYellowLight = 0xFFCC00;
constexpr std::uint32_t kYellowDark = 0xFFD60A;

// What one step puts into the document before it looks at the clock again, and how long a turn may
// go on laying out text before it leaves the rest for the next.
constexpr qsizetype kPieceLength = 2048;
constexpr qint64 kStepBudgetNs = 8'000'000;
// Below this much text the document's own relayout at a new width stays in small steps (it doubles
// from a thousand characters a turn); above it, the text comes in again instead.
constexpr qsizetype kRefeedLength = 65536;
// How far back from a paragraph's limit a long line looks for a space to break after.
constexpr qsizetype kBreakSearch = 200;

// The characters the document turns into a paragraph break.
bool breaksParagraph(QChar character) {
    const char16_t unit = character.unicode();
    return unit == u'\n' || unit == u'\r' || unit == QChar::ParagraphSeparator || unit == 0xFDD0 ||
           unit == 0xFDD1;
}

} // namespace

MeetingNoteTextView::MeetingNoteTextView(const Inputs& inputs, QWidget* parent)
    : CorvelReadingColumnTextView(parent)
    , scrollObserver_(new TranscriptScrollObserver(this)) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setOpenLinks(false);
    setAcceptRichText(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    corvelText(this, CorvelTextRole::body);
    // It sits on its host's surface: neither the view nor its viewport fills a background (a scroll
    // area's viewport fills with the palette's base colour unless told otherwise).
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // A transcript only grows; keeping undo steps for it would double its memory.
    document()->setUndoRedoEnabled(false);

    inputs_ = inputs;
    showVerticalScroller(!inputs.followsLiveTranscript);
    autoScrollToBottom_ = inputs.autoScrollToBottom;
    isPinnedToBottom_ = inputs.followsLiveTranscript;
    scrollToBottomToken_ = inputs.scrollToBottomToken;
    connect(scrollObserver_, &TranscriptScrollObserver::pinnedToBottomChanged, this, [this](bool pinned) {
        isPinnedToBottom_ = pinned;
        Q_EMIT pinnedToBottomChanged(pinned);
    });
    scrollObserver_->attach(this, autoScrollToBottom_, isPinnedToBottom_);
    applyMarkdown(inputs.markdown);
    updateSignature_ = UpdateSignature{inputs.markdown, inputs.searchMatches, inputs.selectedSearchMatchID};
    if (inputs.autoScrollToBottom && inputs.followsLiveTranscript) {
        scheduleScrollToBottom();
    }
}

MeetingNoteTextView::~MeetingNoteTextView() {
    scrollObserver_->detach();
}

void MeetingNoteTextView::setInputs(const Inputs& inputs) {
    inputs_ = inputs;
    // The scroll bar hides while following.
    showVerticalScroller(!inputs.followsLiveTranscript);
    isPinnedToBottom_ = inputs.followsLiveTranscript;
    autoScrollToBottom_ = inputs.autoScrollToBottom;
    scrollObserver_->attach(this, autoScrollToBottom_, isPinnedToBottom_);
    if (inputs.scrollToBottomToken != scrollToBottomToken_) {
        scrollToBottomToken_ = inputs.scrollToBottomToken;
        scheduleScrollToBottom();
    }
    const bool textWasShown = shown_ == inputs.markdown;
    UpdateSignature signature{inputs.markdown, inputs.searchMatches, inputs.selectedSearchMatchID};
    if (updateSignature_ == signature) {
        return;
    }
    applyMarkdown(inputs.markdown);
    updateSignature_ = std::move(signature);
    if (!textWasShown && inputs.followsLiveTranscript && inputs.autoScrollToBottom) {
        scheduleScrollToBottom();
    }
}

void MeetingNoteTextView::showVerticalScroller(bool shown) {
    setVerticalScrollBarPolicy(shown ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void MeetingNoteTextView::applyMarkdown(const QString& markdown) {
    if (markdown != shown_) {
        highlightsStale_ = true;
        // Text that only grew is appended, so the document lays out the new lines alone. A text
        // ending in a lone '\r' is replaced: an appended '\n' would join it into one line break.
        if (!shown_.isEmpty() && markdown.startsWith(shown_) && !shown_.endsWith(QLatin1Char('\r'))) {
            shown_ = markdown;
        } else {
            replaceText(markdown);
        }
        feed(kImmediateLength);
    }
    // Highlights over a text still coming in would point past its end: they come with its last part.
    if (!isTextComplete()) {
        return;
    }
    applySearchHighlights();
    scrollSelectedSearchMatchToVisible();
}

void MeetingNoteTextView::replaceText(const QString& markdown) {
    setPlainText(QString());
    setExtraSelections({});
    QTextDocument* document = this->document();
    QTextCursor all(document);
    QTextBlockFormat spacing;
    spacing.setLineHeight(kLineSpacing, QTextBlockFormat::LineDistanceHeight);
    all.mergeBlockFormat(spacing);
    QTextFrameFormat root = document->rootFrame()->frameFormat();
    root.setTopMargin(kVerticalInset);
    root.setBottomMargin(kVerticalInset);
    document->rootFrame()->setFrameFormat(root);
    shown_ = markdown;
    fed_ = 0;
    restorePosition_.reset();
    crlf_.clear();
    softBreaks_.clear();
    softSeparators_.clear();
    lastBlockLength_ = 0;
}

void MeetingNoteTextView::feed(qsizetype atLeast) {
    QElapsedTimer spent;
    spent.start();
    // A hidden view takes its start and then a piece a turn, without the turn's budget: what it lays
    // out would be laid out again at the width it gets when it shows, mostly in the same turn.
    const bool shown = isVisible();
    if (!shown) {
        atLeast = std::max(atLeast, kPieceLength);
    }
    if (atLeast > 0 && fed_ < shown_.size()) {
        feedPiece(std::min(shown_.size(), fed_ + atLeast));
    }
    while (shown && fed_ < shown_.size() && spent.nsecsElapsed() < kStepBudgetNs) {
        feedPiece(std::min(shown_.size(), fed_ + kPieceLength));
    }
    if (restorePosition_ && document()->characterCount() > *restorePosition_ + 1) {
        QTextCursor top(document());
        top.setPosition(*restorePosition_);
        verticalScrollBar()->setValue(verticalScrollBar()->value() + cursorRect(top).top());
        restorePosition_.reset();
    }
    if (fed_ < shown_.size()) {
        scheduleFeed();
    }
}

void MeetingNoteTextView::resizeEvent(QResizeEvent* event) {
    // At a new width the document would lay out all it holds again, in turns that grow to a couple of
    // hundred thousand characters each: a large text comes in again instead, in the steps of its first
    // showing, and the reader is put back where they were once that part is in.
    if (event->size().width() == event->oldSize().width() || fed_ <= kRefeedLength) {
        CorvelReadingColumnTextView::resizeEvent(event);
        return;
    }
    const int top = cursorForPosition(QPoint(0, 0)).position();
    const QString text = shown_;
    replaceText(text);
    highlightsStale_ = true;
    CorvelReadingColumnTextView::resizeEvent(event);
    restorePosition_.reset();
    if (top > 0) {
        restorePosition_ = top;
    }
    feed(kImmediateLength);
    if (isTextComplete()) {
        textCompleted();
    }
}

void MeetingNoteTextView::feedPiece(qsizetype end) {
    // Read through a const reference: the text is shared with the host's copy, and a writable index
    // would copy all of it.
    const QString& text = shown_;
    // A piece never ends inside a "\r\n" (the document would count two breaks) or a surrogate pair.
    if (end < text.size() && end > fed_ &&
        ((text[end - 1] == QLatin1Char('\r') && text[end] == QLatin1Char('\n')) ||
         text[end - 1].isHighSurrogate())) {
        ++end;
    }
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    qsizetype runStart = fed_;
    for (qsizetype at = fed_; at < end; ++at) {
        if (breaksParagraph(text[at])) {
            lastBlockLength_ = 0;
            continue;
        }
        if (++lastBlockLength_ < kMaxBlockLength) {
            continue;
        }
        // The line goes on in a paragraph of its own: after the last space near the limit, else at it.
        qsizetype cut = at + 1;
        for (qsizetype back = at; back > runStart && back > at - kBreakSearch; --back) {
            if (text[back].isSpace()) {
                cut = back + 1;
                break;
            }
        }
        if (text[cut - 1].isHighSurrogate() && cut < text.size()) {
            ++cut;
        }
        cursor.insertText(QStringView(text).mid(runStart, cut - runStart).toString());
        cursor.insertBlock();
        softBreaks_.push_back(cut);
        softSeparators_.push_back(cursor.position() - 1);
        runStart = cut;
        at = cut - 1;
        lastBlockLength_ = 0;
        end = std::max(end, cut);
    }
    if (runStart < end) {
        cursor.insertText(QStringView(text).mid(runStart, end - runStart).toString());
    }
    cursor.endEditBlock();
    if (fed_ == 0) {
        // The editor's cursor sat where the first text went in and was carried to its end; left
        // there, it would pull the view to the end when it is first shown.
        setTextCursor(QTextCursor(document()));
    }
    indexLineBreaks(QStringView(text).mid(fed_, end - fed_), fed_);
    fed_ = end;
}

void MeetingNoteTextView::scheduleFeed() {
    if (feedScheduled_) {
        return;
    }
    feedScheduled_ = true;
    // Dropped with the view; a text replaced in between is fed from its own start.
    QTimer::singleShot(0, this, [this] {
        feedScheduled_ = false;
        if (isTextComplete()) {
            return;
        }
        feed(0);
        if (isTextComplete()) {
            textCompleted();
        }
    });
}

void MeetingNoteTextView::textCompleted() {
    applySearchHighlights();
    scrollSelectedSearchMatchToVisible();
    if (autoScrollToBottom_ && isPinnedToBottom_) {
        scheduleScrollToBottom();
    }
}

QMimeData* MeetingNoteTextView::createMimeDataFromSelection() const {
    // The text as written: the paragraphs a long line was broken into are one line again.
    const QTextCursor selection = textCursor();
    const int start = selection.selectionStart();
    const int end = selection.selectionEnd();
    QString text;
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() <= end;
         block = block.next()) {
        if (block.position() > start &&
            !std::binary_search(softSeparators_.cbegin(), softSeparators_.cend(), block.position() - 1)) {
            text += QLatin1Char('\n');
        }
        const int from = std::max(start, block.position()) - block.position();
        const int to = std::min(end, block.position() + block.length() - 1) - block.position();
        if (to > from) {
            text += block.text().mid(from, to - from);
        }
    }
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    auto* mime = new QMimeData(); // handed to the caller, which owns it
    mime->setText(text);
    return mime;
}

void MeetingNoteTextView::indexLineBreaks(QStringView text, qsizetype base) {
    for (qsizetype index = text.indexOf(QLatin1Char('\r')); index >= 0 && index + 1 < text.size();
         index = text.indexOf(QLatin1Char('\r'), index + 1)) {
        if (text[index + 1] == QLatin1Char('\n')) {
            crlf_.push_back(base + index);
        }
    }
}

qsizetype MeetingNoteTextView::documentPosition(qsizetype offset) const {
    // The document keeps one character for each "\r\n": every pair that starts before `offset`
    // moves it back by one. Every paragraph break added into a long line at or before it moves it on.
    const auto before = std::lower_bound(crlf_.begin(), crlf_.end(), offset);
    const auto breaks = std::upper_bound(softBreaks_.begin(), softBreaks_.end(), offset);
    return offset - static_cast<qsizetype>(before - crlf_.begin()) +
           static_cast<qsizetype>(breaks - softBreaks_.begin());
}

bool MeetingNoteTextView::isValidRange(qsizetype location, qsizetype length) const {
    // Written so that no sum can overflow.
    return location >= 0 && length >= 0 && location <= shown_.size() - length;
}

QTextCursor MeetingNoteTextView::rangeCursor(qsizetype location, qsizetype length) const {
    QTextCursor cursor(document());
    cursor.setPosition(static_cast<int>(documentPosition(location)));
    cursor.setPosition(static_cast<int>(documentPosition(location + length)), QTextCursor::KeepAnchor);
    return cursor;
}

QColor MeetingNoteTextView::selectedMatchColor(const QPalette& palette) {
    return CorvelTheme::accent(0.32, palette);
}

QColor MeetingNoteTextView::matchTextColor(const QPalette& palette) {
    return CorvelTheme::color(CorvelTheme::Role::text, palette);
}

QColor MeetingNoteTextView::matchColor(const QPalette& palette) {
    QColor yellow = CorvelTheme::adaptive(kYellowLight, kYellowDark, palette);
    yellow.setAlphaF(0.34F);
    return yellow;
}

void MeetingNoteTextView::applySearchHighlights() {
    // Only the selection moved: the other thousands of highlights keep their cursors.
    if (!highlightsStale_ && highlightedMatches_ == inputs_.searchMatches) {
        moveSelectedHighlight();
        return;
    }
    highlights_.clear();
    highlightIds_.clear();
    selectedHighlight_ = -1;
    highlights_.reserve(inputs_.searchMatches.size());
    const QColor selectedColor = selectedMatchColor(palette());
    const QColor otherColor = matchColor(palette());
    const QColor textColor = matchTextColor(palette());
    for (const TranscriptSearchMatch& match : inputs_.searchMatches) {
        if (!isValidRange(match.location, match.length)) {
            continue;
        }
        QString id = match.id();
        const bool selected = inputs_.selectedSearchMatchID && *inputs_.selectedSearchMatchID == id;
        QTextEdit::ExtraSelection highlight;
        highlight.cursor = rangeCursor(match.location, match.length);
        highlight.format.setBackground(selected ? selectedColor : otherColor);
        highlight.format.setForeground(textColor);
        if (selected) {
            highlight.format.setFontUnderline(true);
            if (selectedHighlight_ < 0) {
                selectedHighlight_ = highlights_.size();
            }
        }
        highlights_.append(highlight);
        highlightIds_.push_back(std::move(id));
    }
    highlightedMatches_ = inputs_.searchMatches;
    highlightsStale_ = false;
    setExtraSelections(highlights_);
}

void MeetingNoteTextView::moveSelectedHighlight() {
    qsizetype wanted = -1;
    if (inputs_.selectedSearchMatchID) {
        const auto found =
            std::find(highlightIds_.cbegin(), highlightIds_.cend(), *inputs_.selectedSearchMatchID);
        if (found != highlightIds_.cend()) {
            wanted = found - highlightIds_.cbegin();
        }
    }
    if (wanted == selectedHighlight_) {
        return;
    }
    if (selectedHighlight_ >= 0) {
        QTextCharFormat plain;
        plain.setBackground(matchColor(palette()));
        plain.setForeground(matchTextColor(palette()));
        highlights_[selectedHighlight_].format = plain;
    }
    if (wanted >= 0) {
        QTextCharFormat selected;
        selected.setBackground(selectedMatchColor(palette()));
        selected.setForeground(matchTextColor(palette()));
        selected.setFontUnderline(true);
        highlights_[wanted].format = selected;
    }
    selectedHighlight_ = wanted;
    setExtraSelections(highlights_);
}

qsizetype MeetingNoteTextView::highlightCount() const {
    return extraSelections().size();
}

void MeetingNoteTextView::scrollSelectedSearchMatchToVisible() {
    if (!inputs_.selectedSearchMatchID || inputs_.searchMatches.isEmpty()) {
        return;
    }
    const auto found = std::find_if(
        inputs_.searchMatches.cbegin(), inputs_.searchMatches.cend(),
        [&](const TranscriptSearchMatch& match) { return match.id() == *inputs_.selectedSearchMatchID; });
    if (found == inputs_.searchMatches.cend() || !isValidRange(found->location, found->length)) {
        return;
    }
    // Into view without touching the reader's selection.
    const QTextCursor range = rangeCursor(found->location, found->length);
    QTextCursor start = range;
    start.setPosition(range.selectionStart());
    QTextCursor end = range;
    end.setPosition(range.selectionEnd());
    const QRect area = cursorRect(start).united(cursorRect(end));
    QScrollBar* bar = verticalScrollBar();
    const int visible = viewport()->height();
    if (area.top() < 0) {
        bar->setValue(bar->value() + area.top());
    } else if (area.bottom() > visible) {
        bar->setValue(bar->value() + std::min(area.bottom() - visible, area.top()));
    }
}

void MeetingNoteTextView::scheduleScrollToBottom() {
    if (scrollScheduled_) {
        return; // the scroll already on its way uses the newest state
    }
    scrollScheduled_ = true;
    // After the current update and its layout; dropped with the view.
    QTimer::singleShot(0, this, [this] {
        scrollScheduled_ = false;
        if (!autoScrollToBottom_ || !isPinnedToBottom_) {
            return;
        }
        scrollToBottom();
        scrollObserver_->attach(this, autoScrollToBottom_, isPinnedToBottom_);
    });
}

void MeetingNoteTextView::scrollToBottom() {
    QTextDocument* document = this->document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    // Lays the document out to its end now; the editor would learn the new height a turn later.
    layout->blockBoundingRect(document->lastBlock());
    const int height = static_cast<int>(std::ceil(layout->documentSize().height()));
    QScrollBar* bar = verticalScrollBar();
    const int maximum = std::max(0, height - viewport()->height());
    if (bar->maximum() != maximum) {
        bar->setRange(0, maximum);
    }
    bar->setValue(maximum);
}

void MeetingNoteTextView::changeEvent(QEvent* event) {
    CorvelReadingColumnTextView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // Highlight colours are fixed when set.
        highlightsStale_ = true;
        applySearchHighlights();
    }
}

} // namespace corvel
