/*
 * Draws and measures the rows of the home list, picking layout and height by the row kind the
 * model reports. sizeHint and paint switch over the same kinds, and the heights given by the first
 * must leave room for what the paint methods draw, so a change of spacing touches both. Note rows
 * take their texts from noteTexts, a cache by row number that the model's change signals empty,
 * while pending rows are measured afresh on each paint. Hover, a running mutation and the time
 * pattern are read from a State held by reference; changing it neither repaints nor clears the
 * cache from here.
 */
#include "ui/window/MeetingNotesHomeRowDelegate.h"

#include "foundation/AsyncClock.h"
#include "foundation/LocalizationSupport.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/SymbolImage.h"
#include "ui/shared/PendingMeetingStateBadge.h"
#include "ui/window/MeetingNotesHomeListModel.h"
#include "ui/window/MeetingNotesHomeRowText.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <limits>

namespace corvel {

namespace {

using RowKind = MeetingNotesHomeListModel::RowKind;

RowKind kindOf(const QModelIndex& index) {
    // A missing KindRole value converts to 0 and so reads as whichever kind has that number;
    // callers are expected to pass indexes of this model.
    return static_cast<RowKind>(index.data(MeetingNotesHomeListModel::KindRole).toInt());
}

QColor role(CorvelTheme::Role themeRole, const QPalette& palette) {
    return CorvelTheme::color(themeRole, palette);
}

// More than a few screens of rows: scrolling far only starts the cache again.
constexpr qsizetype kTextCacheRows = 400;

// QStaticText guesses the format by default, so a title such as "<b>Plan</b>" would be drawn bold;
// forcing plain text shows its characters as they are.
QStaticText plainText(const QString& text) {
    QStaticText shaped(text);
    shaped.setTextFormat(Qt::PlainText);
    return shaped;
}

} // namespace

// The model, state, defaults and clock are kept as references and must outlive the delegate. The
// fonts are declared before the line heights in the class, so they are ready when the heights are
// measured from them.
MeetingNotesHomeRowDelegate::MeetingNotesHomeRowDelegate(const MeetingNotesHomeListModel& model,
                                                         const State& state, const UserDefaults& defaults,
                                                         const AsyncClock& clock, QObject* parent)
    : QStyledItemDelegate(parent)
    , model_(model)
    , state_(state)
    , defaults_(defaults)
    , clock_(clock)
    , titleFont_(textRoleFont(CorvelTextRole::largeControl))
    , metaFont_(textRoleFont(CorvelTextRole::footnote))
    , timeFont_(textRoleFont(CorvelTextRole::meta))
    , headerFont_(textRoleFont(CorvelTextRole::heading))
    , titleLineHeight_(QFontMetrics(titleFont_).height())
    , metaLineHeight_(QFontMetrics(metaFont_).height())
    , headerLineHeight_(QFontMetrics(headerFont_).height()) {
    // Rows are numbered anew by every change of the model.
    const auto forget = [this] { forgetTexts(); };
    // Passing `this` as the context ends the connections when the delegate is destroyed, so the
    // lambda cannot run on a dead object.
    connect(&model_, &QAbstractItemModel::modelReset, this, forget);
    connect(&model_, &QAbstractItemModel::layoutChanged, this, forget);
    connect(&model_, &QAbstractItemModel::rowsInserted, this, forget);
    connect(&model_, &QAbstractItemModel::rowsRemoved, this, forget);
    connect(&model_, &QAbstractItemModel::dataChanged, this, forget);
}

MeetingNotesHomeRowDelegate::~MeetingNotesHomeRowDelegate() = default;

QString MeetingNotesHomeRowDelegate::metadataText(int row) const {
    const MeetingNoteItem* item = model_.note(row);
    return item == nullptr ? QString() : MeetingNotesHomeRowText::metadataText(*item, defaults_);
}

// The stored date is turned to local time before its time of day is taken. The pattern is read
// from the state at call time, so texts already cached keep the old pattern until forgetTexts
// runs.
QString MeetingNotesHomeRowDelegate::timeText(int row) const {
    const MeetingNoteItem* item = model_.note(row);
    if (item == nullptr) {
        return {};
    }
    return QLocale::system().toString(item->displayDate.toLocalTime().time(), state_.timePattern);
}

// The clock is read anew on each call, so the line may change with time although the model has
// not; this is why the result is not kept with the note texts.
QString MeetingNotesHomeRowDelegate::pendingSubtitle(int row) const {
    const PendingMeeting* meeting = model_.meeting(row);
    return meeting == nullptr ? QString()
                              : MeetingNotesHomeRowText::pendingSubtitle(*meeting, clock_.now(), defaults_);
}

int MeetingNotesHomeRowDelegate::messageHeight(const QString& text) const {
    const QFontMetrics metrics(metaFont_);
    // The height of 100000 lets the text wrap freely, so only the width limits it. With a content
    // width of 600 the lines wrap at 580; the floor of 40 keeps a very narrow list from giving a
    // zero or negative width.
    const QRect bounds = metrics.boundingRect(
        QRect(0, 0, std::max(40, contentWidth_ - 2 * kPaddingH), 100000), Qt::TextWordWrap, text);
    return bounds.height() + 6;
}

// Uses the line heights measured in the constructor, so notes and headers need no font metrics
// here; message rows are the exception, as their height depends on how the text wraps.
QSize MeetingNotesHomeRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const int twoLines = titleLineHeight_ + kLineSpacing + metaLineHeight_;
    int height = 0;
    switch (kindOf(index)) {
    case RowKind::errorMessage:
    case RowKind::warningMessage:
        height = messageHeight(index.data(Qt::DisplayRole).toString());
        break;
    case RowKind::pendingHeader:
    case RowKind::dayHeader:
        // A note or pending row above already ends in kRowGap, so 26 more pixels make up the
        // section gap of 28. A leading header has nothing above it to stand apart from.
        height = (index.data(MeetingNotesHomeListModel::LeadingRole).toBool() ? 0 : kSectionGap - kRowGap) +
                 headerLineHeight_ + kHeaderGap;
        break;
    case RowKind::pendingMeeting:
        // The taller of icon box and text decides: lines of 20 and 15 give 38 with their spacing,
        // which beats the box of 36, so the row is 18 + 38 + 2 = 58 high.
        height = 2 * kPaddingV + std::max(kIconBox, twoLines) + kRowGap;
        break;
    case RowKind::note:
        height = 2 * kPaddingV + twoLines + kRowGap;
        break;
    }
    return {contentWidth_, height};
}

// Takes off the gap that sizeHint added below notes and pending rows, so the highlight, the
// contents and the menu area are placed in the visible row.
QRect MeetingNotesHomeRowDelegate::rowRect(const QRect& itemRect, const QModelIndex& index) const {
    const RowKind rowKind = kindOf(index);
    if (rowKind == RowKind::note || rowKind == RowKind::pendingMeeting) {
        return itemRect.adjusted(0, 0, 0, -kRowGap);
    }
    return itemRect;
}

QRect MeetingNotesHomeRowDelegate::menuRect(const QRect& itemRect, const QModelIndex& index) const {
    if (kindOf(index) != RowKind::note) {
        return {};
    }
    const QRect row = rowRect(itemRect, index);
    // QRect::right() is the last pixel inside, hence the + 1. A row from 0 to 599 gives a left
    // edge of 568, so the square covers 568 to 589 and leaves 10 pixels free after it.
    return {row.right() - kMenuTrailing - kMenuSide + 1, row.center().y() - kMenuSide / 2, kMenuSide,
            kMenuSide};
}

void MeetingNotesHomeRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    // The paint methods change font, pen and brush without putting them back; this save and the
    // restore at the end keep those changes from reaching the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    switch (kindOf(index)) {
    case RowKind::errorMessage:
    case RowKind::warningMessage:
        paintMessage(*painter, option, index);
        break;
    case RowKind::pendingHeader:
    case RowKind::dayHeader:
        paintHeader(*painter, option, index);
        break;
    case RowKind::pendingMeeting:
        paintPending(*painter, option, index);
        break;
    case RowKind::note:
        paintNote(*painter, option, index);
        break;
    }
    painter->restore();
}

void MeetingNotesHomeRowDelegate::paintMessage(QPainter& painter, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const {
    const bool isError = kindOf(index) == RowKind::errorMessage;
    painter.setFont(metaFont_);
    painter.setPen(role(isError ? CorvelTheme::Role::error : CorvelTheme::Role::warning, option.palette));
    // Wraps at the item's own width less the padding, while messageHeight wraps at contentWidth_;
    // the two must agree or the text may need more lines than the row has room for.
    painter.drawText(option.rect.adjusted(kPaddingH, 0, -kPaddingH, 0), Qt::TextWordWrap | Qt::AlignLeft,
                     index.data(Qt::DisplayRole).toString());
}

void MeetingNotesHomeRowDelegate::paintHeader(QPainter& painter, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const {
    painter.setFont(headerFont_);
    painter.setPen(role(CorvelTheme::Role::textMuted, option.palette));
    const QFontMetrics metrics(headerFont_);
    // Placed from the bottom up, so the section gap falls above the text. In a 54 pixel item with
    // a 20 pixel line, the line starts at 26 and leaves 8 pixels below it.
    const QRect line(option.rect.left() + kPaddingH, option.rect.bottom() - kHeaderGap - metrics.height() + 1,
                     option.rect.width() - 2 * kPaddingH, metrics.height());
    painter.drawText(
        line, Qt::AlignLeft | Qt::AlignVCenter,
        metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, line.width()));
}

void MeetingNotesHomeRowDelegate::paintNote(QPainter& painter, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
    const QRect row = rowRect(option.rect, index);
    // Matched by ID and not by row number, so the highlight stays with its row when rows above are
    // added or removed.
    const bool hovered = index.data(MeetingNotesHomeListModel::RowIDRole).toString() == state_.hoveredID;
    if (hovered || (option.state & QStyle::State_HasFocus) != 0) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(row), kRowRadius, kRowRadius);
        painter.fillPath(shape, role(CorvelTheme::Role::surfaceRaised, option.palette));
        if ((option.state & QStyle::State_HasFocus) != 0) {
            painter.setPen(QPen(role(CorvelTheme::Role::accent, option.palette), 2));
            // drawPath also fills with the current brush, so the focus outline has to be drawn
            // before the brush for the dots is set below.
            painter.drawPath(shape);
        }
    }
    const QRect inner = row.adjusted(kPaddingH, kPaddingV, -kPaddingH, -kPaddingV);
    // The reference points into the cache and holds until the next noteTexts or forgetTexts call,
    // so neither may be called while this row is being drawn.
    const NoteTexts& texts = noteTexts(index, inner);
    const QFontMetrics timeMetrics(timeFont_);
    // With inner ending at 589 and a time 40 wide, the time covers 516 to 555, which leaves 12
    // pixels before the menu square at 568.
    const QRect timeRect(inner.right() - kTimeTrailing - texts.timeWidth + 1, inner.top(), texts.timeWidth,
                         inner.height());
    // Each font set here must be the one noteTexts prepared the text with, otherwise QStaticText
    // lays the text out again while drawing.
    painter.setFont(timeFont_);
    painter.setPen(role(CorvelTheme::Role::textMuted, option.palette));
    // drawStaticText takes the top left corner and knows no alignment, so the vertical centring is
    // worked out by hand.
    painter.drawStaticText(
        QPointF(timeRect.left(), timeRect.top() + (timeRect.height() - timeMetrics.height()) / 2.0),
        texts.time);

    const QFontMetrics titleMetrics(titleFont_);
    const QFontMetrics metaMetrics(metaFont_);
    painter.setFont(titleFont_);
    painter.setPen(role(CorvelTheme::Role::text, option.palette));
    painter.drawStaticText(inner.topLeft(), texts.title);

    // As wide as the drawn metadata and not the whole column, so that its right edge tells where
    // the pin goes.
    const QRect metaRect(inner.left(), inner.top() + titleMetrics.height() + kLineSpacing,
                         texts.metadataWidth, metaMetrics.height());
    painter.setFont(metaFont_);
    painter.setPen(role(CorvelTheme::Role::textMuted, option.palette));
    painter.drawStaticText(metaRect.topLeft(), texts.metadata);
    const MeetingNoteItem* item = model_.note(index.row());
    if (item != nullptr && item->isPinnedForOffline) {
        const int pinSide = metaMetrics.height() - 2;
        // right() is the last pixel of the text, so + 8 leaves a gap of 7, the same 7 that
        // noteTexts sets aside for a pinned row. Change them together.
        SymbolImage::paint(painter, QRectF(metaRect.right() + 8, metaRect.top() + 1, pinSide, pinSide),
                           QStringLiteral("pin.fill"), role(CorvelTheme::Role::textMuted, option.palette));
    }

    // The ⋯ mark stands upright; faded while a note mutation runs, as the menu then does not open.
    const QRect menu = menuRect(option.rect, index);
    QColor dots = role(CorvelTheme::Role::textMuted, option.palette);
    if (state_.isMutatingNote) {
        dots.setAlphaF(dots.alphaF() * 0.4);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(dots);
    for (int dot = -1; dot <= 1; ++dot) {
        // Centres lie 4.5 apart with a radius of 1.6, so the mark is about 12 pixels high inside
        // the 22 pixel square.
        painter.drawEllipse(QPointF(menu.center().x() + 0.5, menu.center().y() + 0.5 + dot * 4.5), 1.6, 1.6);
    }
}

const MeetingNotesHomeRowDelegate::NoteTexts&
MeetingNotesHomeRowDelegate::noteTexts(const QModelIndex& index, const QRect& inner) const {
    // An entry serves only the width it was elided for; after a resize the lookup falls through
    // and the insert at the end replaces the row's old entry.
    const auto found = noteTexts_.constFind(index.row());
    if (found != noteTexts_.cend() && found->rowWidth == inner.width()) {
        return *found;
    }
    // Empties the whole cache instead of choosing rows to drop. This has to come before the
    // insert, so that the returned reference is to a live entry.
    if (noteTexts_.size() >= kTextCacheRows) {
        noteTexts_.clear();
    }
    NoteTexts texts;
    texts.rowWidth = inner.width();
    // The time is never elided and is measured first, because the widths of title and metadata are
    // what it leaves over.
    texts.time = elidedLine(timeText(index.row()), timeFont_, std::numeric_limits<int>::max());
    texts.timeWidth = qRound(texts.time.size().width());

    // With inner from 10 to 589 and a time 40 wide, textRight is 496 and the title gets 486
    // pixels, ending 20 before the time at 516. The clamp to 0 covers rows too narrow for any
    // title.
    const int textRight = inner.right() - kTimeTrailing - texts.timeWidth + 1 - kMinimumSpacer;
    const int titleWidth = std::max(0, textRight - inner.left());
    texts.title = elidedLine(index.data(Qt::DisplayRole).toString(), titleFont_, titleWidth);

    const MeetingNoteItem* item = model_.note(index.row());
    const bool pinned = item != nullptr && item->isPinnedForOffline;
    const int pinSide = metaLineHeight_ - 2;
    const int metaWidth = std::max(0, titleWidth - (pinned ? pinSide + 7 : 0));
    // simplified() turns line breaks and runs of spaces into single spaces, so a preview of
    // several lines fits on one.
    texts.metadata = elidedLine(metadataText(index.row()).simplified(), metaFont_, metaWidth);
    texts.metadataWidth = qRound(texts.metadata.size().width());
    return *noteTexts_.insert(index.row(), texts);
}

QStaticText MeetingNotesHomeRowDelegate::elidedLine(const QString& text, const QFont& font, int width) {
    // Shaped once, here, and kept for every paint; measured from that shaping. Only a line too wide is
    // shaped again, as its elided text. A space at the end counts for eliding but not in a line's
    // drawn width, and a line break makes more than one line: such texts take the long way.
    QStaticText line = plainText(text);
    line.prepare(QTransform(), font);
    const bool plainWidth = !text.isEmpty() && !text.back().isSpace() && !text.contains(QLatin1Char('\n'));
    if (!plainWidth || line.size().width() > width) {
        // setText keeps the plain text format chosen above but drops the shaping, so the line has
        // to be prepared again.
        line.setText(QFontMetrics(font).elidedText(text, Qt::ElideRight, width));
        line.prepare(QTransform(), font);
    }
    return line;
}

void MeetingNotesHomeRowDelegate::paintPending(QPainter& painter, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const {
    const PendingMeeting* meeting = model_.meeting(index.row());
    if (meeting == nullptr) {
        return;
    }
    const QRect row = rowRect(option.rect, index);
    const bool hovered = index.data(MeetingNotesHomeListModel::RowIDRole).toString() == state_.hoveredID;
    if (hovered || (option.state & QStyle::State_HasFocus) != 0) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(row), kRowRadius, kRowRadius);
        painter.fillPath(shape, role(CorvelTheme::Role::surfaceRaised, option.palette));
        if ((option.state & QStyle::State_HasFocus) != 0) {
            painter.setPen(QPen(role(CorvelTheme::Role::accent, option.palette), 2));
            painter.drawPath(shape);
        }
    }
    const QRect inner = row.adjusted(kPaddingH, kPaddingV, -kPaddingH, -kPaddingV);
    // One presentation supplies symbol, tint and title, so the box at the left and the badge at
    // the right show the same state.
    const PendingMeetingStatusPresentation status = PendingMeetingStatusPresentation::of(*meeting, defaults_);

    // The state box: the symbol-only badge centred in a raised, bordered square.
    const QRect box(inner.left(), inner.center().y() - kIconBox / 2, kIconBox, kIconBox);
    QPainterPath boxShape;
    // The half pixel inset puts the 1 pixel border on pixel centres, which keeps its straight
    // sides sharp and inside the box.
    boxShape.addRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    painter.fillPath(boxShape, role(CorvelTheme::Role::surfaceRaised, option.palette));
    painter.setPen(QPen(role(CorvelTheme::Role::border, option.palette), 1));
    painter.drawPath(boxShape);
    const QColor tint = role(status.tint, option.palette);
    QColor wash = tint;
    wash.setAlphaF(0.12F);
    // The symbol-only badge: the tinted symbol in a 24 x 24 circle, centred in the box.
    const QRectF circle(box.center().x() - 11.5, box.center().y() - 11.5, 24, 24);
    painter.setPen(Qt::NoPen);
    painter.setBrush(wash);
    painter.drawEllipse(circle);
    // Six pixels off each side of the 24 pixel circle leave a 12 pixel symbol.
    SymbolImage::paint(painter, circle.adjusted(6, 6, -6, -6), status.symbol, tint);

    // The titled badge at the trailing edge: symbol and title on a tinted capsule.
    const QFont badgeFont = textRoleFont(CorvelTextRole::badge);
    const QFontMetrics badgeMetrics(badgeFont);
    const int symbolSide = badgeMetrics.height() - 2;
    // The badge is sized to its full title and never elided; the meeting's title and state line
    // share what is left.
    const int badgeWidth = 2 * PendingMeetingStateBadge::kHorizontalPadding + symbolSide +
                           PendingMeetingStateBadge::kSpacing + badgeMetrics.horizontalAdvance(status.title);
    const int badgeHeight = 2 * PendingMeetingStateBadge::kVerticalPadding + badgeMetrics.height();
    const QRect badge(inner.right() - badgeWidth + 1, inner.center().y() - badgeHeight / 2, badgeWidth,
                      badgeHeight);
    // No pen has been set since the circle was drawn, so the capsule has no outline.
    painter.setBrush(wash);
    painter.drawRoundedRect(QRectF(badge), badgeHeight / 2.0, badgeHeight / 2.0);
    const int symbolLeft = badge.left() + PendingMeetingStateBadge::kHorizontalPadding;
    SymbolImage::paint(painter,
                       QRectF(symbolLeft, badge.center().y() - symbolSide / 2.0, symbolSide, symbolSide),
                       status.symbol, tint);
    painter.setFont(badgeFont);
    painter.setPen(tint);
    painter.drawText(QRect(symbolLeft + symbolSide + PendingMeetingStateBadge::kSpacing, badge.top(),
                           badge.right() - symbolLeft - symbolSide, badge.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, status.title);
    const QPoint badgeAt = badge.topLeft();

    const int textLeft = box.right() + 1 + kSpacing;
    // Keeps 20 pixels clear before the badge. A wide badge can bring this left of textLeft, which
    // the clamp below turns into a width of 0.
    const int textRight = badgeAt.x() - kMinimumSpacer;
    const QFontMetrics titleMetrics(titleFont_);
    const QFontMetrics metaMetrics(metaFont_);
    // Title and state line are centred as one block: 20 + 3 + 15 = 38 starts 19 above the middle
    // of the row.
    const int block = titleMetrics.height() + kLineSpacing + metaMetrics.height();
    const QRect titleRect(textLeft, inner.center().y() - block / 2, std::max(0, textRight - textLeft),
                          titleMetrics.height());
    painter.setFont(titleFont_);
    painter.setPen(role(CorvelTheme::Role::text, option.palette));
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(meeting->title, Qt::ElideRight, titleRect.width()));
    const QRect lineRect(textLeft, titleRect.bottom() + 1 + kLineSpacing, titleRect.width(),
                         metaMetrics.height());
    painter.setFont(metaFont_);
    painter.setPen(role(CorvelTheme::Role::textMuted, option.palette));
    // The state line may be an error message with line breaks, so it is simplified before it is
    // elided to one line.
    painter.drawText(
        lineRect, Qt::AlignLeft | Qt::AlignVCenter,
        metaMetrics.elidedText(pendingSubtitle(index.row()).simplified(), Qt::ElideRight, lineRect.width()));
}

} // namespace corvel
