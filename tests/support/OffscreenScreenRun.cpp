/*
 * Runs the current gtest test a second time in a child process whose offscreen platform has one
 * screen of the asked size and ratio. The parent writes the screen to a temporary JSON file, names
 * that file in the child's platform setting and passes the same screen as text in an environment
 * variable. The child parses that text through current(), which is how a test body tells the two
 * runs apart and avoids starting children of its own. The parent waits, then turns the child's
 * exit and output into a test result.
 */
#include "support/OffscreenScreenRun.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvel::test {
namespace {

constexpr char kScreenVariable[] = "CORVEL_TEST_OFFSCREEN_SCREEN";
constexpr int kChildTimeoutMs = 240000;

// The offscreen platform reads its screens from a JSON file named in its platform arguments.
QByteArray platformConfiguration(const OffscreenScreenRun::Screen& screen) {
    // Logical DPI equals its base, 96 / 96 = 1, so `dpr` is the one factor that scales the screen.
    const QJsonObject only{{QStringLiteral("name"), QStringLiteral("test")},
                           {QStringLiteral("x"), 0},
                           {QStringLiteral("y"), 0},
                           {QStringLiteral("width"), screen.size.width()},
                           {QStringLiteral("height"), screen.size.height()},
                           {QStringLiteral("logicalDpi"), 96},
                           {QStringLiteral("logicalBaseDpi"), 96},
                           {QStringLiteral("dpr"), screen.pixelRatio}};
    return QJsonDocument(QJsonObject{{QStringLiteral("screens"), QJsonArray{only}}}).toJson();
}

// Valid only while a test is running, since gtest gives no current test otherwise.
// HomePageTest.ScreenshotsAtRatioTwo gives --gtest_filter=HomePageTest.ScreenshotsAtRatioTwo.
QString currentTestFilter() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QStringLiteral("--gtest_filter=%1.%2")
        .arg(QString::fromUtf8(info->test_suite_name()), QString::fromUtf8(info->name()));
}

} // namespace

QString OffscreenScreenRun::Screen::text() const {
    return QStringLiteral("%1x%2@%3").arg(size.width()).arg(size.height()).arg(pixelRatio);
}

// An unset variable arrives as empty text, fails the pattern and gives none, so current() is none
// outside a child. "994x620@2" gives width 994, height 620 and ratio 2.0; a sign, a space or a
// missing ratio gives none.
std::optional<OffscreenScreenRun::Screen> OffscreenScreenRun::Screen::fromText(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)x(\\d+)@(\\d+(?:\\.\\d+)?)$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return Screen{{match.captured(1).toInt(), match.captured(2).toInt()}, match.captured(3).toDouble()};
}

std::optional<OffscreenScreenRun::Screen> OffscreenScreenRun::current() {
    return Screen::fromText(qEnvironmentVariable(kScreenVariable));
}

void OffscreenScreenRun::runCurrentTest(const Screen& screen) {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        GTEST_SKIP()
            << "child runs on a chosen screen are offscreen: the offscreen run of this test starts them";
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString configuration = folder.filePath(QStringLiteral("screen.json"));
    QFile file(configuration);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(platformConfiguration(screen)) > 0);
    // Flushes the buffered JSON to disk before the child opens it.
    file.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kScreenVariable), screen.text());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       QStringLiteral("offscreen:configfile=") + configuration);
    // The pixel ratio is the screen's alone: no scaling on top, and not the test X server.
    for (const char* variable : {"CORVEL_TEST_ON_X", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                                 "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_FONT_DPI"}) {
        environment.remove(QString::fromLatin1(variable));
    }
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {currentTestFilter()});
    ASSERT_TRUE(child.waitForStarted(30000)) << child.errorString().toStdString();
    if (!child.waitForFinished(kChildTimeoutMs)) {
        child.kill();
        child.waitForFinished();
        ADD_FAILURE() << "the run on a " << screen.text().toStdString() << " screen did not finish:\n"
                      << child.readAll().toStdString();
        return;
    }
    const QString output = QString::fromUtf8(child.readAll());
    // Exit code 0 is not enough: gtest also exits with 0 when the filter matches nothing or the
    // test skips itself, and then counts 0 passed tests.
    const bool passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                        output.contains(QStringLiteral("[  PASSED  ] 1 test."));
    EXPECT_TRUE(passed) << "the run on a " << screen.text().toStdString() << " screen did not pass:\n"
                        << output.toStdString();
}

} // namespace corvel::test
