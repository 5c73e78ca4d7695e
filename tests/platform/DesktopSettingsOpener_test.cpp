/*
 * Checks which settings tool is started for each desktop by putting small shell scripts in place
 * of the real tools. Each case builds a temporary folder of scripts, points PATH and
 * XDG_CURRENT_DESKTOP at the case, calls the opener, and reads back the log the scripts wrote. The
 * environment belongs to the whole process, so both variables are set before the opener is asked
 * and put back when the case ends.
 */
#include "platform/DesktopSettingsOpener.h"
#include "support/Coro.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace corvel {
namespace {

// Sets an environment variable for the test's length.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QByteArray& value)
        : name_(name)
        , had_(qEnvironmentVariableIsSet(name))
        , old_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedVariable() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, and perhaps too early.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive this object; string literals do.
    const char* name_;
    bool had_;
    QByteArray old_;
};

// A stand-in settings tool on PATH that writes its name and arguments to `log`, one line a start.
bool installTool(const QString& folder, const QString& program, const QString& log) {
    QFile script(folder + QLatin1Char('/') + program);
    if (!script.open(QIODevice::WriteOnly)) {
        return false;
    }
    // The script names /bin/sh in full because PATH holds nothing but the case's folder when it
    // runs. Appending lets several starts share one log: program "systemsettings" with argument
    // "kcm_pulseaudio" adds the line "systemsettings kcm_pulseaudio".
    script.write(QStringLiteral("#!/bin/sh\necho \"%1 $*\" >> '%2'\n").arg(program, log).toUtf8());
    script.close();
    // Without the execute permission a search of PATH would not accept the script as a program.
    return script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QStringList sortedLines(const QString& path) {
    QFile file(path);
    // The log does not exist until a tool first writes to it, so a failed open counts as no lines
    // yet.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The tools run as separate processes and may log in any order, so sorting makes the result
    // comparable.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The windows hide their settings buttons unless the desktop is one we know and its own settings tool
// is installed; where both hold, each page opens in that tool.
TEST(DesktopSettingsOpenerTest, KnownDesktopWithItsToolInstalled) {
    const QString gnome = QStringLiteral("gnome-control-center");
    const QString kde = QStringLiteral("systemsettings");
    const struct {
        const char* desktop;
        QStringList installed;
        QStringList opened; // sorted; empty: no tool known
    } cases[] = {
        {"GNOME",
         {gnome},
         {"gnome-control-center network", "gnome-control-center notifications",
          "gnome-control-center sound"}},
        {"ubuntu:GNOME",
         {gnome, kde},
         {"gnome-control-center network", "gnome-control-center notifications",
          "gnome-control-center sound"}},
        {"Unity",
         {gnome},
         {"gnome-control-center network", "gnome-control-center notifications",
          "gnome-control-center sound"}},
        {"KDE",
         {kde},
         {"systemsettings kcm_networkmanagement", "systemsettings kcm_notifications",
          "systemsettings kcm_pulseaudio"}},
        {"GNOME", {kde}, {}},
        {"KDE", {gnome}, {}},
        {"XFCE", {gnome, kde}, {}},
        {"", {gnome, kde}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.desktop) + " with " + c.installed.join(QLatin1Char(',')).toStdString());
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString log = folder.filePath(QStringLiteral("started.log"));
        const QString bin = folder.filePath(QStringLiteral("bin"));
        ASSERT_TRUE(QDir().mkpath(bin));
        for (const QString& program : c.installed) {
            ASSERT_TRUE(installTool(bin, program, log));
        }
        // PATH is replaced, not extended, so a settings tool installed on the machine cannot
        // affect the result.
        const ScopedVariable path("PATH", bin.toUtf8());
        const ScopedVariable desktop("XDG_CURRENT_DESKTOP", c.desktop);

        // Every case asks again in the same process, so the answer has to follow the current
        // environment rather than one remembered from an earlier case.
        EXPECT_EQ(DesktopSettingsOpener::isAvailable(), !c.opened.isEmpty());
        if (c.opened.isEmpty()) {
            continue;
        }
        DesktopSettingsOpener::openNotificationSettings();
        DesktopSettingsOpener::openSoundSettings();
        DesktopSettingsOpener::openNetworkSettings();
        // The scripts may still be running when the calls above return, so this waits for the
        // expected number of lines before the contents are compared.
        test::spinUntil([&] { return sortedLines(log).size() >= c.opened.size(); });
        EXPECT_EQ(sortedLines(log), c.opened);
    }
}

} // namespace
} // namespace corvel
