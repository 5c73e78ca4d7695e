/*
 * Checks the texts and values that describe a recording to the user: why it was stopped, and how
 * long it has run or may still run. A stop reason is wrapped in a notice, whose message is
 * composed from the reason and the language in the defaults at the moment it is read. The timer
 * model takes raw seconds through update() and turns them into whole seconds, a change signal and
 * the menu bar text, which shows elapsed time or, once a countdown end is set, the time left.
 */
#include "foundation/UserDefaults.h"
#include "recording/RecordingStopNotice.h"
#include "recording/RecordingTimerModel.h"

#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <ostream>

using corvel::APIQuotaWindow;
using corvel::MeetingDetectionApp;
using corvel::MeetingDetectionAppKind;
using corvel::RecordingStopNotice;
using corvel::RecordingStopReason;
using corvel::RecordingTimerModel;

namespace {

// Given in UTC, while the messages show local time, so the expected texts have to be converted as
// well.
const QDateTime kFailure(QDate(2026, 3, 2), QTime(14, 5), Qt::UTC);

// Builds the expected time with the machine's own zone and locale. A fixed text such as 14:05
// would fail wherever either of them differs.
QString shortLocalTime(const QDateTime& at) {
    return QLocale::system().toString(at.toLocalTime().time(), QLocale::ShortFormat);
}

// One reason with its full message in both languages.
struct MessageCase {
    const char* name;
    RecordingStopReason reason;
    QString english;
    QString indonesian;
};

void PrintTo(const MessageCase& c, std::ostream* os) {
    *os << c.name;
}

// Adds no state of its own; it just ties the rows to the test below.
class StopMessage : public ::testing::TestWithParam<MessageCase> {};

// The kind selects the wording: this one reads "your meeting in Zoom", the browser below "your
// browser meeting in Firefox".
const MeetingDetectionApp kZoom{QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"),
                                MeetingDetectionAppKind::meeting};
const MeetingDetectionApp kFirefox{QStringLiteral("org.mozilla.firefox"), QStringLiteral("Firefox"),
                                   MeetingDetectionAppKind::browser};

} // namespace

TEST_P(StopMessage, IsWordedInTheAppLanguage) {
    corvel::UserDefaults defaults;
    // Created once, before a language is set, and read in both languages, so a message fixed at
    // creation would fail here.
    const RecordingStopNotice notice{GetParam().reason};
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    EXPECT_EQ(notice.message(defaults), GetParam().english);
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    EXPECT_EQ(notice.message(defaults), GetParam().indonesian);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, StopMessage,
    ::testing::Values(
        MessageCase{
            "DailyAllowance", RecordingStopReason::allowanceReached(APIQuotaWindow::day, 4000),
            QStringLiteral("Recording stopped after 1 h 6 min: today's recording allowance is used up."),
            QStringLiteral("Perekaman berhenti setelah 1 j 6 mnt: jatah perekaman hari ini sudah habis.")},
        MessageCase{
            "MonthlyAllowance", RecordingStopReason::allowanceReached(APIQuotaWindow::month, 59),
            QStringLiteral("Recording stopped after 0 min: this month's recording allowance is used up."),
            QStringLiteral("Perekaman berhenti setelah 0 mnt: jatah perekaman bulan ini sudah habis.")},
        MessageCase{"ThreeHourMaximum", RecordingStopReason::sessionMaximum(10800),
                    QStringLiteral("Recording stopped at the 3-hour limit for one recording."),
                    QStringLiteral("Perekaman berhenti pada batas 3 jam untuk satu rekaman.")},
        MessageCase{"HalfHoursRoundAway", RecordingStopReason::sessionMaximum(5400),
                    QStringLiteral("Recording stopped at the 2-hour limit for one recording."),
                    QStringLiteral("Perekaman berhenti pada batas 2 jam untuk satu rekaman.")},
        MessageCase{"ShortMaximumReadsOneHour", RecordingStopReason::sessionMaximum(1799),
                    QStringLiteral("Recording stopped at the 1-hour limit for one recording."),
                    QStringLiteral("Perekaman berhenti pada batas 1 jam untuk satu rekaman.")},
        MessageCase{"ZeroMaximumReadsOneHour", RecordingStopReason::sessionMaximum(0),
                    QStringLiteral("Recording stopped at the 1-hour limit for one recording."),
                    QStringLiteral("Perekaman berhenti pada batas 1 jam untuk satu rekaman.")},
        MessageCase{"TranscriptionFailed", RecordingStopReason::transcriptionFailed(kFailure),
                    QStringLiteral("Recording stopped at %1 because live transcription failed.")
                        .arg(shortLocalTime(kFailure)),
                    QStringLiteral("Perekaman berhenti pukul %1 karena transkripsi langsung gagal.")
                        .arg(shortLocalTime(kFailure))},
        MessageCase{"SystemSleep", RecordingStopReason::systemSleep(kFailure),
                    QStringLiteral("Recording stopped at %1 because the computer went to sleep.")
                        .arg(shortLocalTime(kFailure)),
                    QStringLiteral("Perekaman berhenti pukul %1 karena komputer masuk mode tidur.")
                        .arg(shortLocalTime(kFailure))},
        MessageCase{"MeetingEnded", RecordingStopReason::meetingEndedUnanswered(kZoom, 600),
                    QStringLiteral("Recording stopped 10 min after your meeting in Zoom ended."),
                    QStringLiteral("Perekaman berhenti 10 mnt setelah rapat Anda di Zoom berakhir.")},
        MessageCase{
            "BrowserMeetingEnded", RecordingStopReason::meetingEndedUnanswered(kFirefox, 600),
            QStringLiteral("Recording stopped 10 min after your browser meeting in Firefox ended."),
            QStringLiteral("Perekaman berhenti 10 mnt setelah rapat peramban Anda di Firefox berakhir.")}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(RecordingStopNotice, EqualWhenTheCaseAndEveryValueAreEqual) {
    EXPECT_EQ(RecordingStopNotice{RecordingStopReason::meetingEndedUnanswered(kZoom, 600)},
              RecordingStopNotice{RecordingStopReason::meetingEndedUnanswered(kZoom, 600)});
    // A copy that differs in the kind alone, with the same identifier and name, shows that the app
    // is compared field by field.
    MeetingDetectionApp browserZoom = kZoom;
    browserZoom.kind = MeetingDetectionAppKind::browser;
    EXPECT_NE(RecordingStopReason::meetingEndedUnanswered(kZoom, 600),
              RecordingStopReason::meetingEndedUnanswered(browserZoom, 600));
    // Both carry the same time, so the case alone has to make them unequal.
    EXPECT_NE(RecordingStopReason::systemSleep(kFailure), RecordingStopReason::transcriptionFailed(kFailure));
    // One millisecond is enough, although the message shows a much coarser time. Two unequal
    // notices can therefore read the same.
    EXPECT_NE(RecordingStopReason::systemSleep(kFailure),
              RecordingStopReason::systemSleep(kFailure.addMSecs(1)));
}

TEST(RecordingTimerModel, ShowsWholeSecondsAndChangesOncePerSecond) {
    RecordingTimerModel timer;
    // Connected before the first update, so the count further down covers every change.
    QSignalSpy changes(&timer, &RecordingTimerModel::displayedDurationSecondsChanged);
    timer.update(59.9);
    EXPECT_EQ(timer.displayedDurationSeconds(), 59);
    timer.update(-3.0);
    EXPECT_EQ(timer.displayedDurationSeconds(), 0);
    timer.update(12.2);
    timer.update(12.8);
    EXPECT_EQ(timer.displayedDurationSeconds(), 12);
    // The three changes are 0 to 59, 59 to 0 and 0 to 12. The update to 12.8 stays within second
    // 12 and must not signal.
    EXPECT_EQ(changes.count(), 3);
    // Converting NaN to an integer is undefined in C++, so the model has to catch it beforehand;
    // it shows 0.
    timer.update(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(timer.displayedDurationSeconds(), 0);
}

// Hours appear from 3600 s on, and only then are the minutes padded: 125 s is 2:05, while 3725 s
// is 1 h, 2 min and 5 s and reads 1:02:05.
TEST(RecordingTimerModel, ClockTextWithoutACountdown) {
    RecordingTimerModel timer;
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"},       {59, "0:59"},      {125, "2:05"},       {3599, "59:59"},
        {3600, "1:00:00"}, {3725, "1:02:05"}, {36000, "10:00:00"},
    };
    for (const auto& [seconds, text] : cases) {
        timer.update(seconds);
        EXPECT_EQ(timer.menuBarTimerText(), QString::fromLatin1(text)) << seconds;
    }
}

TEST(RecordingTimerModel, CountsDownToTheEndOfTheAllowanceWithATrueMinusSign) {
    RecordingTimerModel timer;
    timer.startCountdown(1200.2);
    // The end is rounded up to a whole second: 1200.2 becomes 1201.
    EXPECT_EQ(timer.countdownEndSeconds(), 1201);
    timer.update(1141);
    // 1201 - 1141 = 60 s are left. The sign is U+2212, not the hyphen on the keyboard, and it
    // stays even at zero.
    EXPECT_EQ(timer.menuBarTimerText(), QStringLiteral("\u22121:00"));
    timer.update(1201);
    EXPECT_EQ(timer.menuBarTimerText(), QStringLiteral("\u22120:00"));
    timer.update(1300);
    EXPECT_EQ(timer.menuBarTimerText(), QStringLiteral("\u22120:00")) << "never below zero";

    timer.startCountdown(-5);
    // A negative allowance is clamped, so the countdown is over from the start.
    EXPECT_EQ(timer.countdownEndSeconds(), 0);
    timer.setCountdownEndSeconds(std::nullopt);
    // Without an end the text goes back to elapsed time. The last update was 1300 s, which is 21
    // min 40 s, and setting the countdown has not changed it.
    EXPECT_EQ(timer.menuBarTimerText(), QStringLiteral("21:40"));
}
