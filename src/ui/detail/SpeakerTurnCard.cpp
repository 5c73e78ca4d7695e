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
    text_ = std::make_unique<QTextLayout>(displayText(row.turn.text), textRoleFont(CorvelTextRole::body));
    text_->setFormats(matchFormats(row.turn.text, row.matches, row.selectedMatchID, palette));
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

void SpeakerTurnCard::beginText() {
    if (textInLayout_) {
        text_->endLayout();
    }
    text_->setTextOption(wrappingOption());
    text_->setCacheEnabled(true);
    text_->beginLayout();
    textHeight_ = 0;
    textInLayout_ = true;
}

void SpeakerTurnCard::continueText(std::optional<std::chrono::nanoseconds> budget) {
    const qreal columnWidth = std::max<qreal>(1, width_ - (kPaddingX + kDotSide + kDotSpacing) - kPaddingX);
    const qreal spacing = textRoleLineSpacing(CorvelTextRole::body);
    QElapsedTimer took;
    took.start();
    for (QTextLine line = text_->createLine(); line.isValid(); line = text_->createLine()) {
        textHeight_ = placeLine(line, columnWidth, textHeight_, spacing, text_->lineCount() == 1);
        if (budget && std::chrono::nanoseconds(took.nsecsElapsed()) >= *budget) {
            return;
        }
    }
    text_->endLayout();
    textInLayout_ = false;
}

void SpeakerTurnCard::placeText() {
    const qreal columnX = kPaddingX + kDotSide + kDotSpacing;
    const qreal columnWidth = std::max<qreal>(1, width_ - columnX - kPaddingX);
    textRect_ = QRectF(columnX, kPaddingY + headerHeight_ + kLineGap, columnWidth, textHeight_);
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
    continueText(text_->text().size() > kImmediateLength
                     ? std::optional<std::chrono::nanoseconds>(kStepBudget)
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
    return text_->formats();
}

QString SpeakerTurnCard::shownText() const {
    return text_->text();
}

int SpeakerTurnCard::textPositionAt(const QPointF& point) const {
    const QPointF local = point - textRect_.topLeft();
    if (text_->lineCount() == 0) {
        return 0;
    }
    for (int index = 0; index < text_->lineCount(); ++index) {
        const QTextLine line = text_->lineAt(index);
        if (local.y() < line.rect().bottom() || index == text_->lineCount() - 1) {
            return line.xToCursor(local.x());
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
    if (!visible) {
        text_->draw(&painter, textRect_.topLeft(), selections);
    } else if (visible->isValid()) {
        text_->draw(&painter, textRect_.topLeft(), selections, *visible);
    }
    painter.restore();
}

} // namespace corvel
