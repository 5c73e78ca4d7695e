/*
 * Measures and paints the transcript's rows for an item view. Turn rows go through `card`, which
 * keeps laid-out cards by row, so a size request and the paint that follows at the same width
 * share one layout; the other kinds are measured and drawn directly. A card whose long text is
 * unfinished goes into `growing_`, and a zero-interval timer adds lines between events until
 * `cardLaidOut` tells listeners the row has its final height.
 */
#include "ui/detail/SpeakerTurnDelegate.h"

#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/detail/SpeakerTranscriptRowModel.h"
#include "ui/detail/TimestampUnavailableBanner.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace corvel {

namespace {

QFont errorFont() {
    return textRoleFont(CorvelTextRole::footnote);
}

qreal readingWidth(int width) {
    return std::max(1, width - 2 * SpeakerTurnDelegate::horizontalPadding(width));
}

} // namespace

SpeakerTurnDelegate::SpeakerTurnDelegate(const SpeakerTranscriptRowModel& model, QObject* parent)
    : QAbstractItemDelegate(parent)
    , model_(model)
    , cards_(kCachedRows)
    , step_(new QTimer(this)) {
    step_->setSingleShot(true);
    // With no delay the step runs once pending events are handled, so input and painting get in
    // between steps. It fires once per start; `layOutStep` starts it again while rows remain.
    step_->setInterval(0);
    connect(step_, &QTimer::timeout, this, &SpeakerTurnDelegate::layOutStep);
}

// Must follow every card creation or width change, since either can leave a long text partly laid
// out. A finished card also clears an entry left by the row's previous card.
void SpeakerTurnDelegate::noteGrowing(int row, const SpeakerTurnCard& card) const {
    if (card.isLaidOut()) {
        growing_.erase(row);
        return;
    }
    growing_.insert(row);
    step_->start();
}

void SpeakerTurnDelegate::layOutStep() {
    QElapsedTimer took;
    took.start();
    // Iterates over a copy, because the loop erases from `growing_` and a slot run by
    // `cardLaidOut` may come back through `card` and change it too.
    const std::set<int> rows = growing_;
    for (const int row : rows) {
        // One budget covers all rows: if the first takes 4 of the 6 ms, the next gets 2. Rows left
        // over wait for the next step.
        const auto left = SpeakerTurnCard::kStepBudget - std::chrono::nanoseconds(took.nsecsElapsed());
        if (left <= std::chrono::nanoseconds::zero()) {
            break;
        }
        Entry* const entry = cards_.object(row);
        if (entry == nullptr) {
            // Dropped from the cache: laid out again from the start if it shows again.
            growing_.erase(row);
            continue;
        }
        if (entry->card->layOutMore(left)) {
            growing_.erase(row);
            // `entry` is not used after this, as a slot may ask for other cards and push it out of
            // the cache.
            Q_EMIT cardLaidOut(row);
        }
    }
    if (!growing_.empty()) {
        step_->start();
    }
}

void SpeakerTurnDelegate::setWarningText(const QString& text) {
    warningText_ = text;
}

int SpeakerTurnDelegate::horizontalPadding(int width) {
    // Rounding down keeps the column from falling below `kReadingWidth`: 101 pixels of excess give
    // 50 a side and a column one pixel wider.
    return std::max(kMinimumPadding, static_cast<int>(std::floor((width - kReadingWidth) * 0.5)));
}

QPointF SpeakerTurnDelegate::cardOrigin(const TranscriptTableRow& row, int width) {
    return {static_cast<qreal>(horizontalPadding(width)), row.isFirst ? kFirstRowTop : 0.0};
}

// Null for a row that is not a turn. The cache owns the card, so use the pointer before asking for
// another row, which may evict it.
const SpeakerTurnCard* SpeakerTurnDelegate::card(int row, int width, const QPalette& palette) const {
    if (!model_.turnIndex(row)) {
        return nullptr;
    }
    const TranscriptTableRow content = model_.row(row);
    const bool dark = CorvelTheme::isDark(palette);
    if (Entry* cached = cards_.object(row)) {
        // Match colours are fixed when a card is built, so a switch between light and dark needs a
        // new card, as does changed row content. A new width alone keeps the shaped text.
        if (cached->dark == dark && cached->card->row() == content) {
            if (cached->width != width) {
                cached->card->setWidth(readingWidth(width));
                cached->width = width;
                noteGrowing(row, *cached->card);
            }
            return cached->card.get();
        }
    }
    auto entry = std::make_unique<Entry>();
    entry->width = width;
    entry->dark = dark;
    entry->card = std::make_unique<SpeakerTurnCard>(content, readingWidth(width), palette);
    ++layoutCount_;
    const SpeakerTurnCard* made = entry->card.get();
    cards_.insert(row, entry.release());
    noteGrowing(row, *made);
    return made;
}

qreal SpeakerTurnDelegate::errorHeight(const QString& text, qreal width) const {
    // The huge height lets only the width limit the wrapped text. Font and wrapping must match
    // `paintError`, or the text would not fit its row.
    return kErrorTop + QFontMetricsF(errorFont())
                           .boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap | Qt::AlignLeft, text)
                           .height();
}

qreal SpeakerTurnDelegate::contentHeight(const TranscriptTableRow& row, int width,
                                         const QPalette& palette) const {
    switch (row.kind) {
    case TranscriptTableRow::Kind::turn:
        return 0;
    case TranscriptTableRow::Kind::timestampWarning:
        return TimestampUnavailableBanner::height(warningText_, readingWidth(width));
    case TranscriptTableRow::Kind::error:
        return errorHeight(row.errorText, readingWidth(width));
    case TranscriptTableRow::Kind::bottom:
        return row.bottomHeight;
    }
    Q_UNUSED(palette);
    return 0;
}

int SpeakerTurnDelegate::rowHeight(int row, int width, const QPalette& palette) const {
    const SpeakerTurnCard* turn = card(row, width, palette);
    const TranscriptTableRow content = turn != nullptr ? turn->row() : model_.row(row);
    const qreal height = (content.isFirst ? kFirstRowTop : 0) +
                         (turn != nullptr ? turn->height() : contentHeight(content, width, palette));
    // Rounds up so nothing is cut off, but ignores floating-point noise: 48.0000001 gives 48,
    // while 48.2 gives 49.
    return std::max(1, static_cast<int>(std::ceil(height - 1e-6)));
}

QSize SpeakerTurnDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return {option.rect.width(), rowHeight(index.row(), option.rect.width(), option.palette)};
}

void SpeakerTurnDelegate::paintError(QPainter& painter, const QRectF& rect, const QString& text,
                                     const QPalette& palette) const {
    painter.setPen(CorvelTheme::color(CorvelTheme::Role::textMuted, palette));
    painter.setFont(errorFont());
    painter.drawText(rect.adjusted(0, kErrorTop, 0, 0), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                     text);
}

void SpeakerTurnDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const int width = option.rect.width();
    const int row = index.row();
    if (const SpeakerTurnCard* turn = card(row, width, option.palette)) {
        const qreal progress = activeProgress_ ? activeProgress_(turn->row().turnIndex, turn->row().isActive)
                                               : (turn->row().isActive ? 1.0 : 0.0);
        const std::optional<std::pair<int, int>> selected =
            textSelection_ ? textSelection_(row) : std::nullopt;
        turn->paint(*painter, option.rect.topLeft() + cardOrigin(turn->row(), width), option.palette,
                    SpeakerTurnCard::kActiveOpacity * progress, selected);
        return;
    }
    const TranscriptTableRow content = model_.row(row);
    const QPointF origin = option.rect.topLeft() + cardOrigin(content, width);
    // `QRect::bottom()` is the last pixel inside, so a row at 100 that is 40 high reports 139;
    // adding 1 gives the true edge, 140.
    const QRectF column(origin, QSizeF(readingWidth(width), option.rect.bottom() + 1 - origin.y()));
    painter->save();
    if (content.kind == TranscriptTableRow::Kind::timestampWarning) {
        TimestampUnavailableBanner::paint(
            *painter, QRectF(origin, QSizeF(column.width(), contentHeight(content, width, option.palette))),
            warningText_, option.palette);
    } else if (content.kind == TranscriptTableRow::Kind::error) {
        paintError(*painter, column, content.errorText, option.palette);
    }
    painter->restore();
}

} // namespace corvel
