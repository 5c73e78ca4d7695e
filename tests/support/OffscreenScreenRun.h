#pragma once

#include <QSize>
#include <QString>

#include <optional>

namespace corvel::test {

// Runs the current test again in a child copy of this test program on the offscreen platform with one
// screen of a chosen size and pixel ratio. The program's own screen is 800x800 offscreen and 1280x800
// on the test X server, both at ratio 1: too small for a window at its full size, and never at ratio 2.
//
//     TEST(HomePageTest, ScreenshotsAtRatioTwo) {
//         if (!test::OffscreenScreenRun::current()) {
//             test::OffscreenScreenRun::runCurrentTest({{994, 620}, 2});
//             return;
//         }
//         // Here on a 994x620 screen at ratio 2: build, show, check, Screenshots::save(...).
//     }
//
// Calling runCurrentTest several times runs the test once per screen; the child reads its screen from
// current() (or from QGuiApplication::primaryScreen()).
class OffscreenScreenRun {
public:
    struct Screen {
        QSize size;
        qreal pixelRatio = 1;

        // "994x620@2"
        QString text() const;
        static std::optional<Screen> fromText(const QString& text);
        friend bool operator==(const Screen&, const Screen&) = default;
    };

    OffscreenScreenRun() = delete;

    // The screen this process runs on as such a child; none in the test program's own run.
    static std::optional<Screen> current();

    // Starts the child for the current test on `screen`, waits for it, and fails the current test
    // (without returning from it) unless the child ran that one test and it passed, with the child's
    // output. On the test X server it skips instead: the child is offscreen either way, and the
    // offscreen run of the same test starts it already.
    static void runCurrentTest(const Screen& screen);
};

} // namespace corvel::test
