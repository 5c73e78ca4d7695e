#include "assistant/SummaryEvidenceLink.h"

#include <QStringList>

#include <algorithm>

#include <cmath>

namespace corvel::SummaryEvidenceLink {

namespace {

bool hasUsableTime(const SpeakerTurn& turn) {
    const bool start = turn.startTime && std::isfinite(*turn.startTime) && *turn.startTime >= 0;
    const bool end = turn.endTime && std::isfinite(*turn.endTime) && *turn.endTime > 0;
    return start || end;
}

} // namespace

std::optional<double> evidenceTime(const SpeakerTurn& turn) {
    if (turn.startTime && std::isfinite(*turn.startTime) && *turn.startTime >= 0)
        return *turn.startTime;
    if (turn.endTime && std::isfinite(*turn.endTime) && *turn.endTime > 0)
        return std::max(0.0, *turn.endTime - 0.001);
    return std::nullopt;
}

std::optional<QString> formattedSeconds(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 9223372036854776.0)
        return std::nullopt;
    const double scaled = std::round(seconds * 1000.0); // halves away from zero
    if (scaled >= 9223372036854775807.0)
        return std::nullopt;
    const auto milliseconds = static_cast<qint64>(scaled);
    const qint64 whole = milliseconds / 1000;
    const qint64 fraction = milliseconds % 1000;
    if (fraction == 0)
        return QString::number(whole);
    QString digits = QStringLiteral("%1").arg(fraction, 3, 10, QLatin1Char('0'));
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    return QString::number(whole) + QLatin1Char('.') + digits;
}

std::optional<QString> timestampedTranscript(const QList<SpeakerTurn>& turns) {
    if (std::none_of(turns.begin(), turns.end(), hasUsableTime))
        return std::nullopt;
    QStringList lines;
    for (const SpeakerTurn& turn : turns) {
        QString text = turn.text;
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text = text.trimmed();
        if (text.isEmpty())
            continue;
        const QString speaker = turn.speaker.trimmed();
        std::optional<QString> seconds;
        if (const std::optional<double> time = evidenceTime(turn))
            seconds = formattedSeconds(*time);
        const QString marker = seconds ? QStringLiteral("[corvel-target t=") + *seconds + QStringLiteral("] ")
                                       : QStringLiteral("[corvel-target unavailable] ");
        lines.append(marker + speaker + QStringLiteral(": ") + text);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace corvel::SummaryEvidenceLink
