#include "ui/detail/SpeakerTurnCard.h"

#include "notes/MeetingNoteDetail.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/CorvelTypography.h"
#include "ui/design/RoundedBox.h"
#include "ui/shared/MeetingNoteTextView.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextCharFormat>

#include <array>
#include <cmath>
#include <cstdlib>

namespace corvel {

namespace {

struct Hsb {
    float hue;
    float saturation;
    float brightness;
};

constexpr std::array<Hsb, 8> kSpeakerColors{{
    {0.58F, 0.62F, 0.80F},
    {0.09F, 0.70F, 0.88F},
    {0.34F, 0.55F, 0.70F},
    {0.78F, 0.48F, 0.82F},
    {0.00F, 0.58F, 0.82F},
    {0.47F, 0.55F, 0.72F},
    {0.68F, 0.50F, 0.84F},
    {0.14F, 0.68F, 0.78F},
}};

// The width a painter gives a line of text that does not wrap.
constexpr qreal kUnboundedLine = 0x01000000;

QFont clockFont() {
    return textRoleFont(CorvelTextRole::timestamp);
}

QTextOption wrappingOption() {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// Lays `line` out in `width` below `top` (`spacing` under the line before, if any); returns its bottom.
qreal placeLine(QTextLine& line, qreal width, qreal top, qreal spacing, bool first) {
    line.setLineWidth(std::max<qreal>(1, width));
    const qreal y = first ? top : top + spacing;
    line.setPosition(QPointF(0, y));
    return y + line.height();
}

// Lays `layout` out in `width` with `spacing` between wrapped lines; returns the height.
qreal layOutLines(QTextLayout& layout, qreal width, qreal spacing) {
    layout.setTextOption(wrappingOption());
    // Keeps the shaped glyphs after the layout: a card is painted many times (scrolling, hover, the
    // playing turn's tint) and would otherwise shape its text again on every paint.
    layout.setCacheEnabled(true);
    qreal top = 0;
    bool first = true;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        top = placeLine(line, width, top, spacing, first);
        first = false;
    }
    layout.endLayout();
    return top;
}

// What of the painter's device can show, in its current coordinates; nothing when that is not known.
// Lines outside it are not drawn at all: a long turn's card is far taller than the view.
std::optional<QRectF> visibleRect(const QPainter& painter) {
    const QPaintDevice* device = painter.device();
    bool invertible = false;
    const QTransform back = painter.worldTransform().inverted(&invertible);
    if (device == nullptr || !invertible) {
        return std::nullopt;
    }
    // A device's size in pixels covers at least its logical size, whatever its pixel ratio.
    QRectF visible = back.mapRect(QRectF(0, 0, device->width(), device->height()));
    if (painter.hasClipping()) {
        visible &= painter.clipBoundingRect();
    }
    return visible;
}

bool isLowSurrogateAt(const QString& text, qsizetype position) {
    return position > 0 && position < text.size() && text.at(position).isLowSurrogate() &&
           text.at(position - 1).isHighSurrogate();
}

// Where a piece of `text` from `start` ends when it may reach `end`: after the last white space in
// the bound's last eighth, else at `end` itself, never inside a surrogate pair.
qsizetype pieceEnd(const QString& text, qsizetype start, qsizetype end) {
    const qsizetype earliest = std::max(start + 1, end - SpeakerTurnCard::kPieceLength / 8);
    for (qsizetype cut = end; cut > earliest; --cut) {
        if (text.at(cut - 1).isSpace()) {
            return cut;
        }
    }
    return isLowSurrogateAt(text, end) ? end - 1 : end;
}

// The parts of `ranges` (positions in a whole text) that fall in [start, end), as positions from start.
QList<QTextLayout::FormatRange> rangesWithin(const QList<QTextLayout::FormatRange>& ranges, qsizetype start,
                                             qsizetype end) {
    QList<QTextLayout::FormatRange> within;
    for (const QTextLayout::FormatRange& range : ranges) {
        const qsizetype from = std::max<qsizetype>(range.start, start);
        const qsizetype to = std::min<qsizetype>(qsizetype(range.start) + range.length, end);
        if (to > from) {
            QTextLayout::FormatRange part = range;
            part.start = static_cast<int>(from - start);
            part.length = static_cast<int>(to - from);
            within.append(part);
        }
    }
    return within;
}

// Where a piece's line left to the next piece is put: below anything a painter is asked to show, so a
// draw clipped to the piece's own lines stops before it.
constexpr qreal kLeftOverLineY = 4000000;

} // namespace

SpeakerTurnCard::SpeakerTurnCard(const TranscriptTableRow& row, qreal width, const QPalette& palette)
    : row_(row)
    , width_(width) {
    if (const std::optional<double> time = displayTime(row.turn)) {
        clock_ = MeetingNoteDetail::formatTime(*time);
        const QFontMetricsF metrics(clockFont());
        timeSize_ = QSizeF(metrics.horizontalAdvance(clock_), metrics.height());
        // Laid out once, as a painter lays out a line of text it is asked to draw, rather than shaped
        // again on every paint of the card.
        clockLine_ = std::make_unique<QTextLayout>(clock_, clockFont());
        clockLine_->setCacheEnabled(true);
        clockLine_->beginLayout();
        QTextLine line = clockLine_->createLine();
        line.setLineWidth(kUnboundedLine);
        line.setPosition(QPointF(0, 0));
        clockLine_->endLayout();
        if (row.canSeek) {
            timeSize_ += QSizeF(2 * kTimePaddingX, 2 * kTimePaddingY);
        }
    }
    name_ = std::make_unique<QTextLayout>(displayText(row.turn.speaker), textRoleFont(CorvelTextRole::name));
    shown_ = displayText(row.turn.text);
    formats_ = matchFormats(row.turn.text, row.matches, row.selectedMatchID, palette);
    direction_ = shown_.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    if (shown_.size() <= kImmediateLength) {
        // One layout for good: a width change breaks its lines again without shaping it again.
        Piece whole;
        whole.layout = std::make_unique<QTextLayout>(shown_, textRoleFont(CorvelTextRole::body));
        whole.layout->setFormats(formats_);
        pieces_.push_back(std::move(whole));
    }
    layOut();
}

void SpeakerTurnCard::setWidth(qreal width) {
    if (width == width_) {
        return;
    }
    width_ = width;
    layOut();
}

bool SpeakerTurnCard::layOutMore(std::chrono::nanoseconds budget) {
    if (textInLayout_) {
        continueText(budget);
        placeText();
    }
    return !textInLayout_;
}

qreal SpeakerTurnCard::columnWidth() const {
    return std::max<qreal>(1, width_ - (kPaddingX + kDotSide + kDotSpacing) - kPaddingX);
}

void SpeakerTurnCard::beginText() {
    if (pieceInLayout_) {
        pieces_.back().layout->endLayout();
    }
    pieceInLayout_ = false;
    if (shown_.size() > kImmediateLength) {
        pieces_.clear();
    }
    nextStart_ = 0;
    lineCount_ = 0;
    textHeight_ = 0;
    textInLayout_ = true;
}

void SpeakerTurnCard::beginPiece() {
    const bool whole = shown_.size() <= kImmediateLength;
    if (!whole) {
        const qsizetype end = std::min(shown_.size(), nextStart_ + kPieceLength);
        const qsizetype cut = end < shown_.size() ? pieceEnd(shown_, nextStart_, end) : end;
        Piece piece;
        piece.layout = std::make_unique<QTextLayout>(shown_.mid(nextStart_, cut - nextStart_),
                                                     textRoleFont(CorvelTextRole::body));
        piece.layout->setFormats(rangesWithin(formats_, nextStart_, cut));
        piece.start = nextStart_;
        pieces_.push_back(std::move(piece));
    }
    Piece& piece = pieces_.back();
    piece.lines = 0;
    piece.height = 0;
    QTextOption option = wrappingOption();
    if (!whole) {
        // Each piece reads as the whole text does, whatever script it starts with.
        option.setTextDirection(direction_);
    }
    piece.layout->setTextOption(option);
    piece.layout->setCacheEnabled(true);
    piece.layout->beginLayout();
    pieceInLayout_ = true;
}

bool SpeakerTurnCard::endPiece(QTextLine& line) {
    Piece& piece = pieces_.back();
    const qsizetype length = piece.layout->text().size();
    const bool reachesEnd = line.textStart() + line.textLength() >= length;
    const bool finalPiece = piece.start + length >= shown_.size();
    if (!reachesEnd || finalPiece) {
        return false;
    }
    // Where this line breaks depends on the text after the piece: the next piece lays it out again.
    // A piece of one line keeps it, so every piece moves on.
    const bool leftOver = piece.lines > 0;
    if (leftOver) {
        line.setPosition(QPointF(0, kLeftOverLineY));
    }
    nextStart_ = piece.start + (leftOver ? line.textStart() : length);
    piece.layout->endLayout();
    pieceInLayout_ = false;
    return leftOver;
}

void SpeakerTurnCard::continueText(std::optional<std::chrono::nanoseconds> budget) {
    const qreal width = columnWidth();
    const qreal spacing = textRoleLineSpacing(CorvelTextRole::body);
    QElapsedTimer took;
    took.start();
    for (;;) {
        if (!pieceInLayout_) {
            beginPiece();
        }
        Piece& piece = pieces_.back();
        QTextLine line = piece.layout->createLine();
        if (!line.isValid()) {
            piece.layout->endLayout();
            pieceInLayout_ = false;
            textInLayout_ = false;
            return;
        }
        line.setLineWidth(std::max<qreal>(1, width));
        if (!endPiece(line)) {
            const qreal y = lineCount_ == 0 ? textHeight_ : textHeight_ + spacing;
            if (piece.lines == 0) {
                piece.top = y;
            }
            line.setPosition(QPointF(0, y - piece.top));
            textHeight_ = y + line.height();
            ++piece.lines;
            ++lineCount_;
            piece.height = textHeight_ - piece.top;
        }
        if (budget && std::chrono::nanoseconds(took.nsecsElapsed()) >= *budget) {
            return;
        }
    }
}

void SpeakerTurnCard::placeText() {
    const qreal columnX = kPaddingX + kDotSide + kDotSpacing;
    textRect_ = QRectF(columnX, kPaddingY + headerHeight_ + kLineGap, columnWidth(), textHeight_);
    height_ = textRect_.bottom() + kPaddingY;
}

void SpeakerTurnCard::layOut() {
    const qreal columnX = kPaddingX + kDotSide + kDotSpacing;
    const qreal columnWidth = std::max<qreal>(1, width_ - columnX - kPaddingX);

    const qreal nameWidth =
        std::max<qreal>(1, columnWidth - (timeSize_.isEmpty() ? 0 : timeSize_.width() + kHeaderSpacing));
    const qreal nameHeight = layOutLines(*name_, nameWidth, 0);
    qreal nameNatural = 0;
    for (int line = 0; line < name_->lineCount(); ++line) {
        nameNatural = std::max(nameNatural, name_->lineAt(line).naturalTextWidth());
    }
    const qreal headerHeight = std::max(nameHeight, timeSize_.height());
    headerHeight_ = headerHeight;
    nameRect_ = QRectF(columnX, kPaddingY + (headerHeight - nameHeight) / 2, nameWidth, nameHeight);
    timeRect_ = QRectF();
    if (!timeSize_.isEmpty()) {
        timeRect_ = QRectF(QPointF(columnX + std::min(nameNatural, nameWidth) + kHeaderSpacing,
                                   kPaddingY + (headerHeight - timeSize_.height()) / 2),
                           timeSize_);
    }

    beginText();
    continueText(shown_.size() > kImmediateLength ? std::optional<std::chrono::nanoseconds>(kStepBudget)
                                                  : std::nullopt);
    placeText();
}

SpeakerTurnCard::~SpeakerTurnCard() = default;

QColor SpeakerTurnCard::speakerColor(int index) {
    const Hsb hsb = kSpeakerColors[static_cast<std::size_t>(std::abs(index % 8))];
    return QColor::fromHsvF(hsb.hue, hsb.saturation, hsb.brightness);
}

std::optional<double> SpeakerTurnCard::displayTime(const SpeakerTurn& turn) {
    return turn.startTime ? turn.startTime : turn.endTime;
}

bool SpeakerTurnCard::rangeFits(const QString& text, qsizetype location, qsizetype length) {
    if (location < 0 || length < 0 || location > text.size() || length > text.size() - location) {
        return false;
    }
    return !isLowSurrogateAt(text, location) && !isLowSurrogateAt(text, location + length);
}

QString SpeakerTurnCard::displayText(const QString& text) {
    QString shown = text;
    for (qsizetype index = 0; index < shown.size(); ++index) {
        const QChar character = shown.at(index);
        if (character == QLatin1Char('\n')) {
            shown[index] = QChar::LineSeparator;
        } else if (character == QLatin1Char('\r')) {
            const bool pair = index + 1 < shown.size() && shown.at(index + 1) == QLatin1Char('\n');
            // A "\r\n" breaks once; the '\r' keeps its place as a character of no width.
            shown[index] = pair ? QChar(0x200B) : QChar::LineSeparator;
        }
    }
    return shown;
}

QList<QTextLayout::FormatRange> SpeakerTurnCard::matchFormats(const QString& text,
                                                              const QList<TranscriptSearchMatch>& matches,
                                                              const std::optional<QString>& selectedID,
                                                              const QPalette& palette) {
    QList<QTextLayout::FormatRange> formats;
    for (const TranscriptSearchMatch& match : matches) {
        if (!rangeFits(text, match.location, match.length) || match.length == 0) {
            continue;
        }
        const bool selected = selectedID && *selectedID == match.id();
        QTextLayout::FormatRange range;
        range.start = static_cast<int>(match.location);
        range.length = static_cast<int>(match.length);
        range.format.setBackground(selected ? MeetingNoteTextView::selectedMatchColor(palette)
                                            : MeetingNoteTextView::matchColor(palette));
        range.format.setFontUnderline(selected);
        formats.append(range);
    }
    return formats;
}

QList<QTextLayout::FormatRange> SpeakerTurnCard::textFormats() const {
    return formats_;
}

QString SpeakerTurnCard::shownText() const {
    return shown_;
}

int SpeakerTurnCard::textPositionAt(const QPointF& point) const {
    const QPointF local = point - textRect_.topLeft();
    const Piece* found = nullptr;
    for (const Piece& piece : pieces_) {
        if (piece.lines == 0) {
            break;
        }
        found = &piece;
        if (local.y() < piece.top + piece.height) {
            break;
        }
    }
    if (found == nullptr) {
        return 0;
    }
    const qreal y = local.y() - found->top;
    for (int index = 0; index < found->lines; ++index) {
        const QTextLine line = found->layout->lineAt(index);
        if (y < line.rect().bottom() || index == found->lines - 1) {
            return static_cast<int>(found->start) + line.xToCursor(local.x());
        }
    }
    return 0;
}

void SpeakerTurnCard::paint(QPainter& painter, const QPointF& origin, const QPalette& palette,
                            qreal activeOpacity, std::optional<std::pair<int, int>> selection) const {
    using Role = CorvelTheme::Role;
    painter.save();
    painter.translate(origin);
    painter.setRenderHint(QPainter::Antialiasing);
    if (activeOpacity > 0) {
        RoundedBox{QRectF(0, 0, width_, height_), kRadius,
                   CorvelTheme::color(Role::accent, palette, activeOpacity), Qt::transparent, 0}
            .paint(painter);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(speakerColor(row_.speakerIndex));
    painter.drawEllipse(QRectF(kPaddingX, kPaddingY + kDotTop, kDotSide, kDotSide));
    painter.setBrush(Qt::NoBrush);

    painter.setPen(CorvelTheme::color(textRoleColor(CorvelTextRole::name), palette));
    name_->draw(&painter, nameRect_.topLeft());
    if (!timeRect_.isEmpty()) {
        painter.setPen(CorvelTheme::color(Role::textMuted, palette));
        // Centred in its box as drawText would centre it.
        const QTextLine line = clockLine_->lineAt(0);
        line.draw(&painter, QPointF(timeRect_.x() + (timeRect_.width() - line.horizontalAdvance()) / 2,
                                    timeRect_.y() + (timeRect_.height() - line.height()) / 2));
    }

    QList<QTextLayout::FormatRange> selections;
    if (selection && selection->second > selection->first) {
        QTextLayout::FormatRange range;
        range.start = selection->first;
        range.length = selection->second - selection->first;
        range.format.setBackground(palette.color(QPalette::Highlight));
        range.format.setForeground(palette.color(QPalette::HighlightedText));
        selections.append(range);
    }
    painter.setPen(CorvelTheme::color(textRoleColor(CorvelTextRole::body), palette));
    const std::optional<QRectF> visible = visibleRect(painter);
    for (const Piece& piece : pieces_) {
        if (piece.lines == 0) {
            break;
        }
        const QPointF at = textRect_.topLeft() + QPointF(0, piece.top);
        // The piece's own lines only: a line it leaves to the next piece is not drawn with it. The gap
        // below them is the piece's too, as a selection's rounded-up line bottom reaches into it.
        QRectF shows(-width_, at.y(), 3 * width_,
                     piece.height + textRoleLineSpacing(CorvelTextRole::body) + 1);
        if (visible) {
            shows &= *visible;
        }
        if (!shows.isValid()) {
            continue;
        }
        const qsizetype end = piece.start + piece.layout->text().size();
        piece.layout->draw(&painter, at, rangesWithin(selections, piece.start, end), shows);
    }
    painter.restore();
}

} // namespace corvel
