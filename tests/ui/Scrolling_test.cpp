/*
 * Tests scrolling where the bar floats over the content and fading bands mark the edges that have
 * more content beyond them. Cases on plain content build a Scroller, while those on text use the
 * reading column view, which also has to centre its text in a limited width. The fades update on a
 * later pass of the event loop, so a test moves the bar or resizes the view, calls turn(), and
 * only then reads strengths, signal counts or pixels. The last case drives keyboard focus and
 * checks that the page scrolls just when a band would cover the focused control.
 */
#include "DesignTestSupport.h"

#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelOverlayScrollers.h"
#include "ui/design/CorvelReadingColumnTextView.h"
#include "ui/design/CorvelScrollEdgeFades.h"
#include "ui/design/KeyboardFocusRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace corvel;

namespace {

// Delivers the events already posted, then lets the loop handle what is pending. Without it, work
// put off to the next pass, such as the fades' report, has not happened yet when the expectations
// run.
void turn() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// A scroll area whose content is `contentHeight` high in a 200-high viewport.
struct Scroller {
    // The content has a fixed size, so the scroll range follows from it: a height of 1000 in the
    // 200-high viewport gives a maximum of 800, and 150 gives no range at all. The last turn()
    // lets layout and the first fade strengths settle before a test reads them.
    explicit Scroller(int contentHeight) {
        area.setFrameShape(QFrame::NoFrame);
        area.resize(300, 200);
        content = new QWidget;
        content->setFixedSize(300, contentHeight);
        area.setWidget(content);
        corvelUseOverlayScrollers(&area);
        fades = corvelScrollEdgeFades(&area, CorvelTheme::Role::canvas);
        area.show();
        turn();
    }
    QScrollArea area;
    // Owned by the area from setWidget on, so it is never deleted here.
    QWidget* content;
    CorvelScrollEdgeFades* fades;
};

} // namespace

TEST(OverlayScrollersTest, TheBarFloatsOverTheViewportAndIsInstalledOnce) {
    Scroller scroller(2000);
    const QStyle* style = scroller.area.verticalScrollBar()->style();
    ASSERT_NE(qobject_cast<const CorvelOverlayScrollStyle*>(style), nullptr);
    EXPECT_EQ(style->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, scroller.area.verticalScrollBar()),
              1);
    // The full width of the area: a bar that took its own space would leave less than 300.
    EXPECT_EQ(scroller.area.viewport()->width(), 300);
    // A second call must keep the very same style object, hence the comparison of pointers.
    corvelUseOverlayScrollers(&scroller.area);
    EXPECT_EQ(scroller.area.verticalScrollBar()->style(), style);
}

TEST(ReadingColumnTest, InsetsKeepAColumnOfAtMost720AndAreSetOnlyWhenTheyChange) {
    // The inset is half of what exceeds 720, rounded down, and at least 14. So 748 gives 28 / 2 =
    // 14, 1000 gives 280 / 2 = 140, and 1001 gives 140.5, cut to 140; 700 falls back to the
    // minimum.
    EXPECT_EQ(CorvelReadingColumnTextView::inset(700), 14);
    EXPECT_EQ(CorvelReadingColumnTextView::inset(748), 14);
    EXPECT_EQ(CorvelReadingColumnTextView::inset(1000), 140);
    EXPECT_EQ(CorvelReadingColumnTextView::inset(1001), 140);

    CorvelReadingColumnTextView view;
    view.setPlainText(QStringLiteral("Line\n").repeated(400));
    view.show();
    turn();
    // Attached after the first show and turn, so signals from the initial layout are not counted.
    QSignalSpy changes(&view, &CorvelReadingColumnTextView::readingInsetChanged);
    for (const int width : {700, 748, 1000, 1001}) {
        view.resize(width, 300);
        turn();
        EXPECT_EQ(view.viewport()->width(), width); // the floating bar takes no width
        EXPECT_EQ(view.currentInset(), CorvelReadingColumnTextView::inset(width));
    }
    // 700 and 748 keep the minimum the view started with, 1000 → 1001 keeps 140: one change.
    EXPECT_EQ(changes.count(), 1);
    // Only the height changes here, which must not report an inset again.
    view.resize(1001, 500);
    turn();
    EXPECT_EQ(changes.count(), 1);
}

TEST(ScrollEdgeFadesTest, StrengthsFollowTheDistanceBeyondEachEdge) {
    Scroller shortContent(150);
    // Content of 150 fits in 200, so nothing lies beyond either edge and neither band shows.
    EXPECT_EQ(shortContent.fades->opacity(), (CorvelScrollEdgeOpacity{0, 0}));

    Scroller scroller(1000);
    QScrollBar* bar = scroller.area.verticalScrollBar();
    EXPECT_EQ(scroller.fades->opacity(), (CorvelScrollEdgeOpacity{0, 1}));
    // Strength grows linearly to 1 over the first 22 of distance: 11 / 22 = 0.5 here, and 10 / 22
    // = 0.4545 for the bottom edge below.
    bar->setValue(11);
    turn();
    EXPECT_DOUBLE_EQ(scroller.fades->opacity().top, 0.5);
    bar->setValue(bar->maximum() - 10);
    turn();
    EXPECT_DOUBLE_EQ(scroller.fades->opacity().top, 1.0);
    EXPECT_NEAR(scroller.fades->opacity().bottom, 0.4545, 0.0001);
    bar->setValue(bar->maximum());
    turn();
    EXPECT_EQ(scroller.fades->opacity(), (CorvelScrollEdgeOpacity{1, 0}));
    // A position before the start of the range counts as no distance, not as a negative strength.
    EXPECT_EQ(CorvelScrollEdgeFades::strengths(0, 100, -5).top, 0);
}

TEST(ScrollEdgeFadesTest, ManyChangesInOneTurnGiveOneReportAndUnchangedOnesNone) {
    Scroller scroller(1000);
    QSignalSpy reports(scroller.fades, &CorvelScrollEdgeFades::opacityChanged);
    QScrollBar* bar = scroller.area.verticalScrollBar();
    // Each setValue signals at once, so a report sent directly from it would already be counted
    // before turn() runs.
    for (int value = 1; value <= 30; ++value) {
        bar->setValue(value);
    }
    EXPECT_EQ(reports.count(), 0); // never inside the scroll itself
    turn();
    ASSERT_EQ(reports.count(), 1);
    // The report carries the final state: at 30 of 800 both distances exceed 22, so both strengths
    // are 1.
    EXPECT_EQ(reports.at(0).at(0).value<CorvelScrollEdgeOpacity>(), (CorvelScrollEdgeOpacity{1, 1}));
    // Moving from 30 to 40 leaves both strengths capped at 1, so there is nothing new to report.
    bar->setValue(40);
    turn();
    EXPECT_EQ(reports.count(), 1);
}

TEST(ScrollEdgeFadesTest, ClicksUnderTheBandsReachTheContent) {
    Scroller scroller(1000);
    auto* button = new QPushButton(QStringLiteral("Under the band"), scroller.content);
    button->setGeometry(0, 0, 300, 30);
    button->show();
    turn();
    QWidget* viewport = scroller.area.viewport();
    EXPECT_EQ(viewport->childAt(QPoint(150, 5)), button);
    QSignalSpy clicked(button, &QPushButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(150, 5));
    EXPECT_EQ(clicked.count(), 1);
    // The bands stay above content added later, under the scroll bar, and let the pointer through.
    turn();
    // Asked from the area, the lookup also meets the fades, which lie beside the viewport as its
    // sibling. It reaches the button only because childAt skips widgets that are transparent for
    // mouse events.
    EXPECT_EQ(scroller.area.childAt(viewport->mapTo(&scroller.area, QPoint(150, 5))), button);
    // Qt keeps child widgets in stacking order, so a later index means drawn on top.
    const QObjectList siblings = scroller.area.children();
    EXPECT_GT(siblings.indexOf(scroller.fades), siblings.indexOf(viewport));
}

TEST(ScrollEdgeFadesTest, BandsStayAtTheEdgesOfAScrolledTextView) {
    CorvelReadingColumnTextView view;
    view.setFrameShape(QFrame::NoFrame);
    // A base far from the canvas, so a band shows where it is.
    QPalette palette = view.palette();
    palette.setColor(QPalette::Base, QColor(255, 0, 255));
    view.setPalette(palette);
    view.setPlainText(QStringLiteral("Line\n").repeated(200));
    CorvelScrollEdgeFades* fades = corvelScrollEdgeFades(&view, CorvelTheme::Role::canvas);
    view.resize(300, 200);
    view.show();
    turn();
    const QColor canvas = CorvelTheme::color(CorvelTheme::Role::canvas, view.palette());
    for (const int scrolled : {0, 30, 120, 400}) {
        SCOPED_TRACE(scrolled);
        view.verticalScrollBar()->setValue(scrolled);
        turn();
        // The bands cover the viewport at every offset, so they stay in place while the text moves
        // under them.
        EXPECT_EQ(fades->geometry(), view.viewport()->geometry());
        const QImage image = view.grab().toImage();
        // Sampled right of the short lines: the outer rows are the canvas at full strength, the
        // middle shows the text view's own base.
        const int x = 200;
        const QRect viewport = view.viewport()->geometry();
        // Compares the largest difference of the three channels with 16, which allows for the
        // slight fade within the sampled row. Canvas and magenta are much further apart than that.
        const auto near = [&image, x](int y, const QColor& expected) {
            const QColor seen = image.pixelColor(x, y);
            return std::max({std::abs(seen.red() - expected.red()), std::abs(seen.green() - expected.green()),
                             std::abs(seen.blue() - expected.blue())}) <= 16;
        };
        // At 0 the top band is absent and the magenta base shows; 30, 120 and 400 are all past the
        // 22 needed for full strength.
        EXPECT_TRUE(near(viewport.top(), scrolled >= 22 ? canvas : QColor(255, 0, 255)));
        EXPECT_TRUE(near(viewport.bottom(), canvas));
        EXPECT_TRUE(near(viewport.center().y(), QColor(255, 0, 255)));
    }
}

// A control the keys reach under a band showing is scrolled clear of it, its ring outside it too; a click
// leaves the page where it is.
TEST(ScrollEdgeFadesTest, AControlTheKeysReachUnderABandIsScrolledClearOfIt) {
    // `top` is in content coordinates, so 305 scrolled to 300 sits 5 below the viewport's top
    // edge, and 400 sits at 100, in the middle. `reason` is what separates the keyboard cases from
    // the click at the same place.
    struct Case {
        const char* name;
        int scrolledTo;
        int top;
        CorvelButtonVariant variant;
        Qt::FocusReason reason;
        bool scrolls;
    };
    constexpr int kOutset = static_cast<int>(KeyboardFocusRing::kGap + KeyboardFocusRing::kWidth);
    const Case cases[] = {
        {"under the top band", 300, 305, CorvelButtonVariant::secondary, Qt::TabFocusReason, true},
        {"under the bottom band", 0, 180, CorvelButtonVariant::secondary, Qt::BacktabFocusReason, true},
        {"its outside ring under the bottom band", 0, 150, CorvelButtonVariant::primary, Qt::TabFocusReason,
         true},
        {"clicked under the bottom band", 0, 180, CorvelButtonVariant::secondary, Qt::MouseFocusReason,
         false},
        {"clear of both bands", 300, 400, CorvelButtonVariant::secondary, Qt::TabFocusReason, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scroller scroller(1000);
        // A widget has focus only while its window is the active one, so the hasFocus() assertion
        // depends on this.
        QApplication::setActiveWindow(&scroller.area);
        auto* button = new CorvelButton(QStringLiteral("Under the band"), c.variant, false, scroller.content);
        button->setGeometry(20, c.top, 120, 32);
        button->show();
        QScrollBar* bar = scroller.area.verticalScrollBar();
        bar->setValue(c.scrolledTo);
        turn();
        button->setFocus(c.reason);
        turn();
        ASSERT_TRUE(button->hasFocus());
        if (!c.scrolls) {
            EXPECT_EQ(bar->value(), c.scrolledTo);
            continue;
        }
        // Only the primary variant is measured with its ring outside the frame; the secondary one
        // is measured at its own edges.
        const int outset = c.variant == CorvelButtonVariant::primary ? kOutset : 0;
        const QRect ring = QRect(button->mapTo(scroller.area.viewport(), QPoint(0, 0)), button->size())
                               .adjusted(-outset, -outset, outset, outset);
        EXPECT_GE(ring.top(), CorvelScrollEdgeFades::kBandHeight);
        // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge
        // itself.
        EXPECT_LE(ring.bottom() + 1, scroller.area.viewport()->height() - CorvelScrollEdgeFades::kBandHeight);
    }
}
