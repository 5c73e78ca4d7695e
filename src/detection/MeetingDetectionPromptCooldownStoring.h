#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace corvel {

// Where the controller keeps, per application (its canonical bundle identifier), the moment until
// which a dismissed prompt stays quiet. Main thread only; nothing throws.
class MeetingDetectionPromptCooldownStoring {
public:
    virtual ~MeetingDetectionPromptCooldownStoring() = default;

    virtual std::optional<QDateTime> expiration(const QString& bundleID) const = 0;
    // Stores or replaces the expiry of that application.
    virtual void setExpiration(const QDateTime& expiration, const QString& bundleID) = 0;
    // Forgets every expiry that is not strictly later than `moment`.
    virtual void removeExpired(const QDateTime& moment) = 0;
};

} // namespace corvel
