/*
 * Checks the theme's colour roles, the decision whether a palette is light or dark, and the
 * palettes and widget bindings built on them. A colour is looked up either by a dark flag or by a
 * palette, whose window colour then decides the look. The expected values are written out by hand,
 * so a changed theme colour has to be changed here too. One test replaces the application palette
 * and relies on a guard to put it back for the tests that follow.
 */
#include "ui/design/CorvelTheme.h"
#include "ui/design/CorvelThemePalettes.h"
#include "ui/design/ThemeColorBinding.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QSet>
#include <QWidget>

using namespace corvel;
using Role = CorvelTheme::Role;

namespace {

// Every role's pair, written out independently of the table in the library.
struct Expected {
    // One role with its name and its two colours. The colours are written as 0xRRGGBB without
    // alpha, which the test adds.
    Role role;
    const char* name;
    QRgb light;
    QRgb dark;
};

// Several roles share their colours, such as surface and codeSurface or textBody and textMuted, so
// rows are told apart by name and not by value. A new role needs a row here, or the count check
// fails.
const Expected kExpected[] = {
    {Role::canvas, "canvas", 0xF6F5F0, 0x111210},
    {Role::toolbarControl, "toolbarControl", 0xFFFFFF, 0x1B1D1A},
    {Role::toolbarControlHover, "toolbarControlHover", 0xEEEDE8, 0x282B27},
    {Role::surface, "surface", 0xFFFFFF, 0x171916},
    {Role::surfaceRaised, "surfaceRaised", 0xFBFAF6, 0x1D201C},
    {Role::surfaceOverlay, "surfaceOverlay", 0xFFFFFF, 0x232622},
    {Role::text, "text", 0x111210, 0xF6F5F0},
    {Role::textBody, "textBody", 0x56615C, 0xA7B0AC},
    {Role::textMuted, "textMuted", 0x56615C, 0xA7B0AC},
    {Role::border, "border", 0xE8E7E2, 0x30342F},
    {Role::inputBorder, "inputBorder", 0xCFD2CE, 0x424840},
    {Role::focus, "focus", 0x176B52, 0x58B596},
    {Role::accent, "accent", 0x176B52, 0x58B596},
    {Role::accentPressed, "accentPressed", 0x0B4F3C, 0x6AC3A5},
    {Role::accentForeground, "accentForeground", 0xFFFFFF, 0x111210},
    {Role::muted, "muted", 0xE8E7E2, 0x242723},
    {Role::messageSurface, "messageSurface", 0xEEF3F0, 0x1C2722},
    {Role::messageBorder, "messageBorder", 0xDCE7E1, 0x2C3B34},
    {Role::codeSurface, "codeSurface", 0xFFFFFF, 0x171916},
    {Role::sidebar, "sidebar", 0xEFEFEE, 0x0D0E0C},
    {Role::sidebarText, "sidebarText", 0x111210, 0xF6F5F0},
    {Role::sidebarMuted, "sidebarMuted", 0x56615C, 0xA7B0AC},
    {Role::sidebarRowHover, "sidebarRowHover", 0xE8E8E7, 0x20231F},
    {Role::sidebarRowActive, "sidebarRowActive", 0xFFFFFF, 0x272A26},
    {Role::sidebarRowSelected, "sidebarRowSelected", 0xDDE9E3, 0x17372D},
    {Role::sidebarBorder, "sidebarBorder", 0xDCDCDA, 0x292C28},
    {Role::error, "error", 0xB4232C, 0xFF7B82},
    {Role::errorForeground, "errorForeground", 0xFFFFFF, 0x111210},
    {Role::errorSurface, "errorSurface", 0xF8E9E9, 0x351719},
    {Role::warning, "warning", 0x8A5414, 0xE9B866},
    {Role::warningSurface, "warningSurface", 0xF7F0E2, 0x302515},
    {Role::success, "success", 0x176B52, 0x65C3A4},
};

// Sets the window colour in every colour group, so the current group makes no difference unless a
// test changes one group by itself.
QPalette windowPalette(QColor window) {
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    return palette;
}

// Restores the application palette a test changed.
class AppPaletteGuard {
public:
    // Takes its copy on construction, so it must be created before the test sets a palette.
    AppPaletteGuard()
        : saved_(QApplication::palette()) {}
    ~AppPaletteGuard() { QApplication::setPalette(saved_); }

private:
    QPalette saved_;
};

} // namespace

TEST(CorvelThemeTest, EveryRoleResolvesToItsLightAndDarkValueAndNothingElse) {
    // Stops at once if the table and the roles differ in number, since the checks below would then
    // not cover each role.
    ASSERT_EQ(std::size(kExpected), static_cast<std::size_t>(CorvelTheme::kRoleCount));
    const CorvelThemePalettes palettes;
    const QPalette light = palettes.palette(false);
    const QPalette dark = palettes.palette(true);
    QSet<QString> names;
    for (const Expected& expected : kExpected) {
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(CorvelTheme::name(expected.role), QLatin1String(expected.name));
        // rgba() includes the alpha byte, so 0xF6F5F0 from the table becomes 0xFFF6F5F0 for the
        // comparison. This also requires the colour to be opaque.
        EXPECT_EQ(CorvelTheme::color(expected.role, light).rgba(), 0xFF000000U | expected.light);
        EXPECT_EQ(CorvelTheme::color(expected.role, dark).rgba(), 0xFF000000U | expected.dark);
        names.insert(CorvelTheme::name(expected.role));
    }
    // The set drops duplicates, so a full count means that no two roles share a name.
    EXPECT_EQ(names.size(), CorvelTheme::kRoleCount);
    EXPECT_EQ(CorvelTheme::allRoles().front(), Role::canvas);
    EXPECT_EQ(CorvelTheme::allRoles().back(), Role::success);
}

// The pairs at 127 and 128 pin the boundary: the first grey is dark, the next is light. The two
// saturated colours show that no single channel decides, as the blue window is dark with 200 in
// blue and the yellow one light with none.
TEST(CorvelThemeTest, APaletteIsDarkWhenItsWindowIsDarkerThanMidGrey) {
    struct Case {
        QColor window;
        bool dark;
    };
    for (const Case& c : {Case{QColor(0x11, 0x12, 0x10), true}, Case{QColor(0xF6, 0xF5, 0xF0), false},
                          Case{QColor(127, 127, 127), true}, Case{QColor(128, 128, 128), false},
                          Case{QColor(0, 0, 200), true}, Case{QColor(255, 255, 0), false}}) {
        SCOPED_TRACE(c.window.name().toStdString());
        EXPECT_EQ(CorvelTheme::isDark(windowPalette(c.window)), c.dark);
    }
}

TEST(CorvelThemeTest, TheLookFollowsEditsOfOnePaletteItsCurrentGroupAndAlternatingPalettes) {
    const QColor darkWindow(0x11, 0x12, 0x10);
    const QColor lightWindow(0xF6, 0xF5, 0xF0);
    // Edited in place while no copy shares it, and read between edits.
    QPalette palette = windowPalette(lightWindow);
    EXPECT_FALSE(CorvelTheme::isDark(palette));
    // The palette object stays the same while its content changes, so an answer remembered for the
    // object alone would be out of date here.
    palette.setColor(QPalette::Window, darkWindow);
    EXPECT_TRUE(CorvelTheme::isDark(palette));
    EXPECT_EQ(CorvelTheme::color(Role::canvas, palette).rgb(), qRgb(0x11, 0x12, 0x10));
    palette.setColor(QPalette::Window, lightWindow);
    EXPECT_FALSE(CorvelTheme::isDark(palette));

    // The current group picks the window colour read; switching it is no edit of the palette.
    palette.setColor(QPalette::Disabled, QPalette::Window, darkWindow);
    // Only the Disabled group has the dark window at this point, so the answer must change with
    // the current group and change back with it.
    palette.setCurrentColorGroup(QPalette::Disabled);
    EXPECT_TRUE(CorvelTheme::isDark(palette));
    palette.setCurrentColorGroup(QPalette::Active);
    EXPECT_FALSE(CorvelTheme::isDark(palette));

    // A copy shares the answer until it is edited; then each keeps its own.
    QPalette copy = palette;
    EXPECT_FALSE(CorvelTheme::isDark(copy));
    // Palettes share their data until one is written to. This edit detaches the copy and leaves
    // the original light.
    copy.setColor(QPalette::Window, darkWindow);
    // Reading the two in turn several times would expose a single remembered answer that one
    // palette leaves behind for the other.
    for (int turn = 0; turn < 3; ++turn) {
        EXPECT_FALSE(CorvelTheme::isDark(palette));
        EXPECT_TRUE(CorvelTheme::isDark(copy));
    }
}

TEST(CorvelThemeTest, AdaptiveAndAccentWithAlphaFollowThePalette) {
    const QPalette dark = windowPalette(Qt::black);
    const QPalette light = windowPalette(Qt::white);
    const QColor darkAccent = CorvelTheme::accent(0.32, dark);
    EXPECT_EQ(darkAccent.rgb(), qRgb(0x58, 0xB5, 0x96));
    // The margin allows for alpha kept in 8 bits: 0.32 * 255 = 81.6 rounds to 82, which reads back
    // as about 0.3216.
    EXPECT_NEAR(darkAccent.alphaF(), 0.32, 0.005);
    EXPECT_EQ(CorvelTheme::accent(1, light).rgba(), qRgba(0x17, 0x6B, 0x52, 0xFF));
    // The first colour is the light one and the second the dark one, both without alpha.
    EXPECT_EQ(CorvelTheme::adaptive(0x010203, 0x040506, light).rgb(), qRgb(1, 2, 3));
    EXPECT_EQ(CorvelTheme::adaptive(0x010203, 0x040506, dark).rgb(), qRgb(4, 5, 6));
    // The extra argument sets the opacity and leaves red, green and blue as they are.
    const QColor faint = CorvelTheme::color(Role::error, light, 0.82);
    EXPECT_EQ(faint.rgb(), qRgb(0xB4, 0x23, 0x2C));
    EXPECT_NEAR(faint.alphaF(), 0.82, 0.005);
}

TEST(CorvelThemeTest, TheApplicationPalettesAreBuiltFromTheRoles) {
    const CorvelThemePalettes palettes;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        const QPalette palette = palettes.palette(dark);
        // Closes the circle: the look is read from the window colour, which is the canvas role, so
        // the canvas colours must themselves fall on the right side of the boundary.
        EXPECT_EQ(CorvelTheme::isDark(palette), dark);
        EXPECT_EQ(palette.color(QPalette::Window), CorvelTheme::color(Role::canvas, dark));
        EXPECT_EQ(palette.color(QPalette::WindowText), CorvelTheme::color(Role::text, dark));
        EXPECT_EQ(palette.color(QPalette::Base), CorvelTheme::color(Role::surface, dark));
        EXPECT_EQ(palette.color(QPalette::Button), CorvelTheme::color(Role::toolbarControl, dark));
        EXPECT_EQ(palette.color(QPalette::Highlight), CorvelTheme::color(Role::accent, dark));
        EXPECT_EQ(palette.color(QPalette::HighlightedText), CorvelTheme::color(Role::accentForeground, dark));
        EXPECT_EQ(palette.color(QPalette::PlaceholderText), CorvelTheme::color(Role::textMuted, dark));
        EXPECT_EQ(palette.color(QPalette::Mid), CorvelTheme::color(Role::border, dark));
    }
}

TEST(CorvelThemeTest, ABoundWidgetFollowsTheAppPaletteAndADarkWindowInALightAppResolvesDark) {
    // Declared first and so destroyed last, which puts the application palette back after both
    // windows are gone.
    AppPaletteGuard guard;
    const CorvelThemePalettes palettes;
    QApplication::setPalette(palettes.palette(false));

    QWidget lightWindow;
    auto* label = new QLabel(QStringLiteral("x"), &lightWindow);
    ThemeColorBinding::bind(label, {{QPalette::WindowText, Role::textMuted}});
    // Read without running the event loop, so bind() must apply the colour at once and not wait
    // for a palette change.
    EXPECT_EQ(label->palette().color(QPalette::WindowText), CorvelTheme::color(Role::textMuted, false));

    QWidget darkWindow;
    // A palette set on the window itself takes precedence over the application's and is inherited
    // by the label created in it.
    darkWindow.setPalette(palettes.palette(true));
    auto* darkLabel = new QLabel(QStringLiteral("y"), &darkWindow);
    ThemeColorBinding::bind(darkLabel, {{QPalette::WindowText, Role::text}});
    EXPECT_EQ(darkLabel->palette().color(QPalette::WindowText), CorvelTheme::color(Role::text, true));

    // Shown windows take an application palette change on the next turn of the event loop.
    lightWindow.show();
    darkWindow.show();
    QApplication::setPalette(palettes.palette(true));
    QCoreApplication::processEvents();
    EXPECT_EQ(label->palette().color(QPalette::WindowText), CorvelTheme::color(Role::textMuted, true));
    // Switching back shows that the binding keeps following and does not react just once.
    QApplication::setPalette(palettes.palette(false));
    QCoreApplication::processEvents();
    EXPECT_EQ(label->palette().color(QPalette::WindowText), CorvelTheme::color(Role::textMuted, false));
    // The dark window keeps its own palette.
    EXPECT_EQ(darkLabel->palette().color(QPalette::WindowText), CorvelTheme::color(Role::text, true));
}
