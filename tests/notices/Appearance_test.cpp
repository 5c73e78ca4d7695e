/*
 * Checks the look of the app: light and dark palettes, icon styles, the queueing of the welcome
 * window and the language of texts. For the palettes, a fake settings portal answers on the
 * session bus, DesktopColorScheme reads and follows it, and the modifier turns the result into the
 * application palette. The palette, window icon and desktop file name belong to the whole process,
 * so the tests that change them put them back or leave a plain value. The portal test needs a
 * session bus, and bus changes arrive only while events are processed.
 */
#include "notices/AppIconStyle.h"
#include "notices/AppNotice.h"
#include "notices/AppPresentationModel.h"
#include "notices/CorvelApplicationAppearanceModifier.h"

#include "platform/DesktopColorScheme.h"

#include "foundation/UserDefaults.h"
#include "support/Coro.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QIcon>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

using namespace corvel;

namespace {

// The desktop portal's settings interface, as a desktop session provides it.
class FakeDesktopPortal : public QDBusVirtualObject {
public:
    // The portal uses its own bus connection, so its replies and signals travel over the bus as
    // they would from another process. Qt looks connections up by name, and the random part keeps
    // two portals from sharing one.
    explicit FakeDesktopPortal(uint scheme)
        : name_(QStringLiteral("fake-portal-") + QUuid::createUuid().toString(QUuid::Id128))
        , connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name_))
        , scheme_(scheme) {
        // The object is registered before the service name, so a caller who sees the name also
        // finds the object behind it.
        connection_.registerVirtualObject(DesktopColorScheme::portalPath, this);
        registered_ = connection_.registerService(DesktopColorScheme::portalService);
    }

    // Undone in the opposite order: the name goes first, so nobody is led to an object that is
    // already gone.
    ~FakeDesktopPortal() override {
        connection_.unregisterService(DesktopColorScheme::portalService);
        connection_.unregisterObject(DesktopColorScheme::portalPath);
        QDBusConnection::disconnectFromBus(name_);
    }

    // False when the bus refused the service name, for example because another process owns it.
    // The test stops there, since it would be reading someone else's settings.
    bool registered() const { return registered_; }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Returning false leaves the message unhandled, and Qt answers the caller with an error.
        if (message.member() != QLatin1String("Read")) {
            return false;
        }
        // The older Read wraps the value twice.
        const QVariant inner = QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme_)));
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(inner))));
        return true;
    }

    void change(uint scheme) {
        // Stored before the signal goes out, so a Read prompted by the signal already gets the new
        // value.
        scheme_ = scheme;
        QDBusMessage signal =
            QDBusMessage::createSignal(DesktopColorScheme::portalPath, DesktopColorScheme::settingsInterface,
                                       QStringLiteral("SettingChanged"));
        signal << DesktopColorScheme::appearanceNamespace << DesktopColorScheme::colorSchemeKey
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme)));
        connection_.send(signal);
    }

private:
    QString name_;
    QDBusConnection connection_;
    uint scheme_;
    bool registered_ = false;
};

// Two plain palettes; the design system supplies the real ones.
class TwoPalettes : public AppearancePalettes {
public:
    // The two window colours lie far apart in lightness, about 17 for dark and 243 for light, so
    // the threshold of 128 in paletteIsDark separates them clearly.
    QPalette palette(bool dark) const override {
        QPalette palette;
        palette.setColor(QPalette::Window, dark ? QColor(0x11, 0x12, 0x10) : QColor(0xF6, 0xF5, 0xF0));
        return palette;
    }
};

// Reads the palette that the application really uses, so it shows whether the modifier applied its
// decision and not only what it reports.
bool paletteIsDark() {
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

TEST(AppearanceTest, SystemFollowsThePortalAndForcedLooksIgnoreIt) {
    FakeDesktopPortal portal(1);
    ASSERT_TRUE(portal.registered());
    DesktopColorScheme desktop(QDBusConnection::sessionBus());
    // The first value has to be read explicitly. Scheme 1 reads as dark, and later changes arrive
    // as signals.
    test::runSync(desktop.refresh());
    ASSERT_TRUE(desktop.prefersDark());

    const TwoPalettes palettes;
    CorvelApplicationAppearanceModifier modifier(desktop, palettes);
    // The desktop is dark here, so a light palette proves that the forced look overrides it.
    modifier.apply(AppAppearance::light);
    EXPECT_FALSE(paletteIsDark());
    modifier.apply(AppAppearance::system);
    EXPECT_TRUE(modifier.isDark());
    EXPECT_TRUE(paletteIsDark());

    portal.change(2);
    // The signal crosses the bus asynchronously, so events are processed until it arrives. The
    // modifier must then have switched without another apply().
    ASSERT_TRUE(test::spinUntil([&] { return !desktop.prefersDark(); }));
    EXPECT_FALSE(modifier.isDark());
    EXPECT_FALSE(paletteIsDark());

    modifier.apply(AppAppearance::dark);
    EXPECT_TRUE(paletteIsDark());
    // The desktop was already light. Waiting for dark after these two changes makes sure that the
    // signals arrived, and the next wait does the same for light. Only then does an unchanged
    // modifier prove anything.
    portal.change(0);
    portal.change(1);
    ASSERT_TRUE(test::spinUntil([&] { return desktop.prefersDark(); }));
    portal.change(2);
    ASSERT_TRUE(test::spinUntil([&] { return !desktop.prefersDark(); }));
    EXPECT_TRUE(modifier.isDark()); // forced dark stays dark

    // Choosing system after dark follows the desktop rather than forcing light.
    portal.change(1);
    ASSERT_TRUE(test::spinUntil([&] { return desktop.prefersDark(); }));
    modifier.apply(AppAppearance::system);
    EXPECT_TRUE(modifier.isDark());
    // The palette outlives this test, so it is set to light again for whatever runs next.
    modifier.apply(AppAppearance::light);
}

TEST(AppearanceTest, WithoutAPortalTheDesktopCountsAsLight) {
    // No portal is created here, so the test needs a bus on which nobody owns the portal's name.
    // The refresh must complete and leave the answer at light.
    DesktopColorScheme desktop(QDBusConnection::sessionBus());
    test::runSync(desktop.refresh());
    EXPECT_FALSE(desktop.prefersDark());
}

TEST(AppIconStyleTest, PreviewsComeFromTheFirstBundleThatHasThem) {
    // Called without bundles, previewImage uses its default search places, where every style must
    // have a readable image.
    for (const AppIconStyle style : allAppIconStyles()) {
        const auto image = previewImage(style);
        ASSERT_TRUE(image) << resourceName(style).toStdString();
        EXPECT_FALSE(image->isNull());
    }
    EXPECT_EQ(resourceName(AppIconStyle::paper), QStringLiteral("CorvelAppIcon-paper"));

    QTemporaryDir empty;
    QTemporaryDir broken;
    QFile notAnImage(broken.filePath(QStringLiteral("CorvelAppIcon-ink.png")));
    ASSERT_TRUE(notAnImage.open(QIODevice::WriteOnly));
    notAnImage.write("not a png");
    // Closing flushes the text to disk, so the lookup finds a file with the right name and
    // unreadable content.
    notAnImage.close();
    EXPECT_FALSE(previewImage(AppIconStyle::paper, {ResourceBundle(empty.path())}));
    // The search stops at the first bundle that has the file, even if it cannot be decoded. The
    // good image in the second bundle is not used as a substitute.
    EXPECT_FALSE(previewImage(AppIconStyle::ink,
                              {ResourceBundle(broken.path()), ResourceBundle(QStringLiteral(":/"))}));
    // A bundle without the file is simply skipped, so here the search goes on to the resources.
    EXPECT_TRUE(previewImage(AppIconStyle::ink,
                             {ResourceBundle(empty.path()), ResourceBundle(QStringLiteral(":/"))}));
}

TEST(AppIconStyleTest, ForestGivesBackTheAppsOwnIconAfterAnotherStyle) {
    // Kept so that the last line can restore it, because the name belongs to the whole
    // application.
    const QString desktopFileName = QGuiApplication::desktopFileName();
    QGuiApplication::setDesktopFileName(QStringLiteral("com.corvel.app"));
    applyToDock(AppIconStyle::ink);
    const QIcon ink = QGuiApplication::windowIcon();
    EXPECT_FALSE(ink.isNull());
    // The window carries the sizes panels draw, never the 256 px preview the style is bundled as.
    EXPECT_EQ(ink.availableSizes(), QList<QSize>{QSize(kWindowIconLargestSide, kWindowIconLargestSide)});
    applyToDock(AppIconStyle::forest);
    const QIcon own = QGuiApplication::windowIcon();
    // The cache keys differ, so forest replaced the ink icon and did not merely leave it in place.
    EXPECT_NE(own.cacheKey(), ink.cacheKey());
    EXPECT_EQ(own.availableSizes(), (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}}));
    // Clears the process-wide icon, so that later tests do not inherit it.
    QGuiApplication::setWindowIcon(QIcon());
    QGuiApplication::setDesktopFileName(desktopFileName);
}

TEST(AppPresentationModelTest, TheWelcomeWindowIsQueuedOncePerRun) {
    AppPresentationModel model;
    const QUuid initial = model.windowRequestID();
    // With true nothing is queued and the request id stays the same, so observers of the id see no
    // request.
    model.scheduleInitialOnboardingIfNeeded(true);
    EXPECT_EQ(model.windowRequestID(), initial);
    EXPECT_FALSE(model.pendingWindow());

    // Set beforehand to show that queueing the welcome window clears it again.
    model.setHasAutoRequestedOnboardingPermissions(true);
    int requests = 0;
    QObject::connect(&model, &AppPresentationModel::windowRequestIDChanged, [&] { ++requests; });
    model.scheduleInitialOnboardingIfNeeded(false);
    EXPECT_EQ(requests, 1);
    // The id changes with each request, which lets an observer notice it through one signal.
    EXPECT_NE(model.windowRequestID(), initial);
    EXPECT_EQ(model.pendingWindow(), AppPresentationWindow::welcome);
    EXPECT_TRUE(model.hasQueuedInitialOnboardingWindow());
    EXPECT_FALSE(model.hasAutoRequestedOnboardingPermissions());

    const QUuid queued = model.windowRequestID();
    // The same call again has no effect, because the model remembers that the window was queued.
    model.scheduleInitialOnboardingIfNeeded(false);
    EXPECT_EQ(model.windowRequestID(), queued);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(appPresentationWindowFromRawValue(QStringLiteral("welcome")), AppPresentationWindow::welcome);
    // An unknown name gives an empty result, not some default window.
    EXPECT_FALSE(appPresentationWindowFromRawValue(QStringLiteral("settings")));
}

TEST(LanguageChangeTest, TextsBuiltAfterASwitchUseTheNewLanguageAndEarlierOnesKeepTheirs) {
    UserDefaults defaults;
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    const QDateTime at(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    const AppNotice english = AppNotice::recordingStopped(defaults, QStringLiteral("m"), at);
    EXPECT_EQ(english.title, QStringLiteral("Recording stopped"));
    EXPECT_EQ(displayName(AppAppearance::dark, defaults), QStringLiteral("Dark"));

    // The same settings object is edited in place, so the language must be looked up each time a
    // text is built.
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    const AppNotice indonesian = AppNotice::recordingStopped(defaults, QStringLiteral("m"), at);
    EXPECT_EQ(indonesian.title, QStringLiteral("Rekaman dihentikan"));
    // A notice holds its title as finished text. Changing the language does not rewrite notices
    // that already exist.
    EXPECT_EQ(english.title, QStringLiteral("Recording stopped"));
    EXPECT_EQ(displayName(AppAppearance::dark, defaults), QStringLiteral("Gelap"));
    EXPECT_EQ(displayName(AppIconStyle::ink, defaults), QStringLiteral("Tinta"));
}
