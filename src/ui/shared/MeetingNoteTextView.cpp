#include "ui/shared/MeetingNoteTextView.h"

#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/TranscriptScrollObserver.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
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
            appendText(QStringView(markdown).mid(shown_.size()).toString());
        } else {
            replaceText(markdown);
        }
        shown_ = markdown;
    }
    applySearchHighlights();
    scrollSelectedSearchMatchToVisible();
}

void MeetingNoteTextView::replaceText(const QString& markdown) {
    // Through the editor, so its cursor goes to the start: a cursor left after the inserted text
    // would pull the view to the end when it is first shown.
    setPlainText(markdown);
    QTextDocument* document = this->document();
    QTextCursor all(document);
    all.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    spacing.setLineHeight(kLineSpacing, QTextBlockFormat::LineDistanceHeight);
    all.mergeBlockFormat(spacing);
    QTextFrameFormat root = document->rootFrame()->frameFormat();
    root.setTopMargin(kVerticalInset);
    root.setBottomMargin(kVerticalInset);
    document->rootFrame()->setFrameFormat(root);
    crlf_.clear();
    indexLineBreaks(markdown, 0);
}

void MeetingNoteTextView::appendText(const QString& addition) {
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    // New lines take the block format (the line spacing) of the line they break from.
    end.insertText(addition);
    indexLineBreaks(addition, shown_.size());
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
    // moves it back by one.
    const auto before = std::lower_bound(crlf_.begin(), crlf_.end(), offset);
    return offset - static_cast<qsizetype>(before - crlf_.begin());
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
