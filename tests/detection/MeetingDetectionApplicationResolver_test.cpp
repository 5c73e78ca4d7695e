#include "detection/MeetingDetectionApplicationResolver.h"
#include "detection/MeetingDetectionCatalog.h"
#include "platform/DesktopApplicationRegistry.h"
#include "support/ManualClock.h"
#include "support/TempDirFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QProcess>

#include <optional>

using namespace corvel;

namespace {

MeetingDetectionApp resolverCatalogueApp(const char* bundleID) {
    const std::optional<MeetingDetectionApp> app =
        MeetingDetectionCatalog::app(QString::fromLatin1(bundleID));
    EXPECT_TRUE(app.has_value()) << bundleID;
    return app.value_or(MeetingDetectionApp{});
}

// The user's and the system's data folders, with the user's Flatpak exports below the user's, all in
// a temporary folder and named by the environment as a desktop session names them.
class ApplicationFolders : public test::TempDirFixture {
protected:
    void SetUp() override {
        TempDirFixture::SetUp();
        savedDataDirs_ = qEnvironmentVariableIsSet("XDG_DATA_DIRS") ? std::optional(qgetenv("XDG_DATA_DIRS"))
                                                                    : std::nullopt;
        QDir().mkpath(system());
        qputenv("XDG_DATA_DIRS", system().toUtf8());
    }
    void TearDown() override {
        if (savedDataDirs_) {
            qputenv("XDG_DATA_DIRS", *savedDataDirs_);
        } else {
            qunsetenv("XDG_DATA_DIRS");
        }
        TempDirFixture::TearDown();
    }

    QString user() const { return path(QStringLiteral("data")); }
    QString system() const { return path(QStringLiteral("system")); }
    QString flatpak() const { return user() + QStringLiteral("/flatpak/exports/share"); }

    static void write(const QString& file, const QByteArray& text) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    }
    static void entry(const QString& dataFolder, const QString& id, const QByteArray& lines) {
        write(dataFolder + QStringLiteral("/applications/") + id + QStringLiteral(".desktop"),
              "[Desktop Entry]\nType=Application\nName=" + id.toUtf8() + "\n" + lines);
    }
    static QString picture(const QString& file) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::darkGreen);
        EXPECT_TRUE(image.save(file));
        return file;
    }

private:
    std::optional<QByteArray> savedDataDirs_;
};

} // namespace

TEST(DesktopEntryTest, ReadsOnlyTheUnlocalisedKeyOfTheEntryGroup) {
    const QString text = QStringLiteral("# Icon=comment\n"
                                        "[Desktop Action new]\nIcon=action\n"
                                        "[Desktop Entry]\nName=App\nIcon[de]=german\n"
                                        "Icon = /opt/my\\sapp/icon.png \n"
                                        "[Other]\nHidden=true\n");
    EXPECT_EQ(DesktopApplicationRegistry::desktopEntryValue(text, QStringLiteral("Icon")),
              QStringLiteral("/opt/my app/icon.png"));
    EXPECT_EQ(DesktopApplicationRegistry::desktopEntryValue(text, QStringLiteral("Hidden")), QString());

    const std::pair<const char*, const char*> names[] = {
        {"/usr/lib/slack/slack", "slack"},
        {"/app/extra/zoom/zoom (deleted)", "zoom"},
        {"/opt/google/chrome/chrome", "chrome"},
    };
    for (const auto& [target, name] : names) {
        EXPECT_EQ(DesktopApplicationRegistry::executableName(QString::fromUtf8(target)),
                  QString::fromUtf8(name));
    }
}

TEST_F(ApplicationFolders, AnAppIsInstalledByAnEntryNamedAfterOneOfItsIdentifiers) {
    // Zoom from Flatpak, its icon in the export's hicolor theme folder.
    entry(flatpak(), QStringLiteral("us.zoom.Zoom"), "Icon=us.zoom.Zoom\n");
    picture(flatpak() + QStringLiteral("/icons/hicolor/64x64/apps/us.zoom.Zoom.png"));
    // Slack from the system, its icon given as a path.
    const QString slackIcon = picture(path(QStringLiteral("opt/slack/slack.png")));
    entry(system(), QStringLiteral("slack"), "Icon=" + slackIcon.toUtf8() + "\n");
    // Teams removed by the user: the hidden entry masks the system's.
    entry(user(), QStringLiteral("com.microsoft.teams"), "Hidden=true\n");
    entry(system(), QStringLiteral("com.microsoft.teams"), "Icon=teams\n");
    // Edge whose icon exists nowhere.
    entry(system(), QStringLiteral("msedge"), "Icon=corvel-test-no-such-icon\n");

    const DesktopApplicationRegistry registry(DesktopApplicationRegistry::Folders::fromEnvironment());
    ASSERT_TRUE(registry.folders().dataFolders.contains(flatpak()));
    ManualClock clock;
    const MeetingDetectionApplicationResolver resolver(registry, clock);

    struct Case {
        const char* bundleID;
        bool installed;
        bool hasIcon;
    };
    const Case cases[] = {
        {"us.zoom.xos", true, true},           {"com.tinyspeck.slackmacgap", true, true},
        {"com.microsoft.teams", false, false}, {"com.microsoft.edgemac", true, false},
        {"com.apple.Safari", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bundleID);
        const MeetingDetectionApp app = resolverCatalogueApp(c.bundleID);
        EXPECT_EQ(resolver.isInstalled(app), c.installed);
        const QIcon icon = resolver.icon(app);
        EXPECT_EQ(!icon.isNull() && !icon.pixmap(16, 16).isNull(), c.hasIcon);
    }
}

TEST_F(ApplicationFolders, ARunningCopyCountsAsInstalledAndAnswersAreKeptForFiveSeconds) {
    const QString binary = path(QStringLiteral("bin/chrome"));
    QDir().mkpath(QFileInfo(binary).absolutePath());
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), binary));
    ASSERT_TRUE(QFile::setPermissions(binary, QFile::permissions(binary) | QFile::ExeOwner));

    // Other tests run copies of programs under meeting apps' names at the same time (a sound client
    // called "zoom"). The registry reads a process folder of this test's own instead, which lists only
    // the copy started here, through its folder in the real procfs.
    const QString processes = path(QStringLiteral("proc"));
    QDir().mkpath(processes);
    DesktopApplicationRegistry::Folders folders = DesktopApplicationRegistry::Folders::fromEnvironment();
    folders.procRoot = processes;
    const DesktopApplicationRegistry registry(folders);
    ManualClock clock;
    const MeetingDetectionApplicationResolver resolver(registry, clock);
    const MeetingDetectionApp chrome = resolverCatalogueApp("com.google.Chrome");
    const MeetingDetectionApp zoom = resolverCatalogueApp("us.zoom.xos");
    ASSERT_FALSE(resolver.isInstalled(chrome));
    ASSERT_FALSE(resolver.isInstalled(zoom));

    QProcess process;
    process.start(binary, {QStringLiteral("60")});
    ASSERT_TRUE(process.waitForStarted());
    const QString pid = QString::number(process.processId());
    const QString listed = processes + QLatin1Char('/') + pid;
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/") + pid, listed));
    entry(user(), QStringLiteral("zoom"), "Icon=zoom\n");

    // Within five seconds the earlier answers stand.
    clock.advance(4.9);
    EXPECT_FALSE(resolver.isInstalled(chrome));
    EXPECT_FALSE(resolver.isInstalled(zoom));
    clock.advance(0.1);
    EXPECT_EQ(registry.runningExecutable(MeetingDetectionApplicationResolver::identifiers(chrome)),
              QStringLiteral("chrome"));
    EXPECT_TRUE(resolver.isInstalled(chrome));
    EXPECT_TRUE(resolver.isInstalled(zoom));
    // No theme icon is named after the executable and no entry exists: the tile draws its symbol.
    EXPECT_TRUE(resolver.icon(chrome).isNull());
    // Once an icon is named after the executable, the running copy shows it.
    picture(system() + QStringLiteral("/pixmaps/chrome.png"));
    clock.advance(5);
    const QIcon running = resolver.icon(chrome);
    ASSERT_FALSE(running.isNull());
    EXPECT_EQ(running.pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::darkGreen));

    // Once the copy has ended its procfs folder is gone, and the link to it leads nowhere.
    process.kill();
    ASSERT_TRUE(process.waitForFinished());
    clock.advance(5);
    EXPECT_FALSE(resolver.isInstalled(chrome));
}

TEST(MeetingDetectionApplicationResolverTest, IdentifiersStartWithTheBundleIdentifier) {
    EXPECT_EQ(
        MeetingDetectionApplicationResolver::identifiers(resolverCatalogueApp("us.zoom.xos")),
        (QStringList{QStringLiteral("us.zoom.xos"), QStringLiteral("us.zoom.Zoom"), QStringLiteral("zoom")}));
    const MeetingDetectionApp unknown{QStringLiteral("org.example.Unknown"), QStringLiteral("Unknown"),
                                      MeetingDetectionAppKind::meeting};
    EXPECT_EQ(MeetingDetectionApplicationResolver::identifiers(unknown), QStringList{unknown.bundleID});
}
