#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace corvel {

class UserDefaults;

// What the card shown while the service writes a meeting's summary says: when the meeting ended
// and whether that is long ago. Recomputed on every tick; a plain value; any thread.
class SummaryProgress {
public:
    // The meeting ended this long ago or more: the card says the summary is taking long.
    static constexpr qint64 kTakingLongSeconds = 180;

    // Nothing without an end date. Texts in the app language current in `defaults`; an end date
    // in the future counts as just now.
    static std::optional<SummaryProgress> resolve(const std::optional<QDateTime>& meetingEndedAt,
                                                  const QDateTime& now, const UserDefaults& defaults);

    bool isTakingLong() const { return isTakingLong_; }
    const QString& endedText() const { return endedText_; }
    QString title(const UserDefaults& defaults) const;
    QString subtitle(const UserDefaults& defaults) const;

    friend bool operator==(const SummaryProgress&, const SummaryProgress&) = default;

private:
    SummaryProgress(bool isTakingLong, QString endedText);

    bool isTakingLong_ = false;
    QString endedText_;
};

} // namespace corvel
