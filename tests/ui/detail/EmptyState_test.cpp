/*
 * Checks the empty state in its two looks, and the placeholder that centres a card in a whole
 * pane. Each test places real widgets in a host window, once per look, and compares fonts,
 * positions and sampled pixels with the theme's colours. The host's background is known, so a
 * pixel shows whether a widget painted something there or let the host through.
 */
#include "ui/detail/EmptyStateCard.h"
#include "ui/detail/PlaceholderPane.h"
#include "ui/window/MeetingNotesCollectionPlaceholderView.h"

#include "../DesignTestSupport.h"

#include "ui/design/CorvelTheme.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace corvel;
using test::near;

namespace {

using Role = CorvelTheme::Role;

QColor role(Role role, bool dark) {
    return CorvelTheme::color(role, dark);
}

} // namespace

// The card and the pane are one empty state in two looks: the same texts, told apart by their title's
// size, the symbol's box and the card behind them.
TEST(EmptyStateTest, TheCardDrawsItsBorderedSurfaceAndThePaneNothingBehindItsStack) {
    // The tags are there on purpose: a label left to detect rich text would show this title in
    // bold instead of showing the tags.
    const QString title = QStringLiteral("<b>No summary</b>");
    const QString subtitle = QStringLiteral("It appears once the meeting has been processed.");
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        test::Host host(dark);
        auto* card = host.place(new EmptyStateCard(title, subtitle, QStringLiteral("list.bullet.rectangle")),
                                QSize(360, 0));
        // The card's height comes from its own size hint, so the zero passed to place() is only a
        // starting value.
        card->resize(360, card->sizeHint().height());
        auto* pane = host.place(new PlaceholderPane(title, subtitle, QStringLiteral("waveform.and.mic")),
                                QSize(360, 300));
        pane->move(10, 260);
        host.resize(400, 600);
        host.show();

        // Holds both widgets as EmptyStateCard pointers, so one loop can check what they share.
        // Only the look and the title size differ: 15 px on the card and 14 px on the pane.
        struct Look {
            EmptyStateCard* view;
            EmptyStateCard::Look look;
            int titleSize;
        };
        for (const Look& expected :
             {Look{card, EmptyStateCard::Look::card, 15}, Look{pane, EmptyStateCard::Look::pane, 14}}) {
            EmptyStateCard* const view = expected.view;
            EXPECT_EQ(view->look(), expected.look);
            EXPECT_EQ(view->titleLabel()->font().pixelSize(), expected.titleSize);
            EXPECT_EQ(view->subtitleLabel()->font().pixelSize(), 12);
            for (QLabel* label : {view->titleLabel(), view->subtitleLabel()}) {
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << "texts are shown as written";
                EXPECT_TRUE(label->wordWrap());
                // The mask drops the vertical bits, so how the labels are aligned vertically is
                // left open.
                EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
            }
            EXPECT_EQ(view->titleLabel()->palette().color(QPalette::WindowText), role(Role::text, dark));
            EXPECT_EQ(view->subtitleLabel()->palette().color(QPalette::WindowText),
                      role(Role::textMuted, dark));
        }

        // The card: a 1-pixel border around the surface, 24 in to its content, as tall as that content.
        EXPECT_EQ(card->sizePolicy().verticalPolicy(), QSizePolicy::Maximum);
        // At half height, x = 0 falls on the 1 px border and x = 4 between the border and the 24
        // px padding's end, where no text can disturb the sample.
        EXPECT_TRUE(near(host.pixel(card, QPoint(0, card->height() / 2)), role(Role::border, dark), 3));
        EXPECT_TRUE(near(host.pixel(card, QPoint(4, card->height() / 2)), role(Role::surface, dark), 3));
        EXPECT_EQ(card->titleLabel()->x(), EmptyStateCard::kPadding);

        // The pane: the host shows through around its stack, which sits in the middle of its room.
        EXPECT_TRUE(near(host.pixel(pane, QPoint(2, 2)), host.background(), 3));
        EXPECT_TRUE(near(host.pixel(pane, QPoint(2, pane->height() / 2)), host.background(), 3));
        // Only the two labels are measured, without the symbol, so the check asks for the middle
        // third and not the exact centre: between 100 and 200 in a pane 300 px tall.
        const int middle =
            (pane->titleLabel()->geometry().top() + pane->subtitleLabel()->geometry().bottom()) / 2;
        EXPECT_GT(middle, pane->height() / 3);
        EXPECT_LT(middle, 2 * pane->height() / 3);
    }
}

// The view is much wider than the card may become, so the width limit and the centring both come
// into play.
TEST(EmptyStateTest, AWholePanePlaceholderHoldsTheCardNoWiderThan520OnTheCanvas) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        test::Host host(dark);
        auto* view = host.place(new MeetingNotesCollectionPlaceholderView(QStringLiteral("Nothing here"),
                                                                          QStringLiteral("Pick a meeting."),
                                                                          QStringLiteral("waveform")),
                                QSize(900, 600));
        host.resize(920, 620);
        host.show();
        EXPECT_EQ(view->card()->look(), EmptyStateCard::Look::card);
        EXPECT_EQ(view->titleLabel()->text(), QStringLiteral("Nothing here"));
        EXPECT_EQ(view->card()->accessibleName(), QStringLiteral("Nothing here"));
        EXPECT_LE(view->card()->width(), MeetingNotesCollectionPlaceholderView::kMaximumCardWidth);
        // This point has to lie outside the card, so that the view's own canvas is what gets
        // sampled.
        EXPECT_TRUE(near(host.pixel(view, QPoint(10, 10)), role(Role::canvas, dark), 3));
        const QRect card = view->card()->geometry();
        EXPECT_GE(card.left(), MeetingNotesCollectionPlaceholderView::kMargin);
        EXPECT_GE(card.top(), MeetingNotesCollectionPlaceholderView::kMargin);
        // QRect::center() rounds down: a 520 px card at x = 190 in a 900 px view spans 190 to 709
        // and reports 449, not 450. The tolerance of 2 absorbs that.
        EXPECT_NEAR(card.center().x(), view->width() / 2, 2);
        EXPECT_NEAR(card.center().y(), view->height() / 2, 2);

        // New texts have to reach both the visible label and what a screen reader is told; the
        // subtitle serves as the card's accessible description.
        view->setTexts(QStringLiteral("Still nothing"), QStringLiteral("Pick another."));
        EXPECT_EQ(view->subtitleLabel()->text(), QStringLiteral("Pick another."));
        EXPECT_EQ(view->card()->accessibleDescription(), QStringLiteral("Pick another."));
    }
}
