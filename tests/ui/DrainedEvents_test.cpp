/*
 * Checks `drainEvents` from both sides: it must return true once work that queues more work has
 * run out, and false when the work never ends. The first test chains a text layout, queued calls
 * and a timer; the second runs an endless animation, which must not hold it up, and then a timer
 * that must.
 */
#include "support/DrainedEvents.h"

#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidget>

#include <gtest/gtest.h>

namespace corvel::test {
namespace {

TEST(DrainedEventsTest, WorkThatQueuesMoreWorkIsAllDoneBeforeItReturns) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("One line"), &window);
    label->setWordWrap(true);
    layout->addWidget(label);
    layout->addStretch();
    window.resize(240, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Settles the first show, so the height read below is that of the short text.
    ASSERT_TRUE(drainEvents());

    // A longer text asks for a new layout on a later turn; the layout then queues paints.
    label->setText(QStringLiteral("A text long enough to wrap over several lines of this narrow window"));
    const int before = label->height();
    ASSERT_LT(before, label->heightForWidth(label->width())) << "the layout is still to come";
    // Queued calls that queue others, and a zero-interval timer started by the last of them.
    QStringList ran;
    QTimer follower;
    follower.setSingleShot(true);
    follower.setInterval(0);
    QObject::connect(&follower, &QTimer::timeout, [&ran] { ran << QStringLiteral("timer"); });
    // Each step queues the next only as it runs, so a single pass over the events already waiting
    // would miss the later ones.
    QTimer::singleShot(0, &window, [&] {
        ran << QStringLiteral("first");
        QMetaObject::invokeMethod(
            &window,
            [&] {
                ran << QStringLiteral("second");
                follower.start();
            },
            Qt::QueuedConnection);
    });

    EXPECT_TRUE(drainEvents());
    EXPECT_EQ(ran, (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("timer")}));
    EXPECT_EQ(label->height(), label->heightForWidth(label->width()));
    EXPECT_GT(label->height(), before);
}

TEST(DrainedEventsTest, AnAnimationsFramesDoNotHoldItButWorkThatNeverEndsDoes) {
    QVariantAnimation animation;
    animation.setStartValue(0.0);
    animation.setEndValue(1.0);
    animation.setDuration(1000);
    // -1 loops without end, so the animation is still running however long the drain takes.
    animation.setLoopCount(-1);
    animation.start();
    EXPECT_TRUE(drainEvents()) << "frames are time passing, not queued work";
    EXPECT_EQ(animation.state(), QAbstractAnimation::Running);

    // A zero-interval timer is due again on every turn, so the drain can end only at its limit.
    QTimer endless;
    endless.setInterval(0);
    int turns = 0;
    QObject::connect(&endless, &QTimer::timeout, [&turns] { ++turns; });
    endless.start();
    EXPECT_FALSE(drainEvents(200));
    EXPECT_GT(turns, 0);
}

} // namespace
} // namespace corvel::test
