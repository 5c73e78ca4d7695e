#include "WindowPlacedViewsFixture.h"

#include "ui/sidebar/GlobalSearchResultRow.h"
#include "ui/sidebar/MeetingNotesGlobalSearchPanel.h"
#include "ui/window/MeetingNotesPaneDivider.h"
#include "ui/window/MeetingNotesPanes.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>

#include <algorithm>
#include <functional>

namespace corvel::test {
namespace {

class WindowSearchKeysTest : public WindowPlacedViewsFixture {
protected:
    // The window with two notes, the search opened with Ctrl+K from wherever the keys were.
    MeetingNotesGlobalSearchPanel* openSearch(MeetingNotesView& view) {
        QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &view,
                        Qt::Key_K, Qt::ControlModifier);
        EXPECT_TRUE(view.isGlobalSearchPresented());
        auto* panel = view.globalSearchOverlay()->findChild<MeetingNotesGlobalSearchPanel*>();
        EXPECT_NE(panel, nullptr);
        if (panel != nullptr) {
            EXPECT_TRUE(spinUntil([panel] { return QApplication::focusWidget() == panel->field(); }));
        }
        return panel;
    }

    MeetingNotesView& openWithTwoNotes() {
        writeSummarizedNote(QStringLiteral("first.md"), QStringLiteral("Roadmap planning"));
        writeSummarizedNote(QStringLiteral("second.md"), QStringLiteral("Hiring sync"));
        MeetingNotesView& view = openPlaced();
        EXPECT_TRUE(spinUntil([&view] { return view.notesModel().notes().size() == 2; }));
        view.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
        return view;
    }

    static QWidget* focused() { return QApplication::focusWidget(); }

    // Every control the focus reached while `act` ran, in order: a screen reader announces each one.
    static QList<QWidget*> focusPathOf(const std::function<void()>& act) {
        QList<QWidget*> path;
        const QMetaObject::Connection watch = QObject::connect(
            qApp, &QApplication::focusChanged, [&path](QWidget*, QWidget* now) { path.append(now); });
        act();
        QObject::disconnect(watch);
        return path;
    }

    static bool passesADivider(const QList<QWidget*>& path) {
        return std::any_of(path.cbegin(), path.cend(), [](const QWidget* widget) {
            return qobject_cast<const MeetingNotesPaneDivider*>(widget) != nullptr;
        });
    }

    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(focused(), key, modifiers);
    }

    // A control behind the scrim a user reaches by Tab while nothing covers the window.
    static QWidget* accountButton(const MeetingNotesView& view) {
        for (QWidget* widget : view.panes()->sidebar()->findChildren<QWidget*>()) {
            if (widget->accessibleName() == QStringLiteral("demo@corvel.test") && widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }
};

TEST_F(WindowSearchKeysTest, TheOpenSearchHoldsTheKeysAndEscapeClosesItFromAnywhere) {
    MeetingNotesView& view = openWithTwoNotes();
    QWidget* const account = accountButton(view);
    ASSERT_NE(account, nullptr);
    account->setFocus(Qt::TabFocusReason);
    MeetingNotesGlobalSearchPanel* const panel = openSearch(view);
    ASSERT_NE(panel, nullptr);
    QWidget* const overlay = view.globalSearchOverlay();
    QTest::keyClicks(panel->field(), QStringLiteral("road"));
    ASSERT_TRUE(spinUntil([panel] { return panel->answeredQuery() == QStringLiteral("road"); }));
    ASSERT_FALSE(panel->rows().isEmpty());

    // Tab and Shift+Tab go round the field, its clear button and the current result, never behind.
    for (const Qt::KeyboardModifiers direction :
         {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        QList<QWidget*> round;
        for (int step = 0; step < 6; ++step) {
            press(Qt::Key_Tab, direction);
            ASSERT_TRUE(overlay->isAncestorOf(focused()))
                << "step " << step << " reached "
                << (focused() ? focused()->metaObject()->className() : "none");
            if (!round.contains(focused())) {
                round.append(focused());
            }
        }
        EXPECT_EQ(round.size(), 3);
        EXPECT_TRUE(round.contains(panel->field()));
        EXPECT_TRUE(round.contains(panel->currentRow()));
    }

    // A control behind the scrim given the focus (as a reader's focus command would) hands it back, and
    // its keys do nothing there: Space on the account button opens no settings under the panel.
    account->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(spinUntil([overlay] { return overlay->isAncestorOf(focused()); }));
    QTest::keyClick(account, Qt::Key_Space);
    QTest::keyClick(account, Qt::Key_R, Qt::ControlModifier);
    EXPECT_NE(view.detailPage(), Page::settings);
    EXPECT_TRUE(view.isGlobalSearchPresented());

    // Ctrl+K while it shows brings the keys back to its field.
    panel->currentRow()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(focused(), panel->field());
    EXPECT_TRUE(view.isGlobalSearchPresented());

    // Escape from a result closes it and the keys go straight back where they were, by way of no
    // other control (the next in the chain, the sidebar's divider, would be announced first).
    panel->currentRow()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(focusPathOf([] { press(Qt::Key_Escape); }), QList<QWidget*>{account});
    EXPECT_FALSE(view.isGlobalSearchPresented());
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(focused(), account);

    // Escape sent to a control behind the scrim closes it as well.
    openSearch(view);
    QTest::keyClick(account, Qt::Key_Escape);
    EXPECT_FALSE(view.isGlobalSearchPresented());
    EXPECT_NE(view.detailPage(), Page::settings);
}

TEST_F(WindowSearchKeysTest, TheArrowsWalkTheResultsAsAListAndReturnOpensTheOneTheyAreOn) {
    MeetingNotesView& view = openWithTwoNotes();
    MeetingNotesGlobalSearchPanel* const panel = openSearch(view);
    ASSERT_NE(panel, nullptr);
    // The two recent meetings, then the three settings pages.
    ASSERT_EQ(panel->rows().size(), 5);
    const QString second = panel->rows().at(1)->title();
    const QString meetings = text("global_search_recent_meetings");

    // Each row is a named item of a list named by its section: the two meetings, then the three pages.
    for (int at = 0; at < 5; ++at) {
        GlobalSearchResultRow* const row = panel->rows().at(at);
        QAccessibleInterface* const item = QAccessible::queryAccessibleInterface(row);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        EXPECT_EQ(item->text(QAccessible::Name), row->title());
        QAccessibleInterface* const list = item->parent();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->role(), QAccessible::List);
        EXPECT_EQ(list->text(QAccessible::Name), at < 2 ? meetings : text("settings")) << at;
        EXPECT_EQ(list->childCount(), at < 2 ? 2 : 3) << at;
        EXPECT_EQ(list->indexOfChild(item), at < 2 ? at : at - 2) << at;
    }

    // Down walks the rows (the road hears each as the list item it is); Up from the first goes back to
    // the field.
    const struct {
        Qt::Key key;
        int row; // -1: the field
    } walk[] = {{Qt::Key_Down, 0}, {Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1},
                {Qt::Key_Up, 0},   {Qt::Key_Up, -1},  {Qt::Key_Down, 0}, {Qt::Key_Down, 1}};
    for (const auto& step : walk) {
        press(step.key);
        QWidget* const expected =
            step.row < 0 ? static_cast<QWidget*>(panel->field()) : panel->rows().at(step.row);
        ASSERT_EQ(focused(), expected) << step.row;
    }
    EXPECT_EQ(panel->currentRow(), panel->rows().at(1));

    // Return opens the row the keys are on, not the first; the keys pass by no divider on the way to
    // the note's page.
    QList<QWidget*> path = focusPathOf([&view] {
        press(Qt::Key_Return);
        EXPECT_TRUE(spinUntil([&view] { return view.detailPage() == Page::note; }));
    });
    EXPECT_FALSE(passesADivider(path));
    EXPECT_FALSE(view.isGlobalSearchPresented());
    ASSERT_TRUE(spinUntil([&view] { return view.detailPage() == Page::note; }));
    EXPECT_EQ(view.notesModel().selectedNote()->title, second);

    // A settings page is reached the same way.
    openSearch(view);
    for (int step = 0; step < 4; ++step) {
        press(Qt::Key_Down);
    }
    EXPECT_EQ(focused(), panel->rows().at(3));
    path = focusPathOf([&view] {
        press(Qt::Key_Return);
        EXPECT_TRUE(spinUntil([&view] { return view.detailPage() == Page::settings; }));
    });
    EXPECT_FALSE(passesADivider(path));
    EXPECT_FALSE(view.isGlobalSearchPresented());
    ASSERT_TRUE(spinUntil([&view] { return view.detailPage() == Page::settings; }));
    EXPECT_EQ(view.settingsInitialCategory(), QStringLiteral("account"));
}

} // namespace
} // namespace corvel::test
