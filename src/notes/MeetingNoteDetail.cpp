/*
 * Derives what an opened note shows from its stored fields: the summary state and the plain-text
 * forms of times and transcript. Each summary check requires a blank summary first, so text that
 * is present outranks whatever status is stored beside it.
 */
#include "notes/MeetingNoteDetail.h"

#include "foundation/Text.h"

#include <QStringList>

#include <cmath>

namespace corvel {

bool MeetingNoteDetail::summaryGenerating() const {
    return text::isBlank(summary) && summaryStatus == APISummaryStatus::generating;
}

bool MeetingNoteDetail::summaryFailed() const {
    return text::isBlank(summary) && summaryStatus == APISummaryStatus::failed;
}

// Status none counts as pending too, so a finished transcript without a summary is pending even
// before generation is reported. While generating, this and summaryGenerating() can both be true.
bool MeetingNoteDetail::summaryDiscoveryPending() const {
    return hasFinalTranscript && text::isBlank(summary) &&
           (summaryStatus == APISummaryStatus::none || summaryStatus == APISummaryStatus::generating);
}

// For example, 3725.9 floors to 3725 and gives "1:02:05", while 59.9 gives "00:59".
QString MeetingNoteDetail::formatTime(double seconds) {
    const double floored = std::isfinite(seconds) ? std::floor(seconds) : 0;
    // Beyond what any recording lasts; keeps the conversion defined.
    const qint64 n =
        floored <= 0 ? 0 : (floored >= 9.2e18 ? qint64(9'200'000'000'000'000'000LL) : qint64(floored));
    if (n >= 3600)
        return QString::asprintf("%lld:%02lld:%02lld", static_cast<long long>(n / 3600),
                                 static_cast<long long>((n % 3600) / 60), static_cast<long long>(n % 60));
    return QString::asprintf("%02lld:%02lld", static_cast<long long>(n / 60), static_cast<long long>(n % 60));
}

QString MeetingNoteDetail::copyableTranscript() const {
    QStringList lines;
    for (const SpeakerTurn& turn : speakerTurns) {
        const QString text = turn.text.trimmed();
        if (text.isEmpty())
            continue;
        QString prefix;
        // A range needs an end strictly after the start. Equal or reversed times show the start
        // alone.
        if (turn.startTime && turn.endTime && *turn.endTime > *turn.startTime)
            prefix = QLatin1Char('[') + formatTime(*turn.startTime) + QStringLiteral(" - ") +
                     formatTime(*turn.endTime) + QStringLiteral("] ");
        else if (turn.startTime)
            prefix = QLatin1Char('[') + formatTime(*turn.startTime) + QStringLiteral("] ");
        else if (turn.endTime)
            prefix = QLatin1Char('[') + formatTime(*turn.endTime) + QStringLiteral("] ");
        lines.append(prefix + turn.speaker + QStringLiteral(": ") + text);
    }
    return lines.isEmpty() ? transcript : lines.join(QLatin1Char('\n'));
}

} // namespace corvel
