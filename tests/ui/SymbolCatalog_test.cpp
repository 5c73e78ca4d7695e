#include "DesignTestSupport.h"

#include "ui/design/CorvelProductIconName.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/SymbolImage.h"
#include "ui/shared/SettingsCategorySymbol.h"

#include "assistant/NuvraSkillDraft.h"
#include "detection/connectors/MeetingConnector.h"
#include "foundation/AppResourceLocator.h"
#include "foundation/UserDefaults.h"
#include "notes/ReusablePrompt.h"
#include "notices/AppNoticeCenter.h"
#include "notices/FileAppNoticeInboxStore.h"
#include "prompts/NuvraQuickActions.h"
#include "prompts/NuvraSkillTemplate.h"
#include "recording/RecordingStatusModel.h"
#include "support/ManualClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace corvel;

namespace {

using Role = CorvelTheme::Role;

// Tests run without a desktop icon theme, so only our own glyphs can draw.
class SymbolsWithoutIconTheme {
public:
    SymbolsWithoutIconTheme()
        : name_(QIcon::themeName())
        , paths_(QIcon::themeSearchPaths()) {
        QIcon::setThemeSearchPaths({});
        QIcon::setThemeName(QStringLiteral("corvel-test-none"));
    }
    ~SymbolsWithoutIconTheme() {
        QIcon::setThemeSearchPaths(paths_);
        QIcon::setThemeName(name_);
    }
    SymbolsWithoutIconTheme(const SymbolsWithoutIconTheme&) = delete;
    SymbolsWithoutIconTheme& operator=(const SymbolsWithoutIconTheme&) = delete;

private:
    QString name_;
    QStringList paths_;
};

struct SymbolInk {
    int solid = 0;     // alpha of at least a quarter
    int offColour = 0; // opaque pixels not in the tint
};

SymbolInk symbolInk(const QPixmap& pixmap, const QColor& tint) {
    SymbolInk ink;
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() >= 64) {
                ++ink.solid;
            }
            if (pixel.alpha() == 255 && !test::near(pixel, tint)) {
                ++ink.offColour;
            }
        }
    }
    return ink;
}

// The alpha at a point given in the glyphs' 24-unit grid.
int alphaAt(const QPixmap& pixmap, QPointF unit) {
    const QImage image = pixmap.toImage();
    const QPoint pixel((unit * image.width() / 24.0).toPoint());
    return qAlpha(image.pixel(pixel));
}

QString symbolScreenshotFolder() {
    const QString configured = qEnvironmentVariable("CORVEL_SCREENSHOT_DIR");
    // The test program lives in <build>/tests/ui.
    const QString root =
        configured.isEmpty()
            ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../../screenshots"))
            : configured;
    const QString folder = QDir(root).filePath(QStringLiteral("sharedviews"));
    QDir().mkpath(folder);
    return folder;
}

// Every name the status model gives the menu-bar label, over all states and flags.
QSet<QString> statusSymbolNames() {
    QTemporaryDir inbox;
    ManualClock clock;
    UserDefaults defaults;
    AppNoticeCenter center([&clock] { return clock.now(); }, 30,
                           std::make_shared<FileAppNoticeInboxStore>(inbox.path()));
    RecordingStatusModel status(center, defaults, clock);
    QSet<QString> names;
    for (const RecordingState state : {RecordingState::idle, RecordingState::recording,
                                       RecordingState::transcribing, RecordingState::error}) {
        status.setState(state);
        for (const int transcriptions : {0, 1, 3}) {
            status.setActiveTranscriptionCount(transcriptions);
            names.insert(status.menuBarIconName());
            for (int flags = 0; flags < 8; ++flags) {
                names.insert(
                    status.resolvedMenuBarIconName((flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0));
            }
        }
    }
    return names;
}

} // namespace

// The table and the glyph folder name the same symbols, so no glyph is dead and no name falls back to
// whatever the desktop theme has.
TEST(SymbolCatalogTest, TheTableAndTheGlyphFolderListTheSameNames) {
    QStringList files = QDir(QStringLiteral(":/symbols")).entryList({QStringLiteral("*.svg")}, QDir::Files);
    for (QString& file : files) {
        file.chop(4);
    }
    files.sort();
    QStringList names = SymbolImage::names();
    EXPECT_TRUE(std::is_sorted(names.cbegin(), names.cend()));
    names.sort();
    EXPECT_EQ(names, files);
    EXPECT_EQ(QSet<QString>(names.cbegin(), names.cend()).size(), names.size());
}

// Every symbol draws something in each look, at the small sizes views use and at pixel ratio 2, all in
// the tint of that look; none fills its whole square (an unreadable glyph or a lost cut-out would).
TEST(SymbolCatalogTest, EverySymbolDrawsItsOwnGlyphInTheTintOfEachLook) {
    const SymbolsWithoutIconTheme noTheme;
    struct Size {
        int side;
        qreal ratio;
    };
    const Size sizes[] = {{12, 1.0}, {16, 2.0}, {24, 1.0}};
    const QStringList names = SymbolImage::names();
    ASSERT_GE(names.size(), 100);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(SymbolImage::glyphPath(name, AppResourceLocator::bundles()).isEmpty());
        for (const bool dark : {false, true}) {
            const QColor tint = CorvelTheme::color(Role::textMuted, dark);
            for (const Size& size : sizes) {
                const QPixmap pixmap =
                    SymbolImage::pixmap(name, QSize(size.side, size.side), size.ratio, tint);
                ASSERT_FALSE(pixmap.isNull()) << size.side;
                const int pixels = pixmap.width() * pixmap.height();
                EXPECT_EQ(pixmap.width(), qRound(size.side * size.ratio));
                const SymbolInk ink = symbolInk(pixmap, tint);
                EXPECT_GE(ink.solid * 100, pixels * 5) << size.side << "@" << size.ratio << " dark " << dark;
                EXPECT_LE(ink.solid * 100, pixels * 70) << size.side << "@" << size.ratio << " dark " << dark;
                EXPECT_EQ(ink.offColour, 0) << size.side << "@" << size.ratio << " dark " << dark;
            }
        }
    }
}

// Filled symbols carry their inner mark as a hole: the point inside the mark is clear while the fill
// around it is inked.
TEST(SymbolCatalogTest, FilledSymbolsShowTheirInnerMarkAsAHole) {
    const SymbolsWithoutIconTheme noTheme;
    struct Case {
        const char* name;
        QPointF clear;
        QPointF inked;
    };
    const Case cases[] = {
        {"xmark.circle.fill", {12, 12}, {12, 4}},      {"info.circle.fill", {12, 13.5}, {7, 12}},
        {"record.circle.fill", {12, 6.3}, {12, 12}},   {"exclamationmark.triangle.fill", {12, 11.5}, {7, 17}},
        {"bell.badge.fill", {15.6, 8.4}, {18.5, 5.5}}, {"video.slash.fill", {11.7, 9.2}, {6, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPixmap pixmap = SymbolImage::pixmap(QLatin1String(c.name), QSize(48, 48), 1.0, Qt::black);
        ASSERT_FALSE(pixmap.isNull());
        EXPECT_LT(alphaAt(pixmap, c.clear), 40);
        EXPECT_GT(alphaAt(pixmap, c.inked), 220);
    }
}

// The names the models and catalogues hand to views are all in the table, so none shows an empty slot.
TEST(SymbolCatalogTest, EveryNameTheAppHandsOutIsInTheTable) {
    UserDefaults defaults;
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    QSet<QString> handedOut = statusSymbolNames();
    EXPECT_TRUE(handedOut.contains(QStringLiteral("arrow.triangle.2.circlepath.circle")));
    EXPECT_TRUE(handedOut.contains(QStringLiteral("hourglass")));
    for (const NuvraSkillTemplate& skillTemplate : NuvraSkillTemplate::catalog(defaults)) {
        handedOut.insert(skillTemplate.draft.systemImage);
    }
    for (const ReusablePrompt& prompt : NuvraQuickActions::liveActions(defaults) +
                                            NuvraQuickActions::postMeetingActions(defaults) +
                                            ReusablePrompt::builtIns(defaults)) {
        handedOut.insert(prompt.systemImage);
    }
    handedOut.insert(NuvraSkillDraft().normalized(defaults).systemImage);
    for (const MeetingConnector& connector : MeetingConnector::catalogue(defaults)) {
        handedOut.insert(connector.systemImage);
    }
    for (const CorvelProductIconName name : allProductIconNames()) {
        handedOut.insert(fallbackSymbolName(name));
    }
    for (const SettingsCategory category : allSettingsCategories()) {
        handedOut.insert(settingsCategorySymbolName(category));
    }
    const QStringList known = SymbolImage::names();
    for (const QString& name : handedOut) {
        EXPECT_TRUE(known.contains(name)) << name.toStdString();
    }
    EXPECT_GE(handedOut.size(), 25);
}

// All symbols as views in both looks, for a person to look over; each view takes its tint from the
// look of the window it is in.
TEST(SymbolCatalogTest, SheetOfEverySymbolInBothLooks) {
    const SymbolsWithoutIconTheme noTheme;
    const QStringList names = SymbolImage::names();
    const QString suffix =
        QGuiApplication::platformName() == QLatin1String("xcb") ? QStringLiteral("-xvfb") : QString();
    for (const bool dark : {false, true}) {
        test::Host host(dark);
        auto* grid = new QGridLayout(&host);
        grid->setSpacing(12);
        constexpr int kColumns = 12;
        QList<CorvelSymbolView*> views;
        for (qsizetype i = 0; i < names.size(); ++i) {
            auto* view = new CorvelSymbolView(names.at(i), 20, Role::textMuted);
            view->setToolTip(names.at(i));
            grid->addWidget(view, static_cast<int>(i / kColumns), static_cast<int>(i % kColumns));
            views.append(view);
        }
        host.adjustSize();
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        const QImage sheet = host.grab().toImage();
        const QString file =
            QDir(symbolScreenshotFolder())
                .filePath(QStringLiteral("symbols-%1%2.png")
                              .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"), suffix));
        EXPECT_TRUE(sheet.save(file)) << file.toStdString();
        for (const CorvelSymbolView* view : views) {
            EXPECT_EQ(view->color(), CorvelTheme::color(Role::textMuted, dark))
                << view->symbolName().toStdString();
        }
        EXPECT_NE(CorvelTheme::color(Role::textMuted, false), CorvelTheme::color(Role::textMuted, true));
    }
}
