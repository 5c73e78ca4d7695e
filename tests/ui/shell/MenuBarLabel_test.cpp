/*
 * Checks which icon and tooltip the menu bar label shows for a given mix of model states, and how
 * competing states rank. Each table row arranges a fresh set of models, which are reduced to a
 * state and then to displayable content. One parameterized test compares that content's kind,
 * symbol and tooltip with the row, then paints the icon on a light and a dark background and saves
 * both pictures. The rows that set several states at once fix the order of precedence, so a change
 * to that order shows up here.
 */
#include "audio/RecordingSourceMuteModel.h"
#include "detection/MeetingDetectionPromptModel.h"
#include "detection/MeetingEndedReminderModel.h"
#include "foundation/UserDefaults.h"
#include "notices/AppNoticeCenter.h"
#include "recording/RecordingStatusModel.h"
#include "recording/RecordingTimerModel.h"
#include "support/ManualClock.h"
#include "ui/shell/MenuBarLabel.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// Pictures of the app shell go to <build>/screenshots/app; those taken on the test X server end in
// "-xvfb".
QString shellScreenshot(const QString& name) {
    // An unset variable and an empty one both read as an empty string, so either selects the
    // default folder, resolved from the test binary's location and not from the working directory.
    const QString configured = qEnvironmentVariable("CORVEL_SCREENSHOT_DIR");
    const QString root =
        configured.isEmpty()
            ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../../screenshots"))
            : configured;
    const QString folder = QDir(root).filePath(QStringLiteral("app"));
    // Saving an image does not create directories, so the whole path has to exist first. An
    // already existing folder is fine.
    QDir().mkpath(folder);
    const QString suffix =
        QGuiApplication::platformName() == QLatin1String("xcb") ? QStringLiteral("-xvfb") : QString();
    return QDir(folder).filePath(name + suffix + QStringLiteral(".png"));
}

const MeetingDetectionApp kMeetingApp{QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"),
                                      MeetingDetectionAppKind::meeting};

// The models the label reads, in English.
struct LabelModels {
    LabelModels() { defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en")); }

    MenuBarLabelContent content() const {
        return MenuBarLabel::content(MenuBarLabel::state(notices, status, mutes, prompt, reminder, timer),
                                     defaults);
    }

    // Declaration order matters: members are built top to bottom, and the models below take
    // notices, defaults and the clock in their initializers. The lambda in notices captures this,
    // so a copied or moved LabelModels would still read the clock of the original object.
    UserDefaults defaults;
    ManualClock clock{QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)};
    AppNoticeCenter notices{[this] { return clock.now(); }};
    RecordingStatusModel status{notices, defaults, clock};
    RecordingSourceMuteModel mutes{false, false};
    MeetingDetectionPromptModel prompt{notices, defaults};
    MeetingEndedReminderModel reminder{notices, defaults};
    RecordingTimerModel timer;
};

struct LabelCase {
    // Serves as both the test name suffix and part of the screenshot file name, so it must be
    // unique in the table and hold only characters that GoogleTest accepts in names.
    const char* name;
    std::function<void(LabelModels&)> arrange;
    MenuBarLabelContent::Kind kind;
    // Empty for the brand mark, which has no symbol.
    QString symbol;
    QString toolTip;
};

class MenuBarLabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(MenuBarLabelTest, ShowsTheFirstMatchingState) {
    const LabelCase& given = GetParam();
    LabelModels models;
    given.arrange(models);
    const MenuBarLabelContent shown = models.content();
    EXPECT_EQ(shown.kind, given.kind);
    EXPECT_EQ(shown.symbol, given.symbol);
    EXPECT_EQ(shown.toolTip(), given.toolTip);

    // Each state's icon, in both looks, for review.
    for (const bool dark : {false, true}) {
        const QPixmap pixmap = MenuBarLabel::icon(shown, dark).pixmap(48, 48);
        EXPECT_FALSE(pixmap.isNull());
        // Leaves a 4 pixel border around a 48 pixel icon: 4 + 48 + 4 = 56.
        QImage image(56, 56, QImage::Format_ARGB32);
        image.fill(dark ? QColor(0x20, 0x20, 0x20) : QColor(0xf4, 0xf4, 0xf4));
        QPainter painter(&image);
        painter.drawPixmap(4, 4, pixmap);
        // Painting has to finish before the image is read for saving.
        painter.end();
        EXPECT_TRUE(
            image.save(shellScreenshot(QStringLiteral("tray-label-%1-%2")
                                           .arg(QString::fromLatin1(given.name),
                                                dark ? QStringLiteral("dark") : QStringLiteral("light")))));
    }
}

void recordingFor(LabelModels& models, double seconds) {
    models.status.setState(RecordingState::recording);
    models.timer.update(seconds);
}

// Presents the prompt first, then sets whether its notice is delivered through the menu bar icon.
// The key joins a fixed prefix and the bundle ID, giving "meeting-detected:us.zoom.xos"; a key
// that differs from the notice's own would leave the bell cases without their delivery.
void offerMeeting(LabelModels& models, bool inTray) {
    models.prompt.present(MeetingDetectionPrompt{kMeetingApp, models.clock.now()});
    const QString key = QStringLiteral("meeting-detected:") + kMeetingApp.bundleID;
    models.notices.setDelivery(AppNoticeDeliveryChannel::menuBarIcon, inTray, key);
}

// The Unicode minus sign, not the ASCII hyphen, so a tooltip built with "-" would fail the
// comparison.
const QString kMinus = QString(QChar(0x2212));

INSTANTIATE_TEST_SUITE_P(
    Cases, MenuBarLabelTest,
    ::testing::Values(
        LabelCase{"idle", [](LabelModels&) {}, MenuBarLabelContent::Kind::brandMark, QString(), "Corvel"},
        LabelCase{"idleTranscribingOne", [](LabelModels& m) { m.status.setActiveTranscriptionCount(1); },
                  MenuBarLabelContent::Kind::symbol, "arrow.triangle.2.circlepath.circle", "Corvel"},
        LabelCase{"transcribingNone", [](LabelModels& m) { m.status.setState(RecordingState::transcribing); },
                  MenuBarLabelContent::Kind::symbol, "waveform", "Corvel"},
        LabelCase{"error", [](LabelModels& m) { m.status.setState(RecordingState::error); },
                  MenuBarLabelContent::Kind::symbol, "exclamationmark.circle", "Corvel"},
        LabelCase{"recording59m59s", [](LabelModels& m) { recordingFor(m, 3599); },
                  MenuBarLabelContent::Kind::recording, "mic.fill", "Corvel 59:59"},
        LabelCase{"recording1h", [](LabelModels& m) { recordingFor(m, 3600); },
                  MenuBarLabelContent::Kind::recording, "mic.fill", "Corvel 1:00:00"},
        LabelCase{"recordingMuted",
                  [](LabelModels& m) {
                      // One muted flag is enough for the slashed microphone: the update below
                      // gives no value for the first argument and true for the second. The elapsed
                      // time still shows.
                      recordingFor(m, 7);
                      m.mutes.update(std::nullopt, true);
                  },
                  MenuBarLabelContent::Kind::recording, "mic.slash.fill", "Corvel 0:07"},
        LabelCase{"countdownPastItsEnd",
                  [](LabelModels& m) {
                      // At 120 seconds with the end at 100, the remainder would be -20, but the
                      // label holds at zero and keeps the minus sign. The hourglass also wins over
                      // the muted microphone.
                      recordingFor(m, 120);
                      m.mutes.update(std::nullopt, true);
                      m.timer.setCountdownEndSeconds(100);
                  },
                  MenuBarLabelContent::Kind::recording, "hourglass", "Corvel " + kMinus + "0:00"},
        LabelCase{"reminderOverCountdown",
                  [](LabelModels& m) {
                      // The reminder replaces only the hourglass symbol; the tooltip still counts
                      // down, 90 - 60 = 30 seconds left.
                      recordingFor(m, 60);
                      m.timer.setCountdownEndSeconds(90);
                      m.reminder.present(MeetingEndedReminder{kMeetingApp, m.clock.now(), 600});
                  },
                  MenuBarLabelContent::Kind::recording, "exclamationmark.triangle.fill",
                  "Corvel " + kMinus + "0:30"},
        LabelCase{"bellForAMeetingInTheTray", [](LabelModels& m) { offerMeeting(m, true); },
                  MenuBarLabelContent::Kind::bell, "bell.badge.fill", "Meeting detected"},
        LabelCase{"bellOverError",
                  [](LabelModels& m) {
                      // The error state alone gives "exclamationmark.circle", so this row shows
                      // that the bell ranks above it.
                      m.status.setState(RecordingState::error);
                      offerMeeting(m, true);
                  },
                  MenuBarLabelContent::Kind::bell, "bell.badge.fill", "Meeting detected"},
        LabelCase{"noBellWhileThePromptFloats", [](LabelModels& m) { offerMeeting(m, false); },
                  MenuBarLabelContent::Kind::brandMark, QString(), "Corvel"},
        LabelCase{"noBellWhileRecording",
                  [](LabelModels& m) {
                      // Recording ranks above the bell, even with the prompt delivered to the
                      // tray.
                      recordingFor(m, 5);
                      offerMeeting(m, true);
                  },
                  MenuBarLabelContent::Kind::recording, "mic.fill", "Corvel 0:05"},
        LabelCase{"noBellWithoutAPrompt",
                  [](LabelModels& m) {
                      // Tray delivery is set before the prompt is cleared, which shows that
                      // delivery without a current prompt does not bring up the bell.
                      offerMeeting(m, true);
                      m.prompt.clear();
                  },
                  MenuBarLabelContent::Kind::brandMark, QString(), "Corvel"}),
    [](const auto& generated) { return std::string(generated.param.name); });

} // namespace
} // namespace corvel
