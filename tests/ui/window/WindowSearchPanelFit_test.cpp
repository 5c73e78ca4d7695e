#include "WindowPlacedViewsFixture.h"

#include "support/ClippedText.h"
#include "support/DrainedEvents.h"
#include "support/Screenshots.h"

#include "ui/design/CorvelThemePalettes.h"
#include "ui/sidebar/MeetingNotesGlobalSearchPanel.h"
#include "ui/window/MeetingNotesPaneWidths.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>

namespace corvel::test {
namespace {

class WindowSearchPanelFitTest : public WindowPlacedViewsFixture {
protected:
    void TearDown() override {
        QApplication::setPalette(savedPalette_);
        WindowPlacedViewsFixture::TearDown();
    }

    QPalette savedPalette_ = QApplication::palette();
};

// Where a widget sits in the window's own coordinates.
QRect searchFitRectInWindow(const QWidget& widget, const QWidget& window) {
    return QRect(widget.mapTo(&window, QPoint(0, 0)), widget.size());
}

TEST_F(WindowSearchPanelFitTest, AFullResultListFitsTheSmallestWindowWithOverlayScrollers) {
    for (int i = 0; i < 24; ++i) {
        writeSummarizedNote(QStringLiteral("note-%1.md").arg(i), QStringLiteral("Roadmap review %1").arg(i));
    }
    const QSize smallest(MeetingNotesPaneWidths::kWindowMinimumWidth,
                         MeetingNotesPaneWidths::kWindowMinimumHeight);
    const CorvelThemePalettes palettes;
    for (const bool dark : {false, true}) {
        QApplication::setPalette(palettes.palette(dark));
        MeetingNotesView& view = openPlaced(true, smallest);
        ASSERT_TRUE(spinUntil([&] { return view.notesModel().notes().size() == 24; }));
        view.presentGlobalSearch();
        auto* panel = view.globalSearchOverlay()->findChild<MeetingNotesGlobalSearchPanel*>();
        ASSERT_NE(panel, nullptr);
        QTest::keyClicks(panel->field(), QStringLiteral("roadmap"));
        ASSERT_TRUE(spinUntil([&] { return panel->answeredQuery() == QStringLiteral("roadmap"); }));
        // The tallest panel: twenty notes and the settings pages the word does not name.
        ASSERT_EQ(panel->listedNotes().size(), 20);
        // The listing lays the panel and its results out on the next turns of the loop.
        ASSERT_TRUE(drainEvents());

        const QRect window = view.rect();
        const QRect frame = searchFitRectInWindow(*panel->parentWidget(), view);
        EXPECT_TRUE(window.contains(frame))
            << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        auto* results = panel->findChild<QAbstractScrollArea*>(QStringLiteral("globalSearchResults"));
        ASSERT_NE(results, nullptr);
        const QRect list = searchFitRectInWindow(*results, view);
        EXPECT_TRUE(window.adjusted(16, 16, -16, -16).contains(list))
            << "results " << list.x() << "," << list.y() << " " << list.width() << "x" << list.height();
        EXPECT_GT(results->viewport()->height(), 0);
        // The list scrolls under a knob laid over it, not beside a scroll bar of the desktop's own.
        QScrollBar* const bar = results->verticalScrollBar();
        EXPECT_TRUE(bar->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, bar));
        EXPECT_EQ(results->viewport()->width(), results->width());
        // Under load the results' layout can trail the listing by a few turns.
        spinUntil([&] { return clippedTextFaults(*panel).isEmpty(); }, 1000);
        const QList<WidgetFault> clipped = clippedTextFaults(*panel);
        EXPECT_TRUE(clipped.isEmpty()) << ::testing::PrintToString(clipped);
        EXPECT_TRUE(Screenshots::save(view, QStringLiteral("window"),
                                      QStringLiteral("search-smallest-window"), dark));
        view_.reset();
    }
}

} // namespace
} // namespace corvel::test
