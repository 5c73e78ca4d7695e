/*
 * Checks the card that lays out and paints one speaker turn: its colours, its clock, its match
 * highlights, the text it shows and its geometry after a new layout. Cards are built from rows
 * made by turnRow, and the simpler cases compare what a card reports with literal values. The
 * later ones compare it with a second rendering, either a freshly made card or plain QPainter and
 * QTextLayout calls, pixel for pixel. Those hold only while both sides use the same palette, font
 * role and spacing. A long turn needs layOutMore called until it returns true before its height
 * and positions are final.
 */
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/detail/SpeakerTurnCard.h"
#include "ui/shared/MeetingNoteTextView.h"

#include "notes/MeetingNoteDetail.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>

using namespace corvel;

namespace {

// By default the turn starts at second 1, has no end and can be sought, so its time is shown with
// the seek padding. Passing std::nullopt for the start leaves the end as the only time, or no time
// at all.
TranscriptTableRow turnRow(const QString& text, std::optional<double> start = 1.0,
                           std::optional<double> end = {}) {
    TranscriptTableRow row;
    row.kind = TranscriptTableRow::Kind::turn;
    row.turn = SpeakerTurn{QStringLiteral("Ayu"), text, start, end};
    row.turnIndex = 0;
    row.canSeek = true;
    return row;
}

// Location and length count the UTF-16 units of the turn's text, as QString does. Nothing is
// checked here, so the cases below can pass negative and overflowing ranges.
TranscriptSearchMatch matchAt(qsizetype location, qsizetype length, qsizetype index) {
    TranscriptSearchMatch match;
    match.segmentID = QStringLiteral("text-0");
    match.location = location;
    match.length = length;
    match.matchIndex = index;
    return match;
}

} // namespace

TEST(SpeakerTurnCardTest, SpeakerColoursRepeatEveryEightAndIgnoreTheSign) {
    // An index is reduced to the remainder of its magnitude by 8: 9 gives 1, and -15 gives 7
    // because 15 = 8 + 7. The smallest int has no positive counterpart, so negating it would
    // overflow; its magnitude, 2 to the power 31, is a multiple of 8, hence colour 0.
    const QList<std::pair<int, int>> same{{9, 1},  {-3, 3},  {8, 0},
                                          {-8, 0}, {-15, 7}, {std::numeric_limits<int>::min(), 0}};
    for (const auto& [index, expected] : same) {
        EXPECT_EQ(SpeakerTurnCard::speakerColor(index), SpeakerTurnCard::speakerColor(expected)) << index;
    }
    const QColor first = SpeakerTurnCard::speakerColor(0);
    // QColor keeps its components as integers, so the fractions read back can differ slightly from
    // those set; the margin of 0.01 absorbs that.
    EXPECT_NEAR(first.hsvHueF(), 0.58, 0.01);
    EXPECT_NEAR(first.hsvSaturationF(), 0.62, 0.01);
    EXPECT_NEAR(first.valueF(), 0.80, 0.01);
    EXPECT_EQ(first.alpha(), 255);
}

TEST(SpeakerTurnCardTest, ClocksRoundDownAndTurnsShowTheirStartElseTheirEnd) {
    // Seconds are cut, not rounded: 65.9 is one minute and 5 whole seconds, and 3599.5 stays at
    // 59:59. Hours appear from 3600 on without a leading zero, and the minutes keep two digits.
    // Negative, NaN and infinite times give 00:00; the last two have to be caught before any
    // conversion to an integer, which is undefined for them.
    const QList<std::pair<double, QString>> clocks{
        {0, "00:00"},
        {59.99, "00:59"},
        {65.9, "01:05"},
        {3599.5, "59:59"},
        {3600, "1:00:00"},
        {3725, "1:02:05"},
        {36000, "10:00:00"},
        {-5, "00:00"},
        {std::nan(""), "00:00"},
        {std::numeric_limits<double>::infinity(), "00:00"},
    };
    const QPalette palette = QApplication::palette();
    for (const auto& [time, clock] : clocks) {
        const SpeakerTurnCard card(turnRow(QStringLiteral("Hello"), time), 400, palette);
        EXPECT_EQ(card.clockText(), clock) << time;
    }
    // With no start the end stands in for it. The clock cuts 42.5 to 00:42, while displayTime
    // keeps the fraction.
    const SpeakerTurnCard endOnly(turnRow(QStringLiteral("Hi"), std::nullopt, 42.5), 400, palette);
    EXPECT_EQ(endOnly.clockText(), QStringLiteral("00:42"));
    EXPECT_EQ(SpeakerTurnCard::displayTime(endOnly.row().turn), 42.5);
    const SpeakerTurnCard untimed(turnRow(QStringLiteral("Hi"), std::nullopt, std::nullopt), 400, palette);
    EXPECT_TRUE(untimed.timeRect().isEmpty());

    // The seek padding adds 12 by 6; the tint does not change the size.
    TranscriptTableRow plain = turnRow(QStringLiteral("Hello"));
    plain.canSeek = false;
    const SpeakerTurnCard withSeek(turnRow(QStringLiteral("Hello")), 400, palette);
    const SpeakerTurnCard without(plain, 400, palette);
    // Both cards show the same clock, so its own size cancels in the subtraction and the padding
    // alone is left. The margin covers floating-point rounding.
    EXPECT_NEAR(withSeek.timeRect().width() - without.timeRect().width(), 12, 0.01);
    EXPECT_NEAR(withSeek.timeRect().height() - without.timeRect().height(), 6, 0.01);
    TranscriptTableRow active = turnRow(QStringLiteral("Hello"));
    active.isActive = true;
    EXPECT_EQ(SpeakerTurnCard(active, 400, palette).height(), withSeek.height());
}

TEST(SpeakerTurnCardTest, MatchesPaintExactlyTheirCharactersAndNothingThatDoesNotFit) {
    // In units, the first emoji fills 3 and 4, the two words start at 6 and 16, and the last emoji
    // fills 20 and 21, which makes the size 22.
    const QString text = QStringLiteral("Hi \U0001F600 team, the team\U0001F600");
    const qsizetype first = text.indexOf(QStringLiteral("team"));
    const qsizetype second = text.lastIndexOf(QStringLiteral("team"));
    ASSERT_EQ(first, 6); // the emoji counts as two units
    struct Case {
        const char* name;
        TranscriptSearchMatch match;
        bool painted;
    };
    // A range is refused when either edge falls between the two halves of an emoji: 4 lies inside
    // the first one, and 16 + 5 = 21 inside the last. The case past the end asks for 21 to 23 in a
    // text of 22. The overflowing one starts at 2 with the largest length, so a check that adds
    // location and length would overflow; the length has to be compared with what remains.
    const QList<Case> cases{
        {"after an emoji", matchAt(first, 4, 0), true},
        {"the second", matchAt(second, 4, 1), true},
        {"an emoji itself", matchAt(3, 2, 2), true},
        {"splitting a surrogate at its start", matchAt(4, 3, 3), false},
        {"splitting a surrogate at its end", matchAt(second, 5, 4), false},
        {"past the end", matchAt(text.size() - 1, 2, 5), false},
        {"negative", matchAt(-1, 2, 6), false},
        {"overflowing", matchAt(2, std::numeric_limits<qsizetype>::max(), 7), false},
    };
    const QPalette palette = QApplication::palette();
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        TranscriptTableRow row = turnRow(text);
        row.matches = {item.match};
        const SpeakerTurnCard card(row, 400, palette);
        const QList<QTextLayout::FormatRange> formats = card.textFormats();
        // This must be an ASSERT, because formats[0] is read next and an empty list has no such
        // element.
        ASSERT_EQ(formats.size(), item.painted ? 1 : 0);
        if (item.painted) {
            EXPECT_EQ(text.mid(formats[0].start, formats[0].length),
                      text.mid(item.match.location, item.match.length));
        }
    }

    // Two matches, the second selected: accent and underlined; the other yellow, no underline.
    TranscriptTableRow row = turnRow(text);
    row.matches = {matchAt(first, 4, 0), matchAt(second, 4, 1)};
    // The selected match is named by its id, not by its place in the list. Reading the id from the
    // match already in the row keeps the two in agreement whatever form the id takes.
    row.selectedMatchID = row.matches[1].id();
    const QList<QTextLayout::FormatRange> formats = SpeakerTurnCard(row, 400, palette).textFormats();
    ASSERT_EQ(formats.size(), 2);
    EXPECT_EQ(formats[0].format.background().color(), MeetingNoteTextView::matchColor(palette));
    EXPECT_FALSE(formats[0].format.fontUnderline());
    EXPECT_EQ(formats[1].format.background().color(), MeetingNoteTextView::selectedMatchColor(palette));
    EXPECT_TRUE(formats[1].format.fontUnderline());
    // A selected id of another turn selects nothing here.
    row.selectedMatchID = QStringLiteral("text-9-0-4-3");
    for (const QTextLayout::FormatRange& range : SpeakerTurnCard(row, 400, palette).textFormats()) {
        EXPECT_FALSE(range.format.fontUnderline());
    }
}

TEST(SpeakerTurnCardTest, TextIsShownAsTyped) {
    const QPalette palette = QApplication::palette();
    // Tags, an entity and Markdown marks would each change if the text were read as rich text, so
    // equality shows that none of them is interpreted.
    const QString typed = QStringLiteral("<b>x</b> &amp; [link](corvel://t) *y*");
    const SpeakerTurnCard card(turnRow(typed), 400, palette);
    EXPECT_EQ(card.shownText(), typed);
    // Line breaks keep every offset, so matches after them still land.
    const SpeakerTurnCard broken(turnRow(QStringLiteral("a\r\nb\nc")), 400, palette);
    // The six units are a, CR, LF, b, LF and c. Folding CR LF into one break would give 5 and move
    // the matches after it one place to the left.
    EXPECT_EQ(broken.shownText().size(), 6);
}

// A width change lays a cached card out again instead of making a new one: it must look exactly like a
// card made at that width, narrower and wider, with a name that wraps and a match painted in.
TEST(SpeakerTurnCardTest, ACardLaidOutAgainAtAnotherWidthLooksLikeOneMadeAtThatWidth) {
    const QPalette palette = QApplication::palette();
    TranscriptTableRow row =
        turnRow(QStringLiteral("Right, so the launch moves a week and we tell the "
                               "customers on Monday, with the budget review after that."),
                3725);
    row.turn.speaker = QStringLiteral("Ayu Kusumawardhani from the regional office");
    // Units 14 to 19 are the word "launch", so the highlight has to follow that word to whichever
    // line it wraps onto.
    row.matches = {matchAt(14, 6, 0)};
    // The image is 760 wide, more than the widest card of 720, so nothing is cut off at the right,
    // and two cards of equal height give images of equal size. The origin of 1, 1 and the two
    // extra rows leave a margin. The active opacity and the pair are passed so that what they add
    // to the picture is compared too.
    const auto painted = [&palette](const SpeakerTurnCard& card) {
        QImage image(760, static_cast<int>(std::ceil(card.height())) + 2,
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        card.paint(painter, QPointF(1, 1), palette, SpeakerTurnCard::kActiveOpacity, std::pair{2, 9});
        return image;
    };
    SpeakerTurnCard reused(row, 500, palette);
    // One card goes through all the widths, so each layout starts from what the last one left: it
    // widens from 160 to 720, shrinks to 60, takes a fractional width and returns to the 500 it
    // was made with. Anything kept from an earlier width would show against the fresh card.
    for (const qreal width : {160.0, 720.0, 60.0, 333.5, 500.0}) {
        SCOPED_TRACE(width);
        reused.setWidth(width);
        const SpeakerTurnCard fresh(row, width, palette);
        EXPECT_EQ(reused.width(), width);
        EXPECT_EQ(reused.height(), fresh.height());
        EXPECT_EQ(reused.textRect(), fresh.textRect());
        EXPECT_EQ(reused.timeRect(), fresh.timeRect());
        // The point lies one unit inside the bottom right corner, in the last line, whose content
        // depends on every break before it.
        EXPECT_EQ(reused.textPositionAt(fresh.textRect().bottomRight() - QPointF(1, 1)),
                  fresh.textPositionAt(fresh.textRect().bottomRight() - QPointF(1, 1)));
        EXPECT_EQ(painted(reused), painted(fresh));
    }
}

// The turn's time is laid out once with the card, not at each paint; it must look as the painter's own
// centred line of text did, with and without the pressable padding, for short and long clocks.
TEST(SpeakerTurnCardTest, TheTimeIsDrawnAsAPaintersCentredLineWouldBe) {
    const QPalette palette = QApplication::palette();
    // The clocks are 00:05, 1:02:05 and 10:00:00, so texts of 5, 7 and 8 characters are centred.
    for (const double time : {5.0, 3725.0, 36000.0}) {
        for (const bool canSeek : {true, false}) {
            SCOPED_TRACE(std::to_string(time) + (canSeek ? " pressable" : " plain"));
            TranscriptTableRow row = turnRow(QStringLiteral("Agreed."), time);
            row.canSeek = canSeek;
            const SpeakerTurnCard card(row, 400, palette);
            // With a fractional origin the text does not start on a whole pixel, so any rounding
            // of its position that differs from the painter's would show.
            const QPointF origin(3.25, 2.5);
            // toAlignedRect grows outward to whole pixels, so the box also holds the pixels that
            // the time's edges cover in part.
            const QRect box = card.timeRect().translated(origin).toAlignedRect();
            QImage drawn(420, static_cast<int>(std::ceil(card.height())) + 6,
                         QImage::Format_ARGB32_Premultiplied);
            drawn.fill(Qt::white);
            {
                // The enclosing block destroys the painter, which ends the painting, before the
                // image is read.
                QPainter painter(&drawn);
                card.paint(painter, origin, palette, 0);
            }
            QImage expected(drawn.size(), QImage::Format_ARGB32_Premultiplied);
            expected.fill(Qt::white);
            {
                QPainter painter(&expected);
                // Moving the painter instead of the rectangle lets timeRect be used in the card's
                // own coordinates below.
                painter.translate(origin);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(CorvelTheme::color(CorvelTheme::Role::textMuted, palette));
                painter.setFont(textRoleFont(CorvelTextRole::timestamp));
                painter.drawText(card.timeRect(), Qt::AlignCenter | Qt::TextSingleLine, card.clockText());
            }
            // The box alone is compared, because the card also paints the turn's text, which the
            // reference does not draw.
            EXPECT_EQ(drawn.copy(box), expected.copy(box));
        }
    }
}

// A turn too long to lay out at once is laid out over steps, and a width change on the way starts it
// again; finished, it must be exactly the single layout of the whole text at its width: the run of
// `*` and `[` has no place to break, so its lines are the ones a layout breaking anywhere makes, and
// the words after it wrap at word boundaries. It is painted as that layout would be too, with matches
// that run across where its layouts are cut, and no line drawn twice.
TEST(SpeakerTurnCardTest, ALongTurnLaidOutInStepsEndsAsTheLayoutOfTheWholeText) {
    const QPalette palette = QApplication::palette();
    QString text;
    // This gives 4000 copies of 5 units, 20000 in all. The text has to stay longer than
    // kImmediateLength and reach beyond the second match below, so raising those constants may
    // mean a longer run here.
    while (text.size() < 20000) {
        text += QStringLiteral("*[**[");
    }
    text += QStringLiteral(" and then the launch moves a week, we tell the customers on Monday.\nDone.");
    TranscriptTableRow row = turnRow(text);
    // The first match starts 20 units before kPieceLength and ends 40 after it. The second starts
    // 5 units after three times that length.
    row.matches = {matchAt(SpeakerTurnCard::kPieceLength - 20, 60, 0),
                   matchAt(3 * SpeakerTurnCard::kPieceLength + 5, 4, 1)};
    // Counts the calls that left work to do, so 0 means the first call finished the card. The loop
    // has no limit of its own and relies on each call making progress.
    const auto finish = [](SpeakerTurnCard& card) {
        int steps = 0;
        while (!card.layOutMore(SpeakerTurnCard::kStepBudget)) {
            ++steps;
        }
        return steps;
    };
    // Lays out the same shown text, formats and wrap mode as a single QTextLayout at the card's
    // text width, then compares height, hit positions and pixels. The card must be finished first,
    // or its height covers only part of the text.
    const auto expectWholeLayout = [&text, &palette](const SpeakerTurnCard& card) {
        QTextLayout whole(SpeakerTurnCard::displayText(text), textRoleFont(CorvelTextRole::body));
        whole.setFormats(card.textFormats());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        whole.setTextOption(option);
        const qreal spacing = textRoleLineSpacing(CorvelTextRole::body);
        qreal top = 0;
        whole.beginLayout();
        for (QTextLine line = whole.createLine(); line.isValid(); line = whole.createLine()) {
            line.setLineWidth(card.textRect().width());
            // lineCount already includes the line just created, so 1 means the first line, which
            // has no spacing above it. With n lines the total is their heights plus n - 1
            // spacings.
            top += whole.lineCount() == 1 ? 0 : spacing;
            line.setPosition(QPointF(0, top));
            top += line.height();
        }
        whole.endLayout();
        EXPECT_EQ(card.textRect().height(), top);
        // Lines at both ends and in the middle are sampled; an error in the line positions that
        // adds up would be largest in the last ones.
        for (const int index : {0, 1, whole.lineCount() / 2, whole.lineCount() - 2, whole.lineCount() - 1}) {
            const QTextLine line = whole.lineAt(index);
            // The point is half a unit inside the line's natural end and at half its height. The
            // card has to find the line from y, then agree with that line's own xToCursor on the
            // character.
            const QPointF end(line.naturalTextWidth() - 0.5, line.y() + line.height() / 2);
            EXPECT_EQ(card.textPositionAt(card.textRect().topLeft() + end), line.xToCursor(end.x())) << index;
        }

        const QSize size(static_cast<int>(std::ceil(card.width())),
                         static_cast<int>(std::ceil(card.height())));
        QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::white);
        {
            QPainter painter(&drawn);
            card.paint(painter, QPointF(0, 0), palette, 0);
        }
        QImage expected(size, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::white);
        {
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(CorvelTheme::color(textRoleColor(CorvelTextRole::body), palette));
            whole.draw(&painter, card.textRect().topLeft());
        }
        // Rounding outward can pass the image's edge, so the column is cut to the image. It leaves
        // out what the card paints beside the text, which the reference lacks.
        const QRect column = card.textRect().toAlignedRect() & drawn.rect();
        EXPECT_TRUE(drawn.copy(column) == expected.copy(column))
            << "the text is painted as one layout paints it";
    };

    SpeakerTurnCard card(row, 500, palette);
    EXPECT_FALSE(card.isLaidOut()) << "a turn this long is not laid out whole at once";
    const qreal started = card.height();
    // More than 0 means at least one call returned with work left, so the layout really was spread
    // over several calls.
    EXPECT_GT(finish(card), 0);
    EXPECT_TRUE(card.isLaidOut());
    EXPECT_GT(card.height(), started) << "the card grows as its lines are laid out";
    expectWholeLayout(card);

    card.setWidth(333);
    EXPECT_FALSE(card.isLaidOut());
    // One step at 333 leaves the layout under way when the width changes to 420. Its result is
    // ignored because no line made for 333 may remain in the finished card.
    card.layOutMore(SpeakerTurnCard::kStepBudget);
    card.setWidth(420);
    finish(card);
    EXPECT_EQ(card.width(), 420);
    expectWholeLayout(card);

    // A short turn is laid out whole when made, whatever the machine's speed.
    const SpeakerTurnCard shortTurn(turnRow(text.left(SpeakerTurnCard::kImmediateLength)), 500, palette);
    EXPECT_TRUE(shortTurn.isLaidOut());
}
