/*
 * Turns the time since a meeting ended into the wording of a waiting card. resolve measures the
 * elapsed time once and derives both the ended text and the taking-long flag from it; title and
 * subtitle later choose their strings by that flag alone. The ended text is fixed at resolve,
 * while title and subtitle are looked up at each call, so after a language change the ended text
 * follows only with a new resolve.
 */
#include "assistant/SummaryProgress.h"

#include "api/APIEntitlement.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"

#include <algorithm>
#include <utility>

namespace corvel {

SummaryProgress::SummaryProgress(bool isTakingLong, QString endedText)
    : isTakingLong_(isTakingLong)
    , endedText_(std::move(endedText)) {}

std::optional<SummaryProgress> SummaryProgress::resolve(const std::optional<QDateTime>& meetingEndedAt,
                                                        const QDateTime& now, const UserDefaults& defaults) {
    if (!meetingEndedAt || !meetingEndedAt->isValid()) {
        return std::nullopt;
    }
    const qint64 elapsedMilliseconds = std::max<qint64>(0, meetingEndedAt->msecsTo(now));
    // Rounded down to whole seconds: 59,999 ms gives 59 and still reads as just now, 60,000 ms
    // switches to the duration text, and 180 is the first value that counts as taking long.
    const qint64 elapsedSeconds = elapsedMilliseconds / 1000;
    QString endedText;
    if (elapsedSeconds < 60) {
        endedText = LocalizationSupport::localizedString(
            QStringLiteral("meeting_notes_summary_ended_just_now"), defaults);
    } else {
        const QString format =
            LocalizationSupport::localizedString(QStringLiteral("meeting_notes_summary_ended_ago"), defaults);
        endedText =
            text::fillPlaceholders(format, {APIEntitlement::formattedDuration(elapsedSeconds, defaults)});
    }
    return SummaryProgress(elapsedSeconds >= kTakingLongSeconds, std::move(endedText));
}

QString SummaryProgress::title(const UserDefaults& defaults) const {
    return LocalizationSupport::localizedString(
        isTakingLong_ ? QStringLiteral("meeting_notes_summary_writing_long_title")
                      : QStringLiteral("meeting_notes_summary_writing_title"),
        defaults);
}

QString SummaryProgress::subtitle(const UserDefaults& defaults) const {
    return LocalizationSupport::localizedString(
        isTakingLong_ ? QStringLiteral("meeting_notes_summary_writing_long_subtitle")
                      : QStringLiteral("meeting_notes_summary_writing_subtitle"),
        defaults);
}

} // namespace corvel
