/*
 * Checks the accessibility tree the transcript table gives a screen reader: a list, an item per
 * shown row, and inside a turn's item a time button when its time can seek. The tests put a
 * configuration on a real table, walk from the list down to the button, then act through the
 * accessible press action or through keys. Seeks come back through the onSeekToTime callback into
 * a local list. The keyboard tests move the table into a window with other widgets, because focus
 * has to enter from outside and that window has to be shown first.
 */
#include "TranscriptTableFixtures.h"

#include "ui/detail/SpeakerTranscriptAccessible.h"
#include "ui/detail/SpeakerTranscriptRowModel.h"

#include "support/AccessibilityWalk.h"
#include "support/FocusAnnouncements.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>

using namespace corvel;
using test::TableHarness;
using test::transcriptTurns;

namespace {

// Qt owns the interface it returns, so callers keep a bare pointer and must not delete it.
QAccessibleInterface* transcriptInterface(SpeakerTranscriptTable& table) {
    return QAccessible::queryAccessibleInterface(&table);
}

// The time button inside a turn's item, or null.
QAccessibleInterface* timeButtonOf(QAccessibleInterface* item) {
    // A null item gives null too, so the result of child() can be passed straight in. The role is
    // not looked at here; the first test checks it.
    return item != nullptr && item->childCount() == 1 ? item->child(0) : nullptr;
}

// Returns void because the ASSERT macros need that. A failed one leaves this helper only, and the
// calling test runs on. The action must be advertised before it is done, and that holds for a
// button that has gone invalid as well.
void press(QAccessibleInterface* button) {
    ASSERT_NE(button, nullptr);
    QAccessibleActionInterface* const action = button->actionInterface();
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->actionNames().contains(QAccessibleActionInterface::pressAction()));
    action->doAction(QAccessibleActionInterface::pressAction());
}

} // namespace

// Lists are compared row by row for three shapes of transcript: times with a seek callback, times
// without one, and no times, where a banner comes first.
TEST(SpeakerTranscriptAccessibleTest, EachRowIsAnItemAndEachTurnTimeThatSeeksIsANamedButton) {
    struct Case {
        const char* name;
        QList<SpeakerTurn> turns;
        bool canSeek;
        std::optional<QString> errorNote;
        // The items' names, and the name of each item's time button (empty: none).
        QStringList items;
        // Read with the same index as the items, so both lists need the same length. An empty
        // entry among the items does not mean a nameless item: it stands for the banner text.
        QStringList buttons;
    };
    // The shown time drops the fraction instead of rounding: 65.9 becomes 65 seconds, so 01:05.
    const SpeakerTurn timed{QStringLiteral("Ayu"), QStringLiteral("We ship on Friday"), 65.9, 70.0};
    // With no start time the end time is shown and sought instead, here 00:03.
    const SpeakerTurn endOnly{QStringLiteral("Budi"), QStringLiteral("Agreed"), std::nullopt, 3.0};
    // With neither time, the name goes from the speaker straight to the text and the item has no
    // button.
    const SpeakerTurn untimed{QStringLiteral("Citra"), QStringLiteral("Thanks"), std::nullopt, std::nullopt};
    // Hours appear once they are needed: 3725 is 3600 + 2 * 60 + 5, so 1:02:05.
    const SpeakerTurn long_{QStringLiteral("Dewi"), QStringLiteral("Bye"), 3725.0, 3730.0};
    const QString banner = QStringLiteral("This transcript has no timestamps, so playback cannot follow it.");
    const QList<Case> cases{
        {"times that seek",
         {timed, endOnly, untimed, long_},
         true,
         std::nullopt,
         {QStringLiteral("Ayu, 01:05, We ship on Friday"), QStringLiteral("Budi, 00:03, Agreed"),
          QStringLiteral("Citra, Thanks"), QStringLiteral("Dewi, 1:02:05, Bye")},
         {QStringLiteral("Play from 01:05"), QStringLiteral("Play from 00:03"), QString(),
          QStringLiteral("Play from 1:02:05")}},
        {"times without a player",
         {timed, endOnly},
         false,
         QStringLiteral("Connection lost"),
         {QStringLiteral("Ayu, 01:05, We ship on Friday"), QStringLiteral("Budi, 00:03, Agreed"),
          QStringLiteral("Connection lost")},
         {QString(), QString(), QString()}},
        {"no times at all",
         {untimed},
         true,
         std::nullopt,
         {QString(), QStringLiteral("Citra, Thanks")},
         {QString(), QString()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The height has to hold the longest case, since the items are expected not to be
        // offscreen.
        TableHarness harness({640, 600});
        SpeakerTranscriptTableConfiguration configuration;
        configuration.speakerTurns = c.turns;
        configuration.errorNote = c.errorNote;
        // Whether a callback is set decides if there are buttons. Without one the times stay in
        // the item names, as the second case shows.
        if (c.canSeek) {
            configuration.onSeekToTime = [](double) {};
        }
        harness.apply(configuration);
        QAccessibleInterface* const list = transcriptInterface(*harness.table);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->role(), QAccessible::List);
        EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Transcript"));
        // The closing spacer is not read out.
        ASSERT_EQ(list->childCount(), c.items.size());
        for (int row = 0; row < c.items.size(); ++row) {
            SCOPED_TRACE(row);
            QAccessibleInterface* const item = list->child(row);
            ASSERT_NE(item, nullptr);
            // Asking again must give the same pointer, as the identity checks on parent() and
            // childAt() below compare addresses.
            EXPECT_EQ(item, list->child(row)) << "an item is one interface for as long as it shows";
            EXPECT_EQ(list->indexOfChild(item), row);
            EXPECT_EQ(item->parent(), list);
            EXPECT_EQ(item->role(), QAccessible::ListItem);
            if (!c.items.at(row).isEmpty()) {
                EXPECT_EQ(item->text(QAccessible::Name), c.items.at(row));
            } else {
                EXPECT_EQ(item->text(QAccessible::Name), banner);
            }
            EXPECT_FALSE(item->state().offscreen);
            QAccessibleInterface* const button = timeButtonOf(item);
            if (c.buttons.at(row).isEmpty()) {
                EXPECT_EQ(button, nullptr);
                continue;
            }
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->role(), QAccessible::Button);
            EXPECT_EQ(button->text(QAccessible::Name), c.buttons.at(row));
            // A button that takes the focus by itself still tells who spoke and what was said,
            // because its description is the item's full name.
            EXPECT_EQ(button->text(QAccessible::Description), item->text(QAccessible::Name));
            EXPECT_EQ(button->parent(), item);
            EXPECT_TRUE(button->state().focusable);
            // Where a pointer would press it: the time drawn in the row.
            const QRect time = harness.table->timeRect(row + harness.table->rowModel()->warningOffset());
            // timeRect() is in viewport coordinates and accessible rectangles are in screen
            // coordinates, hence the mapping.
            EXPECT_EQ(button->rect().center(), harness.table->viewport()->mapToGlobal(time.center()));
            // Hit testing goes down one level at a time: the list answers with the item, and the
            // item with its button.
            EXPECT_EQ(list->childAt(button->rect().center().x(), button->rect().center().y()), item);
            EXPECT_EQ(item->childAt(button->rect().center().x(), button->rect().center().y()), button);
        }
    }
}

// The label is cut to whole seconds and held at zero, while the callback gets the turn's own
// number. A turn at 65.9 reads 01:05 and seeks to 65.9; one at -5.0 reads 00:00 and seeks to -5.0.
TEST(SpeakerTranscriptAccessibleTest, PressingATimeButtonSeeksToTheTurnsUnroundedTime) {
    struct Case {
        const char* name;
        SpeakerTurn turn;
        QString button;
        double seeksTo;
    };
    const QList<Case> cases{
        {"a start time", {QStringLiteral("Ayu"), QStringLiteral("One"), 65.9, 70.0}, "Play from 01:05", 65.9},
        {"only an end time",
         {QStringLiteral("Ayu"), QStringLiteral("Two"), std::nullopt, 3.0},
         "Play from 00:03",
         3.0},
        {"a time below zero",
         {QStringLiteral("Ayu"), QStringLiteral("Three"), -5.0, 1.0},
         "Play from 00:00",
         -5.0},
        {"past an hour",
         {QStringLiteral("Ayu"), QStringLiteral("Four"), 3725.0, 3726.0},
         "Play from 1:02:05",
         3725.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableHarness harness;
        QList<double> seeks;
        SpeakerTranscriptTableConfiguration configuration;
        // The single turn has a time, so no banner precedes it and child 0 is the turn.
        configuration.speakerTurns = {c.turn};
        configuration.onSeekToTime = [&seeks](double time) { seeks.append(time); };
        harness.apply(configuration);
        QAccessibleInterface* const button = timeButtonOf(transcriptInterface(*harness.table)->child(0));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(QAccessible::Name), c.button);
        press(button);
        // Comparing the whole list also proves that one press seeks once.
        EXPECT_EQ(seeks, QList<double>{c.seeksTo});
    }

    // The player gone meanwhile (the configuration no longer seeks): the button goes and a stale
    // press does nothing.
    TableHarness harness;
    QList<double> seeks;
    SpeakerTranscriptTableConfiguration configuration;
    configuration.speakerTurns = transcriptTurns(2);
    configuration.onSeekToTime = [&seeks](double time) { seeks.append(time); };
    harness.apply(configuration);
    // Both turns are timed, so child 1 is the second turn. The pointer is used again after the
    // configuration changes: the interface has to turn invalid while staying allocated, or the
    // calls below would read freed memory.
    QAccessibleInterface* const button = timeButtonOf(transcriptInterface(*harness.table)->child(1));
    ASSERT_NE(button, nullptr);
    configuration.onSeekToTime = nullptr;
    harness.apply(configuration);
    EXPECT_FALSE(button->isValid());
    EXPECT_EQ(transcriptInterface(*harness.table)->child(1)->childCount(), 0);
    press(button);
    EXPECT_TRUE(seeks.isEmpty());
}

// Follows one focus through the table: Tab in, arrows between turns, Return and Space to seek, Tab
// out. The table is a single Tab stop, so it reports the current turn's button as focused while
// keeping the widget focus itself.
TEST(SpeakerTranscriptAccessibleTest, TabLandsOnTheCurrentTurnsTimeWhichTheArrowsMoveAndReturnOrSpacePress) {
    // The window goes after the table, which leaves it as it goes.
    QWidget window;
    test::TableHarness harness({640, 600});
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QPushButton(QStringLiteral("Before"));
    auto* after = new QPushButton(QStringLiteral("After"));
    layout->addWidget(before);
    // The window becomes the table's parent while the harness still owns it. The harness is
    // declared later and so destroyed first; the other way round, the table would be deleted
    // twice.
    harness.table->setParent(nullptr);
    layout->addWidget(harness.table.get());
    layout->addWidget(after);
    window.resize(640, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The result of waiting for activation is dropped. If the window never becomes active, the
    // focus assertion after Tab stops the test.
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);

    QList<double> seeks;
    SpeakerTranscriptTableConfiguration configuration;
    configuration.speakerTurns = transcriptTurns(4);
    configuration.onSeekToTime = [&seeks](double time) { seeks.append(time); };
    harness.apply(configuration);
    QAccessibleInterface* const list = transcriptInterface(*harness.table);
    EXPECT_EQ(list->focusChild(), nullptr);

    before->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(harness.table->hasFocus());
    QAccessibleInterface* const first = timeButtonOf(list->child(0));
    EXPECT_EQ(list->focusChild(), first);
    EXPECT_TRUE(first->state().focused);
    EXPECT_FALSE(list->child(0)->state().focused) << "the turn hands its focus to its time";

    // Two steps down from turn 0 make turn 2 current.
    QTest::keyClick(harness.table.get(), Qt::Key_Down);
    QTest::keyClick(harness.table.get(), Qt::Key_Down);
    EXPECT_FALSE(first->state().focused);
    EXPECT_TRUE(timeButtonOf(list->child(2))->state().focused);
    QTest::keyClick(harness.table.get(), Qt::Key_Return);
    QTest::keyClick(harness.table.get(), Qt::Key_Up);
    QTest::keyClick(harness.table.get(), Qt::Key_Space);
    // Return was pressed on turn 2, which starts at 20.0. Up then moved to turn 1, where Space
    // sought to 10.0.
    EXPECT_EQ(seeks, (QList<double>{20.0, 10.0}));

    // Tab leaves the table; nothing in it keeps the focus.
    QTest::keyClick(harness.table.get(), Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    EXPECT_EQ(list->focusChild(), nullptr);
    // Turn 1 was the last one moved to, but a button counts as focused only while the table has
    // the focus.
    EXPECT_FALSE(timeButtonOf(list->child(1))->state().focused);

    // Without times the focus is on the turn itself.
    configuration.speakerTurns = transcriptTurns(2, false);
    harness.apply(configuration);
    harness.table->setFocus(Qt::TabFocusReason);
    QAccessibleInterface* const focused = list->focusChild();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->role(), QAccessible::ListItem);
    EXPECT_TRUE(focused->state().focused);
    EXPECT_THAT(test::accessibilityFaults(window), ::testing::IsEmpty());
}

// A screen reader hears each move of the arrows as the turn moved to, told by that turn's own item: its
// time button, described by what the item says (speaker, time, text), from a table that is shown and
// holds the focus. Qt's table would also announce a cell of a grid with headers (row 2r+3 of the list,
// or past its end in a short transcript, where Qt warns it cannot make that child).
TEST(SpeakerTranscriptAccessibleTest, EachArrowMoveIsHeardAsTheTurnItMovedTo) {
    // The probe lives for this if statement, so the question is asked while a listener exists.
    // Each round below makes its own.
    if (const test::FocusAnnouncements probe; !test::FocusAnnouncements::isListening()) {
        GTEST_SKIP() << "nothing is heard on this platform";
    }
    // The two lengths cover both ways a grid cell's number goes wrong. Moving to turn 1 would give
    // 2 * 1 + 3 = 5: with six turns that is the last item, a wrong turn, and with two turns no
    // such child exists.
    for (const int turns : {2, 6}) {
        SCOPED_TRACE(turns);
        QWidget window;
        test::TableHarness harness({640, 600});
        auto* layout = new QVBoxLayout(&window);
        auto* before = new QPushButton(QStringLiteral("Before"));
        layout->addWidget(before);
        harness.table->setParent(nullptr);
        layout->addWidget(harness.table.get());
        window.resize(640, 700);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
        SpeakerTranscriptTableConfiguration configuration;
        configuration.speakerTurns = transcriptTurns(turns);
        configuration.onSeekToTime = [](double) {};
        harness.apply(configuration);
        before->setFocus(Qt::OtherFocusReason);

        test::LogCapture log;
        test::FocusAnnouncements announcements;
        QAccessibleInterface* const list = transcriptInterface(*harness.table);
        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_TRUE(harness.table->hasFocus());
        // Starts at 1 because Tab has already landed on turn 0.
        for (int turn = 1; turn < turns; ++turn) {
            SCOPED_TRACE(turn);
            // Cleared before the key, so what is heard belongs to this move alone.
            announcements.clear();
            QTest::keyClick(harness.table.get(), Qt::Key_Down);
            ASSERT_FALSE(announcements.heard().isEmpty());
            const test::FocusAnnouncements::Heard& last = announcements.heard().constLast();
            QAccessibleInterface* const item = list->child(turn);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(last.name, timeButtonOf(item)->text(QAccessible::Name));
            EXPECT_EQ(last.description, item->text(QAccessible::Name));
            EXPECT_THAT(announcements.faults(), ::testing::IsEmpty());
            // Looking at the last announcement is not enough: a stray one sent before it would
            // still be read out.
            for (const test::FocusAnnouncements::Heard& heard : announcements.heard()) {
                EXPECT_EQ(heard.name, last.name) << "a move announces the turn it moved to and nothing else";
            }
        }
        EXPECT_THAT(log.matching(QStringLiteral("Cannot create accessible child interface")),
                    ::testing::IsEmpty());
    }
}
