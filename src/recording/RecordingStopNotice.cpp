/*
 * Turns the reason of an unrequested stop into a localised sentence. messageKey() picks the text
 * and message() gathers the values to fill into it. Both visit the same variant, so the key and
 * the argument list of a reason have to agree. A new alternative in the variant needs a branch in
 * both visits, or the code does not compile.
 */
#include "recording/RecordingStopNotice.h"

#include "api/APIEntitlement.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace corvel {
namespace {

// Merges several lambdas into one callable, from whose overloads std::visit picks by the type held
// in the variant.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

// Converts to local time before the date is cut off; a UTC instant would otherwise show its UTC
// hour.
QString shortTime(const QDateTime& at) {
    return QLocale::system().toString(at.toLocalTime().time(), QLocale::ShortFormat);
}

QString meetingEndedKey(const MeetingDetectionApp& app) {
    return app.kind == MeetingDetectionAppKind::browser
               ? QStringLiteral("recording_stopped_meeting_ended_browser")
               : QStringLiteral("recording_stopped_meeting_ended");
}

} // namespace

QString RecordingStopNotice::messageKey() const {
    return std::visit(
        Overloaded{
            [](const RecordingStopReason::AllowanceReached& r) {
                // A window other than day gets the monthly text.
                return r.window == APIQuotaWindow::day ? QStringLiteral("recording_stopped_allowance_day")
                                                       : QStringLiteral("recording_stopped_allowance_month");
            },
            [](const RecordingStopReason::SessionMaximum&) {
                return QStringLiteral("recording_stopped_session_maximum");
            },
            [](const RecordingStopReason::TranscriptionFailed&) {
                return QStringLiteral("recording_stopped_transcription_failed");
            },
            [](const RecordingStopReason::SystemSleep&) {
                return QStringLiteral("recording_stopped_system_sleep");
            },
            [](const RecordingStopReason::MeetingEndedUnanswered& r) { return meetingEndedKey(r.app); },
        },
        reason.value);
}

QString RecordingStopNotice::message(const UserDefaults& defaults) const {
    const QList<text::FormatArg> arguments = std::visit(
        Overloaded{
            [&](const RecordingStopReason::AllowanceReached& r) -> QList<text::FormatArg> {
                return {APIEntitlement::formattedDuration(r.recordedSeconds, defaults)};
            },
            [](const RecordingStopReason::SessionMaximum& r) -> QList<text::FormatArg> {
                // Half an hour rounds up; a limit under half an hour still reads as one hour.
                const double hours = std::round(static_cast<double>(r.limitSeconds) / 3600.0);
                // 5400 seconds are 1.5 hours and give 2; 1200 seconds round to 0 and are raised to
                // 1.
                return {std::max<qint64>(1, static_cast<qint64>(hours))};
            },
            [](const RecordingStopReason::TranscriptionFailed& r) -> QList<text::FormatArg> {
                return {shortTime(r.at)};
            },
            [](const RecordingStopReason::SystemSleep& r) -> QList<text::FormatArg> {
                return {shortTime(r.at)};
            },
            [&](const RecordingStopReason::MeetingEndedUnanswered& r) -> QList<text::FormatArg> {
                // The order decides which placeholder gets which value: duration first, app name
                // second, for the browser text as well.
                return {APIEntitlement::formattedDuration(r.waitedSeconds, defaults), r.app.displayName};
            },
        },
        reason.value);
    return text::fillPlaceholders(LocalizationSupport::localizedString(messageKey(), defaults), arguments);
}

} // namespace corvel
