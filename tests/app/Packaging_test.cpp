#include "ToolRun.h"

#include "account/BrowserCallbackSession.h"
#include "foundation/AppInfo.h"
#include "notices/AppIconStyle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace corvel {
namespace {

using test::runTool;

const QString sourceDir = QStringLiteral(CORVEL_SOURCE_DIR);

QString applicationID() {
    return AppInfo::main().bundleIdentifier().value_or(QStringLiteral("com.corvel.app"));
}

// The keys of a desktop entry's main group.
std::map<QString, QString> desktopEntryKeys(const QString& path) {
    std::map<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
        } else if (inMainGroup && line.contains(QLatin1Char('='))) {
            const qsizetype split = line.indexOf(QLatin1Char('='));
            keys[line.left(split)] = line.mid(split + 1);
        }
    }
    return keys;
}

// Validators print hints and warnings on a successful exit too; an entry is only clean when they print
// nothing at all.
void expectCleanDesktopEntry(const QString& path) {
    const auto run = runTool(QStringLiteral("desktop-file-validate"), {path});
    if (!run)
        return;
    EXPECT_EQ(run->exitCode, 0) << run->output.toStdString();
    EXPECT_TRUE(run->output.trimmed().isEmpty()) << run->output.toStdString();
}

struct Flavour {
    const char* applicationID;
    const char* scheme;
};

class DesktopEntryTest : public ::testing::TestWithParam<Flavour> {};

TEST_P(DesktopEntryTest, IsValidAndNamesTheFlavoursIconAndScheme) {
    const QString id = QString::fromLatin1(GetParam().applicationID);
    const QString path = sourceDir + QStringLiteral("/packaging/") + id + QStringLiteral(".desktop");
    ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    expectCleanDesktopEntry(path);

    const auto keys = desktopEntryKeys(path);
    EXPECT_EQ(keys.at(QStringLiteral("Icon")), id);
    EXPECT_EQ(keys.at(QStringLiteral("MimeType")),
              QStringLiteral("x-scheme-handler/%1;").arg(QString::fromLatin1(GetParam().scheme)));
    EXPECT_EQ(keys.at(QStringLiteral("Exec")), QStringLiteral("corvel %u"));

    // The window shows the same icon the desktop entry names: the entry's theme icon in every size, the
    // window in the sizes up to the largest a panel draws.
    const QList<QSize> sizes = applicationIcon(id).availableSizes();
    for (const int size : {16, 24, 32, 48, 64, 128, 256, 512})
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
    const QList<QSize> windowSizes = windowIcon(id).availableSizes();
    EXPECT_EQ(windowSizes,
              sizes.mid(0, sizes.indexOf(QSize(kWindowIconLargestSide, kWindowIconLargestSide)) + 1));
}

INSTANTIATE_TEST_SUITE_P(Flavours, DesktopEntryTest,
                         ::testing::Values(Flavour{"com.corvel.app", "corvel"},
                                           Flavour{"com.corvel.app.dev", "corvel-dev"},
                                           Flavour{"com.corvel.app.staging", "corvel-staging"}),
                         [](const auto& generated) {
                             QString name = QString::fromLatin1(generated.param.scheme);
                             return name.replace(QLatin1Char('-'), QLatin1Char('_')).toStdString();
                         });

TEST(MetainfoTest, PassesAppStreamValidationAndLaunchesTheDesktopEntry) {
    const QString path = sourceDir + QStringLiteral("/packaging/com.corvel.app.metainfo.xml");
    if (const auto run = runTool(QStringLiteral("appstreamcli"),
                                 {QStringLiteral("validate"), QStringLiteral("--no-net"), path})) {
        EXPECT_EQ(run->exitCode, 0) << run->output.toStdString();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("<id>com.corvel.app</id>"));
    EXPECT_TRUE(text.contains("<launchable type=\"desktop-id\">com.corvel.app.desktop</launchable>"));
}

// What a desktop needs of an installed build: the entry that registers this build's URL scheme, the
// icon it names in every size, the metainfo, and the scheme cache pointing at the entry.
TEST(InstallTest, PutsTheDesktopFilesWhereDesktopsLookForThem) {
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const auto install =
        runTool(QStringLiteral(CORVEL_CMAKE_COMMAND),
                {QStringLiteral("--install"), QStringLiteral(CORVEL_BUILD_DIR), QStringLiteral("--component"),
                 QStringLiteral("desktop"), QStringLiteral("--prefix"), prefix.path()});
    ASSERT_TRUE(install);
    ASSERT_EQ(install->exitCode, 0) << install->output.toStdString();

    const QDir share(prefix.filePath(QStringLiteral("share")));
    const QString id = applicationID();
    const QString entry = share.filePath(QStringLiteral("applications/") + id + QStringLiteral(".desktop"));
    ASSERT_TRUE(QFileInfo::exists(entry));
    expectCleanDesktopEntry(entry);
    EXPECT_EQ(desktopEntryKeys(entry).at(QStringLiteral("MimeType")),
              QStringLiteral("x-scheme-handler/%1;").arg(BrowserCallbackSession::scheme()));

    QStringList icons;
    for (const QString& size : QDir(share.filePath(QStringLiteral("icons/hicolor")))
                                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        for (const QString& file :
             QDir(share.filePath(QStringLiteral("icons/hicolor/%1/apps").arg(size))).entryList(QDir::Files))
            icons.append(size + QLatin1Char('/') + file);
    }
    QStringList expected;
    for (const QString& size : {QStringLiteral("128x128"), QStringLiteral("16x16"), QStringLiteral("24x24"),
                                QStringLiteral("256x256"), QStringLiteral("32x32"), QStringLiteral("48x48"),
                                QStringLiteral("512x512"), QStringLiteral("64x64")})
        expected.append(size + QLatin1Char('/') + id + QStringLiteral(".png"));
    expected.append(QStringLiteral("scalable/") + id + QStringLiteral(".svg"));
    EXPECT_EQ(icons, expected); // no other flavour's icon comes along

    const QString metainfo = share.filePath(QStringLiteral("metainfo/com.corvel.app.metainfo.xml"));
    EXPECT_EQ(QFileInfo::exists(metainfo), id == QStringLiteral("com.corvel.app"));

    if (!QStandardPaths::findExecutable(QStringLiteral("update-desktop-database")).isEmpty()) {
        QFile cache(share.filePath(QStringLiteral("applications/mimeinfo.cache")));
        ASSERT_TRUE(cache.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString line =
            QStringLiteral("x-scheme-handler/%1=%2.desktop;").arg(BrowserCallbackSession::scheme(), id);
        EXPECT_TRUE(QString::fromUtf8(cache.readAll()).split(QLatin1Char('\n')).contains(line));
    }
}

// FFmpeg with the codec libraries it pulls in (some eighty), and libecal with its stack (some forty,
// libical and libedataserver among them), are loaded when a note's audio or the desktop calendar first
// needs them: linked into the program, every start loaded and relocated them. A package names them
// itself. readelf reads the program's own links, ldd the whole tree the loader would bring in.
const char* const kLoadedOnFirstUse[] = {"libavformat.so",   "libavcodec.so",         "libavutil.so",
                                         "libswresample.so", "libecal-2.0.so",        "libical.so",
                                         "libical-glib.so",  "libedataserver-1.2.so", "libcamel-1.2.so"};

TEST(InstallTest, TheProgramLeavesFfmpegAndTheCalendarToTheirFirstUse) {
    const QString program = QStringLiteral(CORVEL_BUILD_DIR "/src/app/corvel");
    const auto links = runTool(QStringLiteral("readelf"), {QStringLiteral("--dynamic"), program});
    const auto tree = runTool(QStringLiteral("ldd"), {program});
    if (!links || !tree) {
        GTEST_SKIP() << "readelf or ldd is not installed";
    }
    ASSERT_EQ(links->exitCode, 0) << links->output.toStdString();
    ASSERT_EQ(tree->exitCode, 0) << tree->output.toStdString();
    EXPECT_TRUE(links->output.contains(QStringLiteral("[libQt6Core.so"))) << links->output.toStdString();
    EXPECT_TRUE(tree->output.contains(QStringLiteral("libQt6Core.so"))) << tree->output.toStdString();
    for (const char* library : kLoadedOnFirstUse) {
        EXPECT_FALSE(links->output.contains(QLatin1Char('[') + QLatin1String(library))) << library;
        EXPECT_FALSE(tree->output.contains(QLatin1Char('\t') + QLatin1String(library))) << library;
    }
}

} // namespace
} // namespace corvel
