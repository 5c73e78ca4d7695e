/*
 * Checks the assembled gallery as a user would meet it: names and text fit, keyboard order, and
 * screenshots with a few sampled colours. Each test builds a ShownGallery, which sets palette and
 * language, shows the window, scrolls the live transcript off its end and reports the outcome in
 * ready. Nothing else should be trusted until ready is true, because the back-to-live button is
 * waited for there. The application palette is shared state, so a ShownGallery puts the former one
 * back when it goes.
 */
#include "../DesignTestSupport.h"
#include "TranscriptGallery.h"

#include "ui/design/CorvelTheme.h"
#include "ui/design/CorvelThemePalettes.h"
#include "ui/detail/FollowLiveTranscriptButton.h"
#include "ui/detail/MeetingDetailInlineAction.h"
#include "ui/detail/SpeakerTranscriptTable.h"
#include "ui/detail/SpeakerTurnCard.h"
#include "ui/detail/SpeakerTurnDelegate.h"
#include "ui/detail/TranscriptContentView.h"
#include "ui/shared/MeetingNotesBackButton.h"

#include "foundation/UserDefaults.h"
#include "support/AccessibilityWalk.h"
#include "support/ClippedText.h"
#include "support/Coro.h"
#include "support/FakeAnnouncer.h"
#include "support/ManualClock.h"
#include "support/OffscreenScreenRun.h"
#include "support/Printers.h"
#include "support/Screenshots.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

using namespace corvel;
using ::testing::IsEmpty;

namespace {

// The gallery in one language and look, shown and settled, with the application palette restored after.
class ShownGallery {
public:
    // The order matters: the palette and the language are set before the gallery is constructed,
    // since labels are read during construction. Scrolling comes last and is skipped if the window
    // was never exposed, which leaves ready false.
    ShownGallery(const QString& language, bool dark)
        : saved_(QApplication::palette()) {
        QApplication::setPalette(CorvelThemePalettes().palette(dark));
        defaults.setString(QStringLiteral("appLanguage"), language);
        gallery = std::make_unique<test::TranscriptGallery>(defaults, clock, announcer);
        gallery->show();
        ready = QTest::qWaitForWindowExposed(gallery.get()) && gallery->leaveTheLiveEnd();
    }
    ~ShownGallery() {
        // The gallery goes first, so no widget of it is left to react when the old palette
        // returns.
        gallery.reset();
        QApplication::setPalette(saved_);
    }
    ShownGallery(const ShownGallery&) = delete;
    ShownGallery& operator=(const ShownGallery&) = delete;

    // The gallery is built from references to these three, so they are declared before it and
    // outlive it.
    UserDefaults defaults;
    ManualClock clock;
    test::FakeAnnouncer announcer;
    std::unique_ptr<test::TranscriptGallery> gallery;
    bool ready = false;

private:
    QPalette saved_;
};

// The colour the gallery shows at `point` of `widget` (its own coordinates).
QColor shownAt(const QImage& image, const QWidget& gallery, const QWidget& widget, QPointF point) {
    // Widget coordinates are logical while the grabbed image has device pixels. At ratio 2 a point
    // mapped to (10, 20) in the gallery is read at pixel (20, 40).
    const QPointF at = QPointF(widget.mapTo(&gallery, point.toPoint())) * image.devicePixelRatio();
    return image.pixelColor(at.toPoint());
}

// Samples of the pictures: the playing turn's tint over the canvas, and the raised back-to-live capsule.
void checkSamples(test::TranscriptGallery& gallery, bool dark) {
    const QImage image = gallery.grab().toImage();
    const QColor canvas = CorvelTheme::color(CorvelTheme::Role::canvas, dark);
    SpeakerTranscriptTable* table = gallery.live()->table();
    // The turn's index serves directly as its row, which fits a table with no banner row ahead of
    // its turns. The rectangle is in viewport coordinates, hence the viewport as the widget
    // sampled below.
    const QRect row = table->visualRect(table->model()->index(test::TranscriptGallery::kActiveTurn, 0));
    ASSERT_FALSE(row.isEmpty());
    const int padding = SpeakerTurnDelegate::horizontalPadding(table->viewport()->width());
    // Six pixels inside the card's right edge, at half the row's height: within the tinted card
    // but near its border rather than in the middle of the text.
    const QPointF inCard(row.right() - padding - 6, row.center().y());
    QColor tint = CorvelTheme::color(CorvelTheme::Role::accent, dark);
    tint.setAlphaF(static_cast<float>(SpeakerTurnCard::kActiveOpacity));
    // The card is translucent, so the expected colour is the accent at the card's opacity blended
    // over the canvas. The last argument leaves a small tolerance for rounding.
    EXPECT_TRUE(
        test::near(shownAt(image, gallery, *table->viewport(), inCard), test::blended(tint, canvas), 4));
    FollowLiveTranscriptButton* button = gallery.live()->followButton();
    const QRectF capsule = button->capsule();
    EXPECT_TRUE(
        test::near(shownAt(image, gallery, *button, QPointF(capsule.left() + 4, capsule.center().y())),
                   CorvelTheme::color(CorvelTheme::Role::surfaceOverlay, dark), 4));
}

// Takes the light picture, then the dark one, with a new gallery for each. A gallery that is not
// ready ends the function, so the looks after it are not tried.
void shootGallery(const QString& language) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ShownGallery shown(language, dark);
        ASSERT_TRUE(shown.ready);
        EXPECT_TRUE(shown.gallery->live()->followButton()->isVisible());
        checkSamples(*shown.gallery, dark);
        EXPECT_TRUE(test::Screenshots::save(*shown.gallery, QStringLiteral("transcript"),
                                            QStringLiteral("gallery-") + language, dark));
    }
}

} // namespace

TEST(TranscriptGalleryTest, EveryControlIsNamedAndNoTextIsCutInEitherLanguage) {
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("id")}) {
        SCOPED_TRACE(language.toStdString());
        ShownGallery shown(language, false);
        ASSERT_TRUE(shown.ready);
        EXPECT_THAT(test::accessibilityFaults(*shown.gallery), IsEmpty());
        EXPECT_THAT(test::clippedTextFaults(*shown.gallery), IsEmpty());
    }
}

TEST(TranscriptGalleryTest, TabReachesTheTranscriptAndLeavesIt) {
    ShownGallery shown(QStringLiteral("en"), false);
    ASSERT_TRUE(shown.ready);
    test::TranscriptGallery& gallery = *shown.gallery;
    // Keyboard focus is reported only for the active window, so without this wait focusWidget
    // could be null in the loop below.
    gallery.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&gallery));
    gallery.copyAction()->setFocus(Qt::TabFocusReason);
    SpeakerTranscriptTable* table = gallery.live()->table();
    int presses = 0;
    // The bound keeps a broken tab order from looping for ever; after 20 presses the assertion
    // that follows fails instead.
    while (!table->hasFocus() && presses < 20) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ++presses;
    }
    ASSERT_TRUE(table->hasFocus());
    // Entered by the keyboard: a current turn to move from.
    EXPECT_TRUE(table->currentTurn().has_value());
    // One Tab has to leave the table rather than step through its turns, and the next stop is the
    // button that ready has already waited for.
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_FALSE(table->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), gallery.live()->followButton());
}

TEST(TranscriptGalleryTest, ScreenshotsInBothLooksAndLanguages) {
    shootGallery(QStringLiteral("en"));
    shootGallery(QStringLiteral("id"));
}

TEST(TranscriptGalleryTest, ScreenshotsAtRatioTwo) {
    // Outside an offscreen run the test hands itself to runCurrentTest, with the gallery's size
    // and ratio 2, and ends there. Pictures are taken only when such a run is current.
    if (!test::OffscreenScreenRun::current()) {
        test::OffscreenScreenRun::runCurrentTest({{1100, 860}, 2});
        return;
    }
    shootGallery(QStringLiteral("en"));
}
