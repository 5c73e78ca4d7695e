#include "ui/assistant/AssistantHistoryScrollArea.h"
#include "ui/design/CorvelOverlayScrollers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

using namespace corvel;

namespace {

void settleHistoryArea() {
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// A resizable column in a 300 × 200 area whose one child is `height` tall.
struct HistoryAreaFixture {
    HistoryAreaFixture() {
        area.setFrameShape(QFrame::NoFrame);
        area.setWidgetResizable(true);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        corvelUseOverlayScrollers(&area);
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        block = new QWidget(column);
        layout->addWidget(block);
        layout->addStretch(1);
        area.setWidget(column);
        area.resize(300, 200);
        area.show();
        settleHistoryArea();
    }
    void setContentHeight(int height) {
        block->setFixedHeight(height);
        settleHistoryArea();
    }
    AssistantHistoryScrollArea area;
    QWidget* block = nullptr;
};

} // namespace

TEST(AssistantHistoryScrollAreaTest, TheBarFloatsOverTheFullWidthWhetherTheHistoryScrollsOrNot) {
    HistoryAreaFixture fixture;
    QScrollBar* bar = fixture.area.verticalScrollBar();
    // The area keeps the overlay style (a second call changes nothing) and Qt sees no overlap.
    const QStyle* style = bar->style();
    ASSERT_NE(qobject_cast<const CorvelOverlayScrollStyle*>(style), nullptr);
    EXPECT_EQ(style->pixelMetric(QStyle::PM_ScrollView_ScrollBarOverlap, nullptr, bar), 0);
    corvelUseOverlayScrollers(&fixture.area);
    EXPECT_EQ(bar->style(), style);
    struct Case {
        const char* name;
        int contentHeight;
        bool scrolls;
    };
    // Growing past the view and shrinking back: the strip under the bar is given and taken back.
    const Case cases[] = {
        {"short", 120, false},      {"long", 2000, true},      {"longer", 2600, true},
        {"short again", 80, false}, {"long again", 900, true},
    };
    for (const Case& entry : cases) {
        fixture.setContentHeight(entry.contentHeight);
        const QWidget* viewport = fixture.area.viewport();
        EXPECT_EQ(viewport->geometry(), fixture.area.rect()) << entry.name;
        EXPECT_EQ(bar->maximum() > 0, entry.scrolls) << entry.name;
        EXPECT_EQ(bar->isVisibleTo(&fixture.area), entry.scrolls) << entry.name;
        if (entry.scrolls) {
            // The answers keep the whole width; the bar lies over their right edge, the whole height.
            EXPECT_EQ(fixture.area.widget()->width(), 300) << entry.name;
            const QRect barArea(bar->mapTo(&fixture.area, QPoint(0, 0)), bar->size());
            EXPECT_EQ(barArea.right(), fixture.area.rect().right()) << entry.name;
            EXPECT_GT(barArea.left(), 200) << entry.name;
            EXPECT_EQ(barArea.height(), 200) << entry.name;
        }
    }
    // A resize keeps the viewport on the whole area.
    fixture.setContentHeight(2000);
    fixture.area.resize(360, 240);
    settleHistoryArea();
    EXPECT_EQ(fixture.area.viewport()->geometry(), fixture.area.rect());
    EXPECT_EQ(fixture.area.widget()->width(), 360);
}
