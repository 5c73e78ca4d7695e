#include "ui/settings/HiddenMeetingCardColumn.h"

#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelIconButton.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QScopedValueRollback>

#include <algorithm>

namespace corvel {

namespace {

// Cards kept aside for reuse beyond those in view; more are let go.
constexpr qsizetype kMostSpare = 32;
// Cards are kept half a view above and below it, and this far at least, so a short view still scrolls
// smoothly.
constexpr int kLeastMargin = 240;
// Cards made for the rows near the view in one turn of the loop.
constexpr qsizetype kNearbyPerTurn = 3;
// Measuring moves the rows below; placing again settles within a few rounds.
constexpr int kPlacingRounds = 3;

void invalidateAll(QLayout& layout) {
    layout.invalidate();
    for (int index = 0; index < layout.count(); ++index) {
        if (QLayout* const inner = layout.itemAt(index)->layout(); inner != nullptr) {
            invalidateAll(*inner);
        }
    }
}

int heightAt(HiddenMeetingCard& card, int width) {
    card.ensurePolished();
    // A card bound to another meeting still holds its nested layouts' sizes for the one before.
    if (QLayout* const layout = card.layout(); layout != nullptr) {
        invalidateAll(*layout);
    }
    return card.hasHeightForWidth() ? card.heightForWidth(width) : card.sizeHint().height();
}

// Lines `chars` characters take when wrapped at `lineWidth`, foreseen from the average character
// width: no text is laid out, so foreseeing thousands of rows stays cheap.
int wrappedLines(qsizetype chars, int charWidth, int lineWidth) {
    if (lineWidth <= 0 || chars <= 0) {
        return 1;
    }
    // Wrapping breaks between words and leaves lines short of the full width.
    const qint64 usable = std::max<qint64>(1, lineWidth * 9LL / 10);
    return static_cast<int>(std::max<qint64>(1, (chars * charWidth + usable - 1) / usable));
}

// The wrapped lines of the preview a card shows (its first three lines, trimmed), counted without
// building the shown text; 0 without a preview.
int previewLines(const std::optional<QString>& preview, int charWidth, int lineWidth) {
    if (!preview) {
        return 0;
    }
    const QString& text = *preview;
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).isSpace()) {
        ++first;
    }
    while (last > first && text.at(last - 1).isSpace()) {
        --last;
    }
    int lines = 0;
    int shown = 0;
    qsizetype start = first;
    for (qsizetype index = first; index <= last && shown < HiddenMeetingCard::kPreviewLines; ++index) {
        if (index == last || text.at(index) == QLatin1Char('\n')) {
            lines += wrappedLines(index - start, charWidth, lineWidth);
            ++shown;
            start = index + 1;
        }
    }
    return first == last ? 0 : lines;
}

// What a card's height depends on besides the width and the language: a meeting renamed elsewhere
// keeps its id but needs measuring again.
size_t textsOf(const MeetingNoteItem& note) {
    return qHashMulti(0, note.title, note.preview.value_or(QString()));
}

MeetingNoteItem probeNote(std::optional<QString> preview) {
    MeetingNoteItem note;
    note.title = QStringLiteral("M");
    note.preview = std::move(preview);
    note.displayDate = QDateTime(QDate(2026, 1, 1), QTime(9, 0));
    return note;
}

} // namespace

HiddenMeetingCardColumn::HiddenMeetingCardColumn(const MediumDateTimeFormatter& formatter,
                                                 const UserDefaults& defaults, ActionsFor actionsFor,
                                                 QWidget* parent)
    : QWidget(parent)
    , formatter_(formatter)
    , defaults_(defaults)
    , actionsFor_(std::move(actionsFor)) {
    setObjectName(QStringLiteral("HiddenMeetingCardColumn"));
    // Never shown: it only measures what a card of a given kind needs.
    probe_ = new HiddenMeetingCard(probeNote(std::nullopt), formatter_, false, {}, defaults_, this);
    probe_->hide();
    setMinimumWidth(probe_->minimumSizeHint().width());
    setFixedHeight(0);
    nearby_.setSingleShot(true);
    nearby_.setInterval(0);
    connect(&nearby_, &QTimer::timeout, this, [this] { place(Reach::nearby); });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if ((now != nullptr && isAncestorOf(now)) || (old != nullptr && isAncestorOf(old))) {
            place();
        }
    });
}

void HiddenMeetingCardColumn::setNotes(const QList<MeetingNoteItem>& notes) {
    if (notes.isSharedWith(notes_)) {
        return;
    }
    {
        // Hiding a card that held focus moves focus, which would place cards halfway through.
        QScopedValueRollback<bool> guard(placing_, true);
        HiddenMeetingCard* focused = nullptr;
        const std::optional<qsizetype> focusedBefore = focusedRow();
        if (focusedBefore) {
            focused = shown_.at(*focusedBefore);
            shown_.erase(*focusedBefore);
        }
        notes_ = notes;
        ids_.resize(notes_.size());
        for (qsizetype row = 0; row < notes_.size(); ++row) {
            ids_[row] = notes_.at(row).id();
        }
        rebuildHeights();
        for (const auto& [row, card] : shown_) {
            release(card);
        }
        shown_.clear();
        // The card with focus stays with its meeting, wherever the meeting now stands; when the meeting
        // left the list, with the one now in its place, so focus does not jump past the list.
        if (focused != nullptr) {
            qsizetype row = ids_.indexOf(focused->noteID());
            if (row < 0 && !notes_.isEmpty()) {
                row = std::min(*focusedBefore, notes_.size() - 1);
            }
            if (row >= 0) {
                shown_.emplace(row, focused);
                focused->bind(notes_.at(row), actionsFor_(notes_.at(row)));
            } else {
                release(focused);
            }
        }
        applyHeight();
    }
    place();
}

void HiddenMeetingCardColumn::setMutating(bool mutating) {
    mutating_ = mutating;
    for (const auto& [row, card] : shown_) {
        card->setMutating(mutating);
    }
    for (HiddenMeetingCard* card : std::as_const(spare_)) {
        card->setMutating(mutating);
    }
}

void HiddenMeetingCardColumn::retranslate() {
    for (const auto& [row, card] : shown_) {
        card->bind(notes_.at(row), actionsFor_(notes_.at(row)));
    }
    probe_->bind(probeNote(std::nullopt), {});
    setMinimumWidth(probe_->minimumSizeHint().width());
    measured_.clear();
    measuredWidth_ = -1;
    foresee();
    rebuildHeights();
    applyHeight();
    place();
}

QList<HiddenMeetingCard*> HiddenMeetingCardColumn::cards() const {
    QList<HiddenMeetingCard*> made;
    made.reserve(static_cast<qsizetype>(shown_.size()));
    for (const auto& [row, card] : shown_) {
        made.append(card);
    }
    return made;
}

std::optional<qsizetype> HiddenMeetingCardColumn::rowOf(const HiddenMeetingCard* card) const {
    for (const auto& [row, shown] : shown_) {
        if (shown == card) {
            return row;
        }
    }
    return std::nullopt;
}

QRect HiddenMeetingCardColumn::rowRect(qsizetype row) const {
    return QRect(0, tops_.at(row), width(), heights_.at(row));
}

bool HiddenMeetingCardColumn::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
        watchAncestors();
        place();
        break;
    case QEvent::ParentChange:
        watchAncestors();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        place();
        break;
    default:
        break;
    }
    return handled;
}

bool HiddenMeetingCardColumn::eventFilter(QObject* watched, QEvent* event) {
    // A scroll area moves the widget it scrolls and resizes its viewport; a window resizes: each
    // changes which rows are in view.
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        place();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void HiddenMeetingCardColumn::watchAncestors() {
    for (const QPointer<QWidget>& ancestor : std::as_const(watched_)) {
        if (QWidget* const widget = ancestor.data(); widget != nullptr) {
            widget->removeEventFilter(this);
        }
    }
    watched_.clear();
    for (QWidget* ancestor = parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        watched_.append(ancestor);
        if (ancestor->isWindow()) {
            break;
        }
    }
}

void HiddenMeetingCardColumn::place(Reach reach) {
    if (placing_ || !isVisible() || width() <= 0) {
        return;
    }
    QScopedValueRollback<bool> guard(placing_, true);
    if (width() != measuredWidth_) {
        takeNewWidth();
    }
    const QRect area = visibleArea();
    for (int round = 0; round < kPlacingRounds; ++round) {
        if (!placeOnce(area, reach)) {
            break;
        }
    }
    applyHeight();
    for (const auto& [row, card] : shown_) {
        const QRect where(0, tops_.at(row), width(), heights_.at(row));
        if (card->geometry() != where) {
            card->setGeometry(where);
        }
        if (card->isHidden()) {
            card->show();
        }
    }
    chainTabOrder();
    {
        const QList<qsizetype> near = wantedRows(area, nearMargin(area));
        if (std::any_of(near.cbegin(), near.cend(),
                        [this](qsizetype row) { return !shown_.contains(row); })) {
            nearby_.start();
        }
    }
}

int HiddenMeetingCardColumn::nearMargin(const QRect& area) {
    return std::max(area.height() / 2, kLeastMargin);
}

bool HiddenMeetingCardColumn::placeOnce(const QRect& area, Reach reach) {
    const QList<qsizetype> kept = wantedRows(area, nearMargin(area));
    const QList<qsizetype> wanted = reach == Reach::nearby ? kept : wantedRows(area, 0);
    for (auto it = shown_.begin(); it != shown_.end();) {
        if (std::binary_search(kept.cbegin(), kept.cend(), it->first)) {
            ++it;
        } else {
            release(it->second);
            it = shown_.erase(it);
        }
    }
    bool moved = false;
    QList<qsizetype> missing;
    for (const qsizetype row : wanted) {
        if (const auto found = shown_.find(row); found != shown_.end()) {
            // Made before a new width or language: measured again.
            moved = measure(row, found->second) || moved;
        } else {
            missing.append(row);
        }
    }
    if (reach == Reach::nearby && missing.size() > kNearbyPerTurn) {
        // The nearest first, a few a turn: each turn stays short while the user scrolls on.
        const auto distance = [&](qsizetype row) {
            const QRect where = QRect(0, tops_.at(row), 1, heights_.at(row));
            return where.bottom() < area.top() ? area.top() - where.bottom() : where.top() - area.bottom();
        };
        std::stable_sort(missing.begin(), missing.end(),
                         [&](qsizetype left, qsizetype right) { return distance(left) < distance(right); });
        missing.resize(kNearbyPerTurn);
    }
    for (const qsizetype row : missing) {
        moved = measure(row, cardFor(row)) || moved;
    }
    if (moved) {
        recomputeTops();
    }
    return moved;
}

void HiddenMeetingCardColumn::takeNewWidth() {
    measuredWidth_ = width();
    measured_.clear();
    foresee();
    rebuildHeights();
}

void HiddenMeetingCardColumn::foresee() {
    const int width = std::max(measuredWidth_, minimumWidth());
    probe_->bind(probeNote(std::nullopt), {});
    foreseen_.plain = heightAt(*probe_, width);
    probe_->bind(probeNote(QStringLiteral("M")), {});
    foreseen_.onePreviewLine = heightAt(*probe_, width);
    // Laid out though never shown, for the widths its title and preview wrap at.
    probe_->resize(width, foreseen_.onePreviewLine);
    probe_->layout()->activate();
    const QFontMetrics title(probe_->titleLabel()->font());
    const QFontMetrics preview(probe_->previewLabel()->font());
    foreseen_.titleLine = title.lineSpacing();
    foreseen_.titleChar = title.averageCharWidth();
    foreseen_.titleWidth = probe_->titleLabel()->width();
    foreseen_.previewLine = preview.lineSpacing();
    foreseen_.previewChar = preview.averageCharWidth();
    foreseen_.previewWidth = probe_->previewLabel()->width();
}

int HiddenMeetingCardColumn::foreseenHeight(const MeetingNoteItem& note) const {
    const int titleLines = wrappedLines(note.title.size(), foreseen_.titleChar, foreseen_.titleWidth);
    const int height = foreseen_.plain + (titleLines - 1) * foreseen_.titleLine;
    const int lines = previewLines(note.preview, foreseen_.previewChar, foreseen_.previewWidth);
    if (lines == 0) {
        return height;
    }
    return height + (foreseen_.onePreviewLine - foreseen_.plain) + (lines - 1) * foreseen_.previewLine;
}

void HiddenMeetingCardColumn::rebuildHeights() {
    if (foreseen_.plain == 0) {
        foresee();
    }
    heights_.resize(notes_.size());
    for (qsizetype row = 0; row < notes_.size(); ++row) {
        const MeetingNoteItem& note = notes_.at(row);
        const auto found = measured_.constFind(ids_.at(row));
        heights_[row] = found != measured_.constEnd() && found->texts == textsOf(note) ? found->height
                                                                                       : foreseenHeight(note);
    }
    recomputeTops();
}

void HiddenMeetingCardColumn::applyHeight() {
    const int total = tops_.size() > 1 ? tops_.constLast() - kSpacing : 0;
    if (minimumHeight() != total || maximumHeight() != total) {
        setFixedHeight(total);
    }
}

void HiddenMeetingCardColumn::recomputeTops() {
    tops_.resize(heights_.size() + 1);
    tops_[0] = 0;
    for (qsizetype row = 0; row < heights_.size(); ++row) {
        tops_[row + 1] = tops_.at(row) + heights_.at(row) + kSpacing;
    }
}

QRect HiddenMeetingCardColumn::visibleArea() const {
    // The column's own rectangle cut by every ancestor up to the window, in the column's coordinates.
    QRect area = rect();
    QPoint offset;
    const QWidget* child = this;
    for (const QWidget* parent = parentWidget(); parent != nullptr && !child->isWindow();
         parent = parent->parentWidget()) {
        offset += child->pos();
        area &= QRect(-offset, parent->size());
        child = parent;
    }
    return area;
}

std::optional<qsizetype> HiddenMeetingCardColumn::focusedRow() const {
    // The window's focus, which comes back to it after a dialog or another window had it.
    const QWidget* const focus = window()->focusWidget();
    if (focus == nullptr || !isAncestorOf(focus)) {
        return std::nullopt;
    }
    for (const auto& [row, card] : shown_) {
        if (card->isAncestorOf(focus)) {
            return row;
        }
    }
    return std::nullopt;
}

QList<qsizetype> HiddenMeetingCardColumn::wantedRows(const QRect& area, int margin) const {
    QList<qsizetype> rows;
    const qsizetype count = notes_.size();
    if (count == 0) {
        return rows;
    }
    if (!area.isEmpty()) {
        const int top = area.top() - margin;
        const int bottom = area.bottom() + margin;
        const auto after = std::upper_bound(tops_.cbegin(), tops_.cbegin() + count, top);
        for (qsizetype row = std::max<qsizetype>(0, (after - tops_.cbegin()) - 1);
             row < count && tops_.at(row) <= bottom && rows.size() < kMostCards; ++row) {
            rows.append(row);
        }
    }
    // The ends are where Tab and Shift+Tab enter the column; the focused card's neighbours are where
    // they go next, even when the view is elsewhere.
    rows.append(0);
    rows.append(count - 1);
    if (const std::optional<qsizetype> focused = focusedRow()) {
        for (qsizetype row = std::max<qsizetype>(0, *focused - 1); row <= std::min(count - 1, *focused + 1);
             ++row) {
            rows.append(row);
        }
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

HiddenMeetingCard* HiddenMeetingCardColumn::cardFor(qsizetype row) {
    const MeetingNoteItem& note = notes_.at(row);
    HiddenMeetingCard* card = nullptr;
    if (spare_.isEmpty()) {
        card = new HiddenMeetingCard(note, formatter_, mutating_, actionsFor_(note), defaults_, this);
    } else {
        card = spare_.takeLast();
        card->setMutating(mutating_);
        card->bind(note, actionsFor_(note));
    }
    shown_.emplace(row, card);
    return card;
}

bool HiddenMeetingCardColumn::measure(qsizetype row, HiddenMeetingCard* card) {
    const QString& id = ids_.at(row);
    const size_t texts = textsOf(notes_.at(row));
    if (const auto found = measured_.constFind(id); found != measured_.constEnd() && found->texts == texts) {
        return false;
    }
    const int height = heightAt(*card, width());
    measured_.insert(id, Measured{height, texts});
    if (heights_.at(row) == height) {
        return false;
    }
    heights_[row] = height;
    return true;
}

void HiddenMeetingCardColumn::release(HiddenMeetingCard* card) {
    card->hide();
    if (spare_.size() < kMostSpare) {
        spare_.append(card);
        return;
    }
    // Later: the card may be the sender of the signal that got here.
    card->deleteLater();
}

void HiddenMeetingCardColumn::chainTabOrder() {
    const QList<HiddenMeetingCard*> order = cards();
    if (order == chained_) {
        return;
    }
    chained_ = order;
    // Cards made after the controls below the column would otherwise come after them: each goes
    // after the card above it, the first after the last control before the column.
    QWidget* previous = controlBefore();
    for (HiddenMeetingCard* card : order) {
        if (previous != nullptr) {
            QWidget::setTabOrder(previous, card->showInListButton());
        }
        QWidget::setTabOrder(card->showInListButton(), card->moreButton());
        previous = card->moreButton();
    }
}

QWidget* HiddenMeetingCardColumn::controlBefore() const {
    for (QWidget* before = previousInFocusChain(); before != nullptr && before != this && !before->isWindow();
         before = before->previousInFocusChain()) {
        if ((before->focusPolicy() & Qt::TabFocus) != 0 && !isAncestorOf(before)) {
            return before;
        }
    }
    return nullptr;
}

} // namespace corvel
