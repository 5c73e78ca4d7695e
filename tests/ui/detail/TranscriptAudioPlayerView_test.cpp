/*
 * Checks the transcript's audio bar against a player that runs over a fake engine, so positions
 * and seeks are plain numbers the tests set and read. One path goes from engine to player to bar:
 * a position is written into the engine, the player publishes it, and the slider and labels must
 * follow without seeking. The other goes from the slider and the jump buttons back to the engine's
 * list of seeks. The second test takes a fresh bar through each player state and compares
 * controls, ring, status line and margin.
 */
#include "ui/detail/TranscriptAudioPlayerView.h"

#include "foundation/UserDefaults.h"
#include "notes/MeetingNoteAudioPlayer.h"
#include "support/ManualClock.h"
#include "ui/design/CorvelActivityIndicator.h"

#include "support/FakeNotePlaybackEngine.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace corvel {
namespace {

// Member order matters: the factory given to the player writes engine and reads nextLength, so
// both are declared, and thus initialised, before it, and the player is destroyed ahead of them.
struct PlayerBarRig {
    PlayerBarRig() {
        defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        audioPath = folder.filePath(QStringLiteral("meeting.wav"));
        QFile file(audioPath);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("RIFF");
    }

    void load(double length) {
        // Has to be set before load(), because the factory copies it into the engine it makes.
        nextLength = length;
        player.load(audioPath);
    }

    // What the player's progress tick does while playing: the engine moved, the player publishes.
    void publishPosition(double seconds) {
        // Needs an earlier load(), since engine is null until the factory has run. Here pause() is
        // just the call that makes the player publish, so no timer has to run.
        engine->position = seconds;
        player.pause();
    }

    UserDefaults defaults;
    ManualClock clock;
    QTemporaryDir folder;
    QString audioPath;
    double nextLength = 0;
    // Borrowed: the factory hands ownership to the player and keeps this pointer to the latest
    // engine.
    test::FakeNotePlaybackEngine* engine = nullptr;
    MeetingNoteAudioPlayer player{defaults, clock, [this] {
                                      auto made = std::make_unique<test::FakeNotePlaybackEngine>();
                                      made->length = nextLength;
                                      engine = made.get();
                                      return made;
                                  }};
};

TEST(TranscriptAudioPlayerViewTest, OnlyTheUsersMovesSeek) {
    PlayerBarRig rig;
    rig.load(600);
    TranscriptAudioPlayerView bar(rig.player, {}, rig.defaults);
    bar.resize(640, 80);
    bar.show();
    QSlider* scrubber = bar.scrubber();
    // The slider counts milliseconds, so 600 s gives 600'000 and the 10'000 below stands for 10 s.
    EXPECT_EQ(scrubber->maximum(), 600'000);

    for (int tick = 1; tick <= 50; ++tick) { // 10 s at 5 Hz
        rig.publishPosition(tick * 0.2);
    }
    // Moving the slider from code must not come back as a seek, or each progress tick would send
    // the engine to where it already is.
    EXPECT_TRUE(rig.engine->seeks.isEmpty());
    EXPECT_EQ(scrubber->value(), 10'000);
    EXPECT_EQ(bar.elapsedLabel()->text(), QStringLiteral("00:10"));
    EXPECT_EQ(bar.remainingLabel()->text(), QStringLiteral("-09:50"));

    // A drag of 20 steps: one seek per step, none for the press and release.
    scrubber->setSliderDown(true);
    for (int step = 1; step <= 20; ++step) {
        // Positions run from 11'000 to 30'000, so the last seek is 30'000 / 1000 = 30 s.
        scrubber->setSliderPosition(10'000 + step * 1000);
    }
    scrubber->setSliderDown(false);
    ASSERT_EQ(rig.engine->seeks.size(), 20);
    EXPECT_DOUBLE_EQ(rig.engine->seeks.last(), 30.0);

    // A click on the track, then the keyboard: one seek each.
    QTest::mouseClick(scrubber, Qt::LeftButton, {}, QPoint(scrubber->width() - 4, scrubber->height() / 2));
    EXPECT_EQ(rig.engine->seeks.size(), 21);
    scrubber->setFocus();
    QTest::keyClick(scrubber, Qt::Key_Right);
    EXPECT_EQ(rig.engine->seeks.size(), 22);

    // Jumps clamp to the audio.
    rig.publishPosition(4);
    // From 4 s the jump back would pass the start, so the seek is held at 0; from 597 s the jump
    // forward is held at 600, the length.
    bar.jumpBackButton()->click();
    EXPECT_DOUBLE_EQ(rig.engine->seeks.last(), 0.0);
    rig.publishPosition(597);
    bar.jumpForwardButton()->click();
    EXPECT_DOUBLE_EQ(rig.engine->seeks.last(), 600.0);
}

// The contrast (WCAG's ratio of relative luminances) between the lightest and the darkest pixel
// inside a round button's circle, on the card it sits on: how far its symbol stands out.
double symbolContrast(QWidget& button) {
    // Grabbed through the parent so that the card is painted beneath the button; a grab of the
    // button alone would lack that background.
    const QImage image = button.parentWidget()->grab(button.geometry()).toImage();
    const auto luminance = [](QRgb pixel) {
        const auto channel = [](int value) {
            const double c = value / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) +
               0.0722 * channel(qBlue(pixel));
    };
    // Both start at the opposite end of the 0...1 range, so the first pixel counted replaces both.
    double lightest = 0;
    double darkest = 1;
    const QPointF centre(image.width() / 2.0, image.height() / 2.0);
    // Three logical pixels are cut off the radius to keep the circle's edge and the card around it
    // from counting. The ratio turns them into image pixels: at ratio 2, a grab 80 pixels wide
    // gives 40 - 6 = 34.
    const double inside = image.width() / 2.0 - 3 * image.devicePixelRatio();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y()) > inside) {
                continue;
            }
            const double value = luminance(image.pixel(x, y));
            lightest = std::max(lightest, value);
            darkest = std::min(darkest, value);
        }
    }
    // Gives 1 for a single flat colour and 21 for white on black: (1 + 0.05) / (0 + 0.05).
    return (lightest + 0.05) / (darkest + 0.05);
}

TEST(TranscriptAudioPlayerViewTest, ShowsEachPlayerState) {
    // One player state and what the bar must show in it. An empty status means no line at all, and
    // "<error>" stands for whatever message the player itself reports.
    struct Row {
        const char* state;
        std::function<void(PlayerBarRig&)> reach;
        bool playEnabled;
        const char* playLabel;
        QString status;
    };
    const QString unavailable = QStringLiteral("Audio isn't available for this meeting.");
    const Row rows[] = {
        {"nothing loaded", [](PlayerBarRig&) {}, false, "Play", unavailable},
        {"preparing", [](PlayerBarRig& rig) { rig.player.markPreparing(); }, false, "Play", {}},
        {"ready", [](PlayerBarRig& rig) { rig.load(90); }, true, "Play", {}},
        {"playing",
         [](PlayerBarRig& rig) {
             rig.load(90);
             rig.player.togglePlayback();
         },
         true,
         "Pause",
         {}},
        {"file gone",
         [](PlayerBarRig& rig) { rig.player.load(rig.folder.filePath(QStringLiteral("gone.wav"))); }, false,
         "Play", QStringLiteral("<error>")},
    };
    for (const Row& row : rows) {
        PlayerBarRig rig;
        // A save action is passed, so saveButton() exists and can be dereferenced below; the bar
        // built without one at the end has none.
        TranscriptAudioPlayerView bar(
            rig.player, [] {}, rig.defaults);
        bar.resize(640, 100);
        bar.show();
        // Reached only after the bar is shown, so the bar has to follow the player's change and
        // cannot pass by reading the right state while it is built.
        row.reach(rig);
        EXPECT_EQ(bar.playButton()->isEnabled(), row.playEnabled) << row.state;
        EXPECT_EQ(bar.jumpBackButton()->isEnabled(), row.playEnabled) << row.state;
        EXPECT_EQ(bar.saveButton()->isEnabled(), row.playEnabled) << row.state;
        EXPECT_EQ(bar.scrubber()->isEnabled(), row.playEnabled) << row.state;
        EXPECT_EQ(bar.playButton()->accessibleName(), QString::fromLatin1(row.playLabel)) << row.state;
        // One that cannot act is read out as unavailable and drawn faded, not as a control at rest.
        QAccessibleInterface* const spoken = QAccessible::queryAccessibleInterface(bar.playButton());
        ASSERT_NE(spoken, nullptr) << row.state;
        EXPECT_EQ(spoken->state().disabled, !row.playEnabled) << row.state;
        if (QByteArray(row.state) == "nothing loaded" || QByteArray(row.state) == "ready") {
            const double contrast = symbolContrast(*bar.jumpBackButton());
            if (row.playEnabled) {
                EXPECT_GE(contrast, 4.5) << row.state;
            } else {
                EXPECT_LT(contrast, 2.0) << row.state;
            }
        }
        // While the audio is being prepared the play button's ring turns in place of its symbol.
        const auto* ring = bar.playButton()->findChild<CorvelActivityIndicator*>();
        // findChild() returns hidden children too, so the ring has to exist in each state; only
        // its visibility and turning differ.
        ASSERT_NE(ring, nullptr) << row.state;
        const bool busy = QByteArray(row.state) == "preparing";
        EXPECT_EQ(ring->isVisible(), busy) << row.state;
        EXPECT_EQ(ring->isTurning(), busy) << row.state;
        const QString expected = row.status == QStringLiteral("<error>")
                                     ? rig.player.errorMessage().value_or(QString())
                                     : row.status;
        EXPECT_EQ(bar.statusMessage().value_or(QString()), expected) << row.state;
        EXPECT_EQ(bar.statusLabel()->isVisible(), !expected.isEmpty()) << row.state;
        EXPECT_EQ(bar.layout()->contentsMargins().bottom(),
                  expected.isEmpty() ? TranscriptAudioPlayerView::kPaddingBottom
                                     : TranscriptAudioPlayerView::kPaddingBottomWithStatus)
            << row.state;
    }

    // Prepared, the ring stops and the symbol is back.
    {
        PlayerBarRig prepared;
        TranscriptAudioPlayerView shown(prepared.player, {}, prepared.defaults);
        shown.show();
        prepared.player.markPreparing();
        const auto* ring = shown.playButton()->findChild<CorvelActivityIndicator*>();
        EXPECT_TRUE(ring->isTurning());
        // The ring pointer is kept across the load: the same indicator has to stop and hide.
        prepared.load(90);
        EXPECT_FALSE(ring->isVisible());
        EXPECT_FALSE(ring->isTurning());
    }

    // Nothing loaded: the scrubber runs over 0...1 s; past the end the knob sits at the end.
    PlayerBarRig rig;
    TranscriptAudioPlayerView bar(rig.player, {}, rig.defaults);
    EXPECT_EQ(bar.saveButton(), nullptr);
    EXPECT_EQ(bar.scrubber()->maximum(), 1000);
    EXPECT_EQ(bar.remainingLabel()->text(), QStringLiteral("-00:00"));
    rig.load(0.8);
    rig.publishPosition(1.5);
    // 0.8 s of audio would be 800 on the slider and the position 1500, yet the value is 1000: the
    // range does not shrink below one second, and a position past it is cut to the end.
    EXPECT_EQ(bar.scrubber()->value(), 1000);
    EXPECT_EQ(bar.remainingLabel()->text(), QStringLiteral("-00:00"));
}

} // namespace
} // namespace corvel
